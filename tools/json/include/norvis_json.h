/*
 * The norvis result tree as a JSON document, and the record fields it is
 * made of.
 */
#ifndef NORVIS_JSON_H
#define NORVIS_JSON_H

#include <stddef.h>
#include <stdint.h>

#include "norvis.h"
#include "tools_json.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The name of an object level: "ap", "radio", "vap", "sta", or "unknown". */
const char *tools_norvis_level_name(uint32_t type);

/*
 * One value of a statistics object: a scalar or an array of `count`
 * elements of `width` bytes at `off` in the object's record.
 */
struct tools_norvis_field {
	const char *name; /* the record member's name */
	size_t off;
	unsigned width; /* bytes per element: 1, 2, 4 or 8 */
	unsigned count; /* elements (1 for a scalar) */
	int is_signed;  /* nonzero: signed elements */
	long flag;      /* offset of the byte that makes the value valid, or -1 */
	int chain;      /* nonzero: an element holding -128 has no value */
};

/*
 * The values of objects of `level` (STATS_LEVEL_AP to STATS_LEVEL_NODE), in
 * record order, without the header, the flags and the identity; *count is
 * set to their number.  NULL (and *count 0) for another level.
 */
const struct tools_norvis_field *tools_norvis_fields(uint32_t level, size_t *count);

/*
 * Element `k` of `field` in the object record at `obj`.  Returns 1 and sets
 * *value (signed fields: the value as int64_t in two's complement; read it
 * back as int64_t), or 0 when the object flags the value as not available,
 * the element holds no value (-128 of a chain value) or `k` is out of range.
 */
int tools_norvis_value(const void *obj, const struct tools_norvis_field *field, unsigned k,
		       uint64_t *value);

/*
 * The JSON object of `obj` (an object of a result tree from norvis_get):
 * "type" (ap, radio, vap, sta), "ifname" and "macaddr" (radios and VAPs) or
 * "macaddr" and "sta_info" (stations), then every value under its record
 * member's name, null where not available; with `recursive` nonzero,
 * "children": the objects below, in the library's order.  The caller owns
 * the result (json_object_put).  NULL when memory runs out.
 */
struct json_object *tools_json_norvis(const stats_hdr *obj, int recursive);

#ifdef __cplusplus
}
#endif

#endif /* NORVIS_JSON_H */
