/* A marlet reply as a JSON document. */
#ifndef MARLET_JSON_H
#define MARLET_JSON_H

#include <stddef.h>
#include <stdint.h>

#include "marlet.h"
#include "tools_json.h"

#ifdef __cplusplus
extern "C" {
#endif

/* One group of a statistics record: its name and size, in slot order. */
struct tools_marlet_group {
	const char *name;
	size_t size;
};

/* The groups of the record a (level, object, type) reply carries. */
struct tools_marlet_layout {
	uint32_t level, obj, type;
	const struct tools_marlet_group *groups;
	size_t count;
};

/*
 * The layout of the record of a reply of `level`, `obj` and `type` (an
 * access point has one layout for every type but control), or NULL when
 * such an object carries none.
 */
const struct tools_marlet_layout *tools_marlet_layout_of(uint32_t level, uint32_t obj,
							 uint32_t type);

/* The name of a statistics object: "sta", "vap", "mld", "radio", "ap", or "unknown". */
const char *tools_marlet_object_name(uint32_t obj);

/*
 * {"result": result, "objects": [...]}: one object per record of the list
 * at `head` (a reply buffer's head, NULL for none), in list order, with
 * "obj", "id" (interface name, or the station's MAC address), "parent" (as
 * the driver names it; null for none), "parent_index" (index in "objects"
 * of the record the library linked as parent, or null), "level", "type",
 * "sta_extra" (stations only) and "groups": one member per slot of the
 * record's layout, {"size": N, "hex": "..."} or null for a group the driver
 * did not report (null itself when the record carries no statistics).
 * The caller owns the result (json_object_put).  NULL when memory runs out.
 */
struct json_object *tools_json_marlet_reply(const struct stats_obj *head, int32_t result);

#ifdef __cplusplus
}
#endif

#endif /* MARLET_JSON_H */
