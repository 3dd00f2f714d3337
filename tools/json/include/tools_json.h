/*
 * JSON documents of the statistics tools and the rpcd plugin: json-c
 * objects, written in one fixed layout.
 *
 * Documents are built with json-c (json_object_new_*, json_object_object_add,
 * ...) and the helpers below, and written with tools_json_write:
 *
 *   - pretty: two-blank indentation, "key": value, one array element per
 *     line, [] and {} for empty containers;
 *   - compact: all on one line, no blanks;
 *   - integers as decimal digits (64-bit values, signed and unsigned, stay
 *     exact); a NULL member or element is null;
 *   - strings as bytes: each byte stands for the character of the same code
 *     (driver names and SSIDs need not be UTF-8).  ", \ and tab, newline and
 *     carriage return get their short escapes; every other byte below 0x20
 *     and every byte from 0x7f up is written \u00xx (lower-case hex), so the
 *     output is ASCII.
 *
 * Everything here uses json-c (0.15 and later, as OpenWrt 21.02 has it) and
 * the C library only.
 */
#ifndef TOOLS_JSON_H
#define TOOLS_JSON_H

#include <stddef.h>
#include <stdio.h>

#include <json.h>

#ifdef __cplusplus
extern "C" {
#endif

/*
 * A JSON string of `len` bytes at `bytes` (which may hold NUL bytes), or NULL
 * when memory runs out.  The caller owns the object (json_object_put, or
 * hand it to a container).
 */
struct json_object *tools_json_text(const char *bytes, size_t len);

/* The same for the NUL-terminated `text`. */
struct json_object *tools_json_cstr(const char *text);

/*
 * A JSON string of the `len` bytes at `data` as lower-case hex digit pairs
 * ("" for len 0), or NULL when memory runs out.
 */
struct json_object *tools_json_hex(const void *data, size_t len);

/*
 * A JSON number for `value`, written with the fewest significant digits
 * that read back as the same double, and with ".0" when it has no fraction
 * (3 -> 3.0, 0.1 -> 0.1, 1e+20 -> 1e+20); NULL when memory runs out, or for
 * a value that is not finite (JSON has none).
 */
struct json_object *tools_json_double(double value);

/*
 * Adds `value` to `object` under `key`, a string that outlives the object
 * (a literal, a field name), which the object does not have yet; the
 * object owns `value` afterwards.  Returns 0, or -ENOMEM (-12) when `value`
 * is NULL (its allocation failed) or memory runs out; `value` is freed then.
 */
int tools_json_put(struct json_object *object, const char *key, struct json_object *value);

/* Adds a null under `key` (as above).  Returns 0 or -ENOMEM (-12). */
int tools_json_put_null(struct json_object *object, const char *key);

/*
 * Appends `value` to `array`, which owns it afterwards.  Returns 0, or
 * -ENOMEM (-12) when `value` is NULL or memory runs out; `value` is freed
 * then.
 */
int tools_json_append(struct json_object *array, struct json_object *value);

/* Appends a null.  Returns 0 or -ENOMEM (-12). */
int tools_json_append_null(struct json_object *array);

/*
 * Writes `doc` in the layout above, then a newline, to `out` and flushes it:
 * pretty, or compact when `compact` is nonzero.  Returns 0, or -EIO (-5)
 * when the stream reports a write error.  The document is unchanged.
 */
int tools_json_write(FILE *out, struct json_object *doc, int compact);

#ifdef __cplusplus
}
#endif

#endif /* TOOLS_JSON_H */
