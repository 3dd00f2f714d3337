/* A marlet reply as JSON. */
#include <errno.h>
#include <string.h>

#include "json_guard.hpp"
#include "marlet_fields.h"
#include "marlet_json.h"

namespace {

using tools::json_guard;

/* ---- statistics record layouts: one slot per group, in slot order ---- */

using group = tools_marlet_group;
using layout = tools_marlet_layout;

// Makes one {"name", size} entry per slot. The entry's position is the slot number, so a layout's
// list must keep the order of the record's stats pointers.
#define TOOL_GROUP(rec, field, name, size) group{#name, size},
#define TOOL_GROUPS(level, obj, type, rec, SLOTS) \
	constexpr group rec##_GROUPS[] = {SLOTS(TOOL_GROUP)};
// The same list is expanded twice: here into one group array per record, then into the table whose
// rows point at those arrays.
MARLET_LAYOUTS(TOOL_GROUPS)
#define TOOL_LAYOUT(level, obj, type, rec, SLOTS) \
	layout{level, obj, type, rec##_GROUPS, sizeof(rec##_GROUPS) / sizeof(group)},
constexpr layout LAYOUTS[] = {MARLET_LAYOUTS(TOOL_LAYOUT)};
#undef TOOL_LAYOUT
#undef TOOL_GROUPS
#undef TOOL_GROUP

const char *level_name(uint32_t level)
{
	static const char *const NAMES[] = {"basic", "advance", "debug"};
	// The level itself is the index, 0 to 2; a larger one reads as "unknown" instead of running
	// past the array.
	return level < sizeof(NAMES) / sizeof(NAMES[0]) ? NAMES[level] : "unknown";
}

const char *type_name(uint32_t type)
{
	static const char *const NAMES[] = {"data", "ctrl"};
	return type < sizeof(NAMES) / sizeof(NAMES[0]) ? NAMES[type] : "unknown";
}

json_object *identity_json(const stats_obj *o)
{
	if (o->obj == STATS_OBJ_STA) {
		const uint8_t *m = o->obj_id;
		char buf[18];
		snprintf(buf, sizeof(buf), "%02x:%02x:%02x:%02x:%02x:%02x", m[0], m[1], m[2], m[3],
			 m[4], m[5]);
		return tools_json_cstr(buf);
	}
	const char *id = reinterpret_cast<const char *>(o->obj_id);
	// A name that fills obj_id has no terminator, so the array size bounds the search.
	return tools_json_text(id, strnlen(id, sizeof(o->obj_id)));
}

/* "groups": 0, or -ENOMEM (-12). */
int put_groups(json_object *j, const stats_obj *o)
{
	const layout *l = tools_marlet_layout_of(o->level, o->obj, o->stats_type);
	// Without statistics or a layout there is nothing to size the groups by, so the whole member
	// becomes null rather than {}.
	if (!o->stats || !l)
		return tools_json_put_null(j, "groups");
	json_guard groups(json_object_new_object());
	if (!groups)
		return -ENOMEM;
	for (size_t i = 0; i < l->count; ++i) {
		const group &g = l->groups[i];
		const void *sub = o->stats[i];
		if (!sub) {
			if (tools_json_put_null(groups, g.name) != 0)
				return -ENOMEM;
			continue;
		}
		json_guard one(json_object_new_object());
		// Evaluated left to right, so `one` is released only when both members are in.
		// tools_json_put frees its value on failure, so the released object does not leak.
		if (!one || tools_json_put(one, "size", json_object_new_uint64(g.size)) != 0 ||
		    tools_json_put(one, "hex", tools_json_hex(sub, g.size)) != 0 ||
		    tools_json_put(groups, g.name, one.release()) != 0)
			return -ENOMEM;
	}
	return tools_json_put(j, "groups", groups.release());
}

/* Index in the list from `head` of the record `parent`, or -1. */
long index_of(const stats_obj *head, const stats_obj *until, const stats_obj *parent)
{
	long k = 0;
	// Stops at the record being written, so only earlier records are found. For the list radio,
	// VAP, station, a station whose parent is the VAP gets 1; a parent further on gives -1.
	for (const stats_obj *p = head; p && p != until; p = p->next, ++k)
		if (p == parent)
			return k;
	return -1;
}

json_object *record_json(const stats_obj *head, const stats_obj *o)
{
	json_guard j(json_object_new_object());
	if (!j)
		return nullptr;
	size_t plen = strnlen(o->parent_ifname, sizeof(o->parent_ifname));
	long parent_index = o->parent ? index_of(head, o, o->parent) : -1;
	// Members are added in the order of these calls. The first failure ends the chain, and the
	// guard frees what was built so far.
	bool ok =
		tools_json_put(j, "obj", tools_json_cstr(tools_marlet_object_name(o->obj))) == 0 &&
		tools_json_put(j, "id", identity_json(o)) == 0 &&
		(plen ? tools_json_put(j, "parent", tools_json_text(o->parent_ifname, plen))
		      : tools_json_put_null(j, "parent")) == 0 &&
		(parent_index >= 0
			 ? tools_json_put(j, "parent_index", json_object_new_int64(parent_index))
			 : tools_json_put_null(j, "parent_index")) == 0 &&
		tools_json_put(j, "level", tools_json_cstr(level_name(o->level))) == 0 &&
		tools_json_put(j, "type", tools_json_cstr(type_name(o->stats_type))) == 0 &&
		(o->obj != STATS_OBJ_STA ||
		 tools_json_put(j, "sta_extra", json_object_new_uint64(o->sta_extra)) == 0) &&
		put_groups(j, o) == 0;
	return ok ? j.release() : nullptr;
}

} /* namespace */

extern "C" const char *tools_marlet_object_name(uint32_t obj)
{
	switch (obj) {
	case STATS_OBJ_STA:
		return "sta";
	case STATS_OBJ_VAP:
		return "vap";
	case STATS_OBJ_MLD:
		return "mld";
	case STATS_OBJ_RADIO:
		return "radio";
	case STATS_OBJ_AP:
		return "ap";
	default:
		return "unknown";
	}
}

extern "C" const struct tools_marlet_layout *tools_marlet_layout_of(uint32_t level, uint32_t obj,
								    uint32_t type)
{
	/* Access points have one layout for every type but control. */
	if (obj == STATS_OBJ_AP && type != STATS_TYPE_CTRL)
		type = STATS_TYPE_DATA;
	// By now an access point request of a type other than control asks for data, so one data row
	// per level serves them all.
	for (const layout &l : LAYOUTS)
		if (l.level == level && l.obj == obj && l.type == type)
			return &l;
	return nullptr;
}

extern "C" struct json_object *tools_json_marlet_reply(const struct stats_obj *head, int32_t result)
{
	json_guard doc(json_object_new_object());
	json_guard objects(json_object_new_array());
	if (!doc || !objects)
		return nullptr;
	// A NULL from record_json comes back from tools_json_append as -ENOMEM, so one failed record
	// drops the whole document. A NULL head leaves "objects" as [].
	for (const stats_obj *o = head; o; o = o->next)
		if (tools_json_append(objects, record_json(head, o)) != 0)
			return nullptr;
	if (tools_json_put(doc, "result", json_object_new_int64(result)) != 0 ||
	    tools_json_put(doc, "objects", objects.release()) != 0)
		return nullptr;
	return doc.release();
}
