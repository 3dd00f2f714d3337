/* A marlet reply as a JSON document. */
#ifndef MARLET_JSON_H
#define MARLET_JSON_H

#include <stdint.h>

#include "marlet.h"
#include "tools_json.h"

#ifdef __cplusplus
extern "C" {
#endif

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
