/*
 * Statistics replies: each reply of the statistics command describes one
 * object (or continues the last one) and becomes a stats_obj in the
 * caller's reply buffer, with one raw sub-record per reported group.
 */
#include <limits.h>
#include <stdlib.h>

#include <netlink/attr.h>

#include "marlet_fields.h"
#include "marlet_internal.h"

extern "C" {
MARLET_EXPORT struct nla_policy g_policy[marlet::STATS_ATTR_MAX + 1];
}

uint32_t copy_offset;

namespace marlet {
namespace {

/* A slot of a layout: the group of the field list's name, its size. */
#define PARSE_SLOT(rec, field, group, size) stats_slot{G_##group, size},

template <size_t N> struct layout_def {
	stats_slot slots[N];
	uint8_t copy_order[N];
};

/*
 * A layout from its slots in slot order and the groups in copy order
 * (`order`, `norder`; none: slot order).  Slots the order does not name
 * (all, without an order; else the peer cache, never copied) come last.
 */
template <size_t N>
constexpr layout_def<N> make_layout(const stats_slot (&slots)[N], const uint8_t *order = nullptr,
				    size_t norder = 0)
{
	layout_def<N> l{};
	for (size_t i = 0; i < N; i++)
		l.slots[i] = slots[i];
	size_t n = 0;
	for (size_t k = 0; k < norder; k++)
		for (size_t i = 0; i < N; i++)
			if (slots[i].group == order[k])
				l.copy_order[n++] = static_cast<uint8_t>(i);
	for (size_t i = 0; i < N; i++) {
		bool listed = false;
		for (size_t k = 0; k < norder; k++)
			listed = listed || slots[i].group == order[k];
		if (!listed)
			l.copy_order[n++] = static_cast<uint8_t>(i);
	}
	return l;
}

/* Copy orders that differ from the slot order. */
constexpr uint8_t ADVANCE_STA_DATA_ORDER[] = {G_RX,    G_TX,     G_RAW,       G_FWD,
					      G_TWT,   G_LINK,   G_RATE,      G_NAWDS,
					      G_DELAY, G_JITTER, G_SAWFDELAY, G_SAWFTX};
constexpr uint8_t ADVANCE_VAP_DATA_ORDER[] = {G_RX,  G_TX,   G_ME,   G_RAW,
					      G_TSO, G_IGMP, G_MESH, G_NAWDS};
constexpr uint8_t ADVANCE_RADIO_DATA_ORDER[] = {G_RX,  G_TX,   G_ME,   G_RAW,  G_TSO,
						G_VOW, G_IGMP, G_MESH, G_NAWDS};

template <class Rec> struct copy_order_of {
	static constexpr const uint8_t *order = nullptr;
	static constexpr size_t n = 0;
};
template <> struct copy_order_of<advance_sta_data_stats> {
	static constexpr const uint8_t *order = ADVANCE_STA_DATA_ORDER;
	static constexpr size_t n = sizeof ADVANCE_STA_DATA_ORDER;
};
template <> struct copy_order_of<advance_vap_data_stats> {
	static constexpr const uint8_t *order = ADVANCE_VAP_DATA_ORDER;
	static constexpr size_t n = sizeof ADVANCE_VAP_DATA_ORDER;
};
template <> struct copy_order_of<advance_radio_data_stats> {
	static constexpr const uint8_t *order = ADVANCE_RADIO_DATA_ORDER;
	static constexpr size_t n = sizeof ADVANCE_RADIO_DATA_ORDER;
};

/* One layout_def per record of the field list, named after the record. */
#define PARSE_LAYOUT(level, obj, type, rec, SLOTS)                \
	constexpr stats_slot rec##_slots[] = {SLOTS(PARSE_SLOT)}; \
	constexpr auto rec##_layout =                             \
		make_layout(rec##_slots, copy_order_of<rec>::order, copy_order_of<rec>::n);
MARLET_LAYOUTS(PARSE_LAYOUT)

template <size_t N> constexpr stats_layout view(const layout_def<N> &l)
{
	return stats_layout{l.slots, static_cast<uint8_t>(N), l.copy_order};
}

constexpr int object_column(uint32_t obj)
{
	switch (obj) {
	case STATS_OBJ_STA:
		return 0;
	case STATS_OBJ_VAP:
		return 1;
	case STATS_OBJ_RADIO:
		return 2;
	case STATS_OBJ_AP:
		return 3;
	default:
		return -1;
	}
}

/* [level][object: STA, VAP, RADIO, AP][type: DATA, CTRL], filled from the field list. */
struct layout_table {
	stats_layout at[3][4][2];
};
constexpr layout_table make_layout_table()
{
	layout_table t{};
#define PARSE_LAYOUT_ENTRY(level, obj, type, rec, SLOTS) \
	t.at[level][object_column(obj)][type] = view(rec##_layout);
	MARLET_LAYOUTS(PARSE_LAYOUT_ENTRY)
#undef PARSE_LAYOUT_ENTRY
	return t;
}
constexpr layout_table LAYOUTS = make_layout_table();

/*
 * One object's groups from nested attribute `attr` into its statistics
 * record (allocated on the object's first reply).  `fn` names the parse
 * function in reports.
 */
void parse_object_stats(const char *fn, struct stats_obj *o, struct nlattr *attr)
{
	struct nlattr *tb[STATS_ATTR_MAX + 1];
	if (nla_parse_nested(tb, STATS_ATTR_MAX, attr, g_policy)) {
		MARLET_ERR_AS(fn, "NLA Parsing failed\n");
		return;
	}
	const stats_layout *l = find_stats_layout(o->level, o->obj, o->stats_type);
	if (!l)
		return;
	void **rec = o->stats;
	if (!rec) {
		rec = static_cast<void **>(calloc(l->nslots, sizeof(void *)));
		if (!rec)
			return;
	}
	for (size_t i = 0; i < l->nslots; i++) {
		const stats_slot &s = l->slots[l->copy_order[i]];
		if (s.group != G_PEER_CACHE)
			copy_stats_attr(tb[s.group], &rec[l->copy_order[i]], s.size);
	}
	o->stats = rec;
}

#define PARSE_FN(name)                                      \
	void name(struct stats_obj *o, struct nlattr *attr) \
	{                                                   \
		parse_object_stats(__func__, o, attr);      \
	}
PARSE_FN(parse_basic_sta)
PARSE_FN(parse_basic_vap)
PARSE_FN(parse_basic_radio)
PARSE_FN(parse_basic_ap)
PARSE_FN(parse_advance_sta)
PARSE_FN(parse_advance_vap)
PARSE_FN(parse_advance_radio)
PARSE_FN(parse_advance_ap)
PARSE_FN(parse_debug_sta)
PARSE_FN(parse_debug_vap)
PARSE_FN(parse_debug_radio)
PARSE_FN(parse_debug_ap)

using parse_fn = void (*)(struct stats_obj *, struct nlattr *);
constexpr parse_fn PARSERS[3][4] = {
	{parse_basic_sta, parse_basic_vap, parse_basic_radio, parse_basic_ap},
	{parse_advance_sta, parse_advance_vap, parse_advance_radio, parse_advance_ap},
	{parse_debug_sta, parse_debug_vap, parse_debug_radio, parse_debug_ap},
};

/* Policy of the reply attributes, by attribute; the others are unconstrained. */
struct reply_policy_table {
	struct nla_policy at[REPLY_MAX + 1];
};
constexpr reply_policy_table make_reply_policy()
{
	reply_policy_table p{};
	p.at[REPLY_LEVEL].type = NLA_U8;
	p.at[REPLY_OBJ].type = NLA_U8;
	p.at[REPLY_STA_EXTRA].type = NLA_U8;
	p.at[REPLY_TYPE].type = NLA_U8;
	p.at[REPLY_STATS].type = NLA_NESTED;
	p.at[REPLY_CONTINUED].type = NLA_FLAG;
	return p;
}
constexpr reply_policy_table REPLY_POLICY = make_reply_policy();
static_assert(REPLY_LEVEL <= REPLY_MAX && REPLY_OBJ <= REPLY_MAX && REPLY_OBJ_ID <= REPLY_MAX &&
		      REPLY_STA_EXTRA <= REPLY_MAX && REPLY_PARENT <= REPLY_MAX &&
		      REPLY_TYPE <= REPLY_MAX && REPLY_STATS <= REPLY_MAX &&
		      REPLY_CONTINUED <= REPLY_MAX,
	      "the parse reaches every reply attribute the handler reads");

/* The object's level, object, type and identity from a reply. */
void set_identity(struct stats_obj *o, struct nlattr *const *tb)
{
	o->level = nla_get_u8(tb[REPLY_LEVEL]);
	o->obj = nla_get_u8(tb[REPLY_OBJ]);
	o->stats_type = nla_get_u8(tb[REPLY_TYPE]);
	if (tb[REPLY_PARENT]) {
		/* a text of the attribute's length, not necessarily terminated */
		const char *p = static_cast<const char *>(nla_data(tb[REPLY_PARENT]));
		size_t n = strnlen(p, static_cast<size_t>(nla_len(tb[REPLY_PARENT])));
		if (n > sizeof o->parent_ifname - 1)
			n = sizeof o->parent_ifname - 1;
		memcpy(o->parent_ifname, p, n);
		o->parent_ifname[n] = '\0';
	}
	size_t id_len = o->obj == STATS_OBJ_STA ? 6 : sizeof o->obj_id;
	size_t have = static_cast<size_t>(nla_len(tb[REPLY_OBJ_ID]));
	memset(o->obj_id, 0, sizeof o->obj_id);
	memcpy(o->obj_id, nla_data(tb[REPLY_OBJ_ID]), have < id_len ? have : id_len);
	if (o->obj == STATS_OBJ_STA && tb[REPLY_STA_EXTRA])
		o->sta_extra = nla_get_u8(tb[REPLY_STA_EXTRA]);
}

} /* namespace */

const struct stats_layout *find_stats_layout(uint32_t level, uint32_t obj, uint32_t stats_type)
{
	int col = object_column(obj);
	if (level > STATS_LVL_DEBUG || col < 0)
		return nullptr;
	/* access points report the data layout for every type but control */
	if (obj == STATS_OBJ_AP && stats_type != STATS_TYPE_CTRL)
		stats_type = STATS_TYPE_DATA;
	if (stats_type > STATS_TYPE_CTRL)
		return nullptr;
	const stats_layout *l = &LAYOUTS.at[level][col][stats_type];
	return l->nslots ? l : nullptr;
}

void copy_stats_attr(struct nlattr *attr, void **slot, uint32_t size)
{
	assert(slot);
	if (!attr)
		return;
	if (!*slot) {
		*slot = calloc(1, size);
		if (!*slot)
			return;
		copy_offset = 0;
	}
	uint32_t len = static_cast<uint32_t>(nla_len(attr));
	/* never past the sub-record: what does not fit is cut */
	if (copy_offset < size) {
		uint32_t room = size - copy_offset;
		memcpy(static_cast<uint8_t *>(*slot) + copy_offset, nla_data(attr),
		       len < room ? len : room);
	}
	copy_offset = len > UINT32_MAX - copy_offset ? UINT32_MAX : copy_offset + len;
}

struct stats_obj *allocate_stats_obj(void)
{
	auto *o = static_cast<struct stats_obj *>(calloc(1, sizeof(struct stats_obj)));
	if (!o)
		MARLET_ERR("Unable to allocate stats_obj!\n");
	return o;
}

void add_stats_obj(struct marlet_reply_buffer *reply, struct stats_obj *obj)
{
	assert(reply && obj);
	if (!reply->head) {
		reply->head = reply->tail = obj;
		return;
	}
	struct stats_obj *last = reply->tail;
	last->next = obj;
	if (obj->parent_ifname[0]) {
		for (struct stats_obj *p = last; p; p = p->parent) {
			if (!strncmp(reinterpret_cast<const char *>(p->obj_id), obj->parent_ifname,
				     sizeof p->obj_id)) {
				obj->parent = p;
				break;
			}
		}
	}
	reply->tail = obj;
}

void stats_response_handler(struct wifi_cmd_desc *desc)
{
	if (!desc) {
		MARLET_ERR("Buffer not valid\n");
		return;
	}
	if (!desc->vendor_attrs) {
		MARLET_ERR("Vendor Data is null\n");
		return;
	}
	if (!desc->data) {
		MARLET_ERR("User Data is null\n");
		return;
	}
	struct marlet_reply_buffer *reply = static_cast<struct marlet_request *>(desc->data)->reply;
	if (!reply) {
		MARLET_ERR("User reply buffer in null\n");
		return;
	}

	struct nlattr *tb[REPLY_MAX + 1];
	if (desc->vendor_attrs_len > INT_MAX ||
	    nla_parse(tb, REPLY_MAX, static_cast<struct nlattr *>(desc->vendor_attrs),
		      static_cast<int>(desc->vendor_attrs_len), REPLY_POLICY.at)) {
		MARLET_ERR("NLA Parsing failed\n");
		return;
	}
	if (!tb[REPLY_LEVEL] || !tb[REPLY_OBJ]) {
		MARLET_ERR("NLA Parsing failed for Stats Object\n");
		return;
	}
	if (!tb[REPLY_OBJ_ID]) {
		MARLET_ERR("NLA Parsing failed for Stats Object ID\n");
		return;
	}
	if (!tb[REPLY_TYPE]) {
		MARLET_ERR("NLA Parsing failed for Stats Type\n");
		return;
	}
	if (!tb[REPLY_STATS]) {
		MARLET_ERR("NLA Parsing failed for Stats Recursive\n");
		return;
	}

	struct stats_obj *o;
	bool fresh = !tb[REPLY_CONTINUED];
	if (fresh) {
		o = allocate_stats_obj();
		if (!o)
			return;
	} else {
		o = reply->tail;
		if (!o)
			return;
		/*
		 * The record was laid out for the object's first reply: a
		 * continuation that names another level, object or type
		 * cannot go into it.
		 */
		if (o->stats && (o->level != nla_get_u8(tb[REPLY_LEVEL]) ||
				 o->obj != nla_get_u8(tb[REPLY_OBJ]) ||
				 o->stats_type != nla_get_u8(tb[REPLY_TYPE])))
			return;
	}
	set_identity(o, tb);

	int col = object_column(o->obj);
	if (o->level > STATS_LVL_DEBUG)
		MARLET_ERR("Level Not Supported!\n");
	else if (col < 0)
		MARLET_ERR("Unexpected Object\n");
	else
		PARSERS[o->level][col](o, tb[REPLY_STATS]);

	if (fresh)
		add_stats_obj(reply, o);
}

} /* namespace marlet */
