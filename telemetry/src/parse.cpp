/*
 * Statistics replies: each reply of the statistics command describes one
 * object (or continues the last one) and becomes a stats_obj in the
 * caller's reply buffer, with one raw sub-record per reported group.
 */
#include <limits.h>
#include <stdlib.h>

#include <array>

#include <netlink/attr.h>

#include "marlet_internal.h"

extern "C" {
MARLET_EXPORT struct nla_policy g_policy[26];
}

uint32_t copy_offset;

namespace {

/* Reply attributes. */
enum : int {
	REPLY_LEVEL = 1,
	REPLY_OBJ = 2,
	REPLY_OBJ_ID = 3,
	REPLY_STA_EXTRA = 4,
	REPLY_PARENT = 5,
	REPLY_TYPE = 6,
	REPLY_STATS = 7,
	REPLY_CONTINUED = 8,
	REPLY_MAX = 9,
};

/* Nested statistics attributes: one per group. */
enum : uint8_t {
	G_PEER_CACHE = 0,
	G_ME = 1,
	G_TX,
	G_RX,
	G_AST,
	G_CFR,
	G_FWD,
	G_RAW,
	G_TSO,
	G_TWT,
	G_VOW,
	G_WDI,
	G_WMI,
	G_IGMP,
	G_LINK,
	G_MESH,
	G_RATE,
	G_NAWDS,
	G_DELAY,
	G_JITTER,
	G_TXCAP,
	G_MONITOR,
	G_SAWFDELAY,
	G_SAWFTX,
	G_DETER,
};
constexpr int kStatsAttrMax = 25;

/*
 * A slot of a layout, tied to its field in the public record so that the
 * table and marlet.h cannot drift apart (checked below).
 */
struct slot_def {
	stats_slot slot;
	size_t index;
};
#define SLOT(rec, field, group, size) \
	slot_def { {group, size}, offsetof(struct rec, field) / sizeof(void *) }

template <size_t N> struct layout_def {
	std::array<stats_slot, N> slots;
	std::array<uint8_t, N> copy_order;
};

/*
 * Builds a layout from its slots in slot order and the groups in copy
 * order (`order`, `norder`; none: slot order).
 */
template <size_t N>
constexpr layout_def<N> make_layout(const slot_def (&defs)[N], const uint8_t *order = nullptr,
				    size_t norder = 0)
{
	layout_def<N> l{};
	for (size_t i = 0; i < N; i++)
		l.slots[i] = defs[i].slot;
	size_t n = 0;
	for (size_t k = 0; k < norder; k++)
		for (size_t i = 0; i < N; i++)
			if (defs[i].slot.group == order[k])
				l.copy_order[n++] = static_cast<uint8_t>(i);
	/* the rest (all slots without an order; else the peer cache, never copied) */
	for (size_t i = 0; i < N; i++) {
		bool listed = false;
		for (size_t k = 0; k < norder; k++)
			listed = listed || defs[i].slot.group == order[k];
		if (!listed)
			l.copy_order[n++] = static_cast<uint8_t>(i);
	}
	return l;
}

template <class Rec, size_t N> constexpr bool slots_match(const slot_def (&defs)[N])
{
	if (sizeof(Rec) != N * sizeof(void *))
		return false;
	for (size_t i = 0; i < N; i++)
		if (defs[i].index != i)
			return false;
	return true;
}

#define LAYOUT(name, rec, ...)                                                   \
	constexpr slot_def name##_defs[] = {__VA_ARGS__};                        \
	static_assert(slots_match<struct rec>(name##_defs), #rec " slot order"); \
	constexpr auto name = make_layout(name##_defs)
#define LAYOUT_ORDERED(name, rec, order, ...)                                    \
	constexpr slot_def name##_defs[] = {__VA_ARGS__};                        \
	static_assert(slots_match<struct rec>(name##_defs), #rec " slot order"); \
	constexpr auto name = make_layout(name##_defs, order, sizeof order)

/* Copy orders that differ from the slot order. */
constexpr uint8_t advance_sta_data_order[] = {G_RX,    G_TX,     G_RAW,       G_FWD,
					      G_TWT,   G_LINK,   G_RATE,      G_NAWDS,
					      G_DELAY, G_JITTER, G_SAWFDELAY, G_SAWFTX};
constexpr uint8_t advance_vap_data_order[] = {G_RX,  G_TX,   G_ME,   G_RAW,
					      G_TSO, G_IGMP, G_MESH, G_NAWDS};
constexpr uint8_t advance_radio_data_order[] = {G_RX,  G_TX,   G_ME,   G_RAW,  G_TSO,
						G_VOW, G_IGMP, G_MESH, G_NAWDS};

LAYOUT(basic_sta_data, basic_sta_data_stats,
       SLOT(basic_sta_data_stats, rx, G_RX, BASIC_STA_DATA_RX_SIZE),
       SLOT(basic_sta_data_stats, tx, G_TX, BASIC_STA_DATA_TX_SIZE),
       SLOT(basic_sta_data_stats, link, G_LINK, BASIC_STA_DATA_LINK_SIZE),
       SLOT(basic_sta_data_stats, rate, G_RATE, BASIC_STA_DATA_RATE_SIZE));
LAYOUT(basic_sta_ctrl, basic_sta_ctrl_stats,
       SLOT(basic_sta_ctrl_stats, rx, G_RX, BASIC_STA_CTRL_RX_SIZE),
       SLOT(basic_sta_ctrl_stats, tx, G_TX, BASIC_STA_CTRL_TX_SIZE),
       SLOT(basic_sta_ctrl_stats, link, G_LINK, BASIC_STA_CTRL_LINK_SIZE),
       SLOT(basic_sta_ctrl_stats, rate, G_RATE, BASIC_STA_CTRL_RATE_SIZE));
LAYOUT(basic_vap_data, basic_vap_data_stats,
       SLOT(basic_vap_data_stats, rx, G_RX, BASIC_VAP_DATA_RX_SIZE),
       SLOT(basic_vap_data_stats, tx, G_TX, BASIC_VAP_DATA_TX_SIZE));
LAYOUT(basic_vap_ctrl, basic_vap_ctrl_stats,
       SLOT(basic_vap_ctrl_stats, rx, G_RX, BASIC_VAP_CTRL_RX_SIZE),
       SLOT(basic_vap_ctrl_stats, tx, G_TX, BASIC_VAP_CTRL_TX_SIZE),
       SLOT(basic_vap_ctrl_stats, link, G_LINK, BASIC_VAP_CTRL_LINK_SIZE));
LAYOUT(basic_radio_data, basic_radio_data_stats,
       SLOT(basic_radio_data_stats, rx, G_RX, BASIC_RADIO_DATA_RX_SIZE),
       SLOT(basic_radio_data_stats, tx, G_TX, BASIC_RADIO_DATA_TX_SIZE));
LAYOUT(basic_radio_ctrl, basic_radio_ctrl_stats,
       SLOT(basic_radio_ctrl_stats, rx, G_RX, BASIC_RADIO_CTRL_RX_SIZE),
       SLOT(basic_radio_ctrl_stats, tx, G_TX, BASIC_RADIO_CTRL_TX_SIZE),
       SLOT(basic_radio_ctrl_stats, link, G_LINK, BASIC_RADIO_CTRL_LINK_SIZE));
LAYOUT(basic_ap, basic_ap_stats, SLOT(basic_ap_stats, rx, G_RX, BASIC_AP_RX_SIZE),
       SLOT(basic_ap_stats, tx, G_TX, BASIC_AP_TX_SIZE));

LAYOUT_ORDERED(advance_sta_data, advance_sta_data_stats, advance_sta_data_order,
	       SLOT(advance_sta_data_stats, rx, G_RX, ADVANCE_STA_DATA_RX_SIZE),
	       SLOT(advance_sta_data_stats, tx, G_TX, ADVANCE_STA_DATA_TX_SIZE),
	       SLOT(advance_sta_data_stats, fwd, G_FWD, ADVANCE_STA_DATA_FWD_SIZE),
	       SLOT(advance_sta_data_stats, raw, G_RAW, ADVANCE_STA_DATA_RAW_SIZE),
	       SLOT(advance_sta_data_stats, peer_cache, G_PEER_CACHE,
		    sizeof(struct peer_stats_cache)),
	       SLOT(advance_sta_data_stats, twt, G_TWT, ADVANCE_STA_DATA_TWT_SIZE),
	       SLOT(advance_sta_data_stats, link, G_LINK, ADVANCE_STA_DATA_LINK_SIZE),
	       SLOT(advance_sta_data_stats, rate, G_RATE, ADVANCE_STA_DATA_RATE_SIZE),
	       SLOT(advance_sta_data_stats, nawds, G_NAWDS, ADVANCE_STA_DATA_NAWDS_SIZE),
	       SLOT(advance_sta_data_stats, delay, G_DELAY, ADVANCE_STA_DATA_DELAY_SIZE),
	       SLOT(advance_sta_data_stats, jitter, G_JITTER, ADVANCE_STA_DATA_JITTER_SIZE),
	       SLOT(advance_sta_data_stats, sawfdelay, G_SAWFDELAY,
		    ADVANCE_STA_DATA_SAWFDELAY_SIZE),
	       SLOT(advance_sta_data_stats, sawftx, G_SAWFTX, ADVANCE_STA_DATA_SAWFTX_SIZE));
LAYOUT(advance_sta_ctrl, advance_sta_ctrl_stats,
       SLOT(advance_sta_ctrl_stats, rx, G_RX, ADVANCE_STA_CTRL_RX_SIZE),
       SLOT(advance_sta_ctrl_stats, tx, G_TX, ADVANCE_STA_CTRL_TX_SIZE),
       SLOT(advance_sta_ctrl_stats, twt, G_TWT, ADVANCE_STA_CTRL_TWT_SIZE),
       SLOT(advance_sta_ctrl_stats, link, G_LINK, ADVANCE_STA_CTRL_LINK_SIZE),
       SLOT(advance_sta_ctrl_stats, rate, G_RATE, ADVANCE_STA_CTRL_RATE_SIZE));
LAYOUT_ORDERED(advance_vap_data, advance_vap_data_stats, advance_vap_data_order,
	       SLOT(advance_vap_data_stats, me, G_ME, ADVANCE_VAP_DATA_ME_SIZE),
	       SLOT(advance_vap_data_stats, rx, G_RX, ADVANCE_VAP_DATA_RX_SIZE),
	       SLOT(advance_vap_data_stats, tx, G_TX, ADVANCE_VAP_DATA_TX_SIZE),
	       SLOT(advance_vap_data_stats, raw, G_RAW, ADVANCE_VAP_DATA_RAW_SIZE),
	       SLOT(advance_vap_data_stats, tso, G_TSO, ADVANCE_VAP_DATA_TSO_SIZE),
	       SLOT(advance_vap_data_stats, igmp, G_IGMP, ADVANCE_VAP_DATA_IGMP_SIZE),
	       SLOT(advance_vap_data_stats, mesh, G_MESH, ADVANCE_VAP_DATA_MESH_SIZE),
	       SLOT(advance_vap_data_stats, nawds, G_NAWDS, ADVANCE_VAP_DATA_NAWDS_SIZE));
LAYOUT(advance_vap_ctrl, advance_vap_ctrl_stats,
       SLOT(advance_vap_ctrl_stats, rx, G_RX, ADVANCE_VAP_CTRL_RX_SIZE),
       SLOT(advance_vap_ctrl_stats, tx, G_TX, ADVANCE_VAP_CTRL_TX_SIZE),
       SLOT(advance_vap_ctrl_stats, link, G_LINK, ADVANCE_VAP_CTRL_LINK_SIZE));
LAYOUT_ORDERED(advance_radio_data, advance_radio_data_stats, advance_radio_data_order,
	       SLOT(advance_radio_data_stats, me, G_ME, ADVANCE_RADIO_DATA_ME_SIZE),
	       SLOT(advance_radio_data_stats, rx, G_RX, ADVANCE_RADIO_DATA_RX_SIZE),
	       SLOT(advance_radio_data_stats, tx, G_TX, ADVANCE_RADIO_DATA_TX_SIZE),
	       SLOT(advance_radio_data_stats, raw, G_RAW, ADVANCE_RADIO_DATA_RAW_SIZE),
	       SLOT(advance_radio_data_stats, tso, G_TSO, ADVANCE_RADIO_DATA_TSO_SIZE),
	       SLOT(advance_radio_data_stats, vow, G_VOW, ADVANCE_RADIO_DATA_VOW_SIZE),
	       SLOT(advance_radio_data_stats, igmp, G_IGMP, ADVANCE_RADIO_DATA_IGMP_SIZE),
	       SLOT(advance_radio_data_stats, mesh, G_MESH, ADVANCE_RADIO_DATA_MESH_SIZE),
	       SLOT(advance_radio_data_stats, nawds, G_NAWDS, ADVANCE_RADIO_DATA_NAWDS_SIZE));
LAYOUT(advance_radio_ctrl, advance_radio_ctrl_stats,
       SLOT(advance_radio_ctrl_stats, rx, G_RX, ADVANCE_RADIO_CTRL_RX_SIZE),
       SLOT(advance_radio_ctrl_stats, tx, G_TX, ADVANCE_RADIO_CTRL_TX_SIZE),
       SLOT(advance_radio_ctrl_stats, link, G_LINK, ADVANCE_RADIO_CTRL_LINK_SIZE));
LAYOUT(advance_ap, advance_ap_stats, SLOT(advance_ap_stats, rx, G_RX, ADVANCE_AP_RX_SIZE),
       SLOT(advance_ap_stats, tx, G_TX, ADVANCE_AP_TX_SIZE));

LAYOUT(debug_sta_data, debug_sta_data_stats,
       SLOT(debug_sta_data_stats, rx, G_RX, DEBUG_STA_DATA_RX_SIZE),
       SLOT(debug_sta_data_stats, tx, G_TX, DEBUG_STA_DATA_TX_SIZE),
       SLOT(debug_sta_data_stats, link, G_LINK, DEBUG_STA_DATA_LINK_SIZE),
       SLOT(debug_sta_data_stats, rate, G_RATE, DEBUG_STA_DATA_RATE_SIZE),
       SLOT(debug_sta_data_stats, txcap, G_TXCAP, DEBUG_STA_DATA_TXCAP_SIZE),
       SLOT(debug_sta_data_stats, deter, G_DETER, DEBUG_STA_DATA_DETER_SIZE));
LAYOUT(debug_sta_ctrl, debug_sta_ctrl_stats,
       SLOT(debug_sta_ctrl_stats, rx, G_RX, DEBUG_STA_CTRL_RX_SIZE),
       SLOT(debug_sta_ctrl_stats, tx, G_TX, DEBUG_STA_CTRL_TX_SIZE),
       SLOT(debug_sta_ctrl_stats, link, G_LINK, DEBUG_STA_CTRL_LINK_SIZE),
       SLOT(debug_sta_ctrl_stats, rate, G_RATE, DEBUG_STA_CTRL_RATE_SIZE));
LAYOUT(debug_vap_data, debug_vap_data_stats,
       SLOT(debug_vap_data_stats, rx, G_RX, DEBUG_VAP_DATA_RX_SIZE),
       SLOT(debug_vap_data_stats, tx, G_TX, DEBUG_VAP_DATA_TX_SIZE),
       SLOT(debug_vap_data_stats, me, G_ME, DEBUG_VAP_DATA_ME_SIZE),
       SLOT(debug_vap_data_stats, raw, G_RAW, DEBUG_VAP_DATA_RAW_SIZE),
       SLOT(debug_vap_data_stats, tso, G_TSO, DEBUG_VAP_DATA_TSO_SIZE));
LAYOUT(debug_vap_ctrl, debug_vap_ctrl_stats,
       SLOT(debug_vap_ctrl_stats, rx, G_RX, DEBUG_VAP_CTRL_RX_SIZE),
       SLOT(debug_vap_ctrl_stats, tx, G_TX, DEBUG_VAP_CTRL_TX_SIZE),
       SLOT(debug_vap_ctrl_stats, wmi, G_WMI, DEBUG_VAP_CTRL_WMI_SIZE),
       SLOT(debug_vap_ctrl_stats, link, G_LINK, DEBUG_VAP_CTRL_LINK_SIZE));
LAYOUT(debug_radio_data, debug_radio_data_stats,
       SLOT(debug_radio_data_stats, rx, G_RX, DEBUG_RADIO_DATA_RX_SIZE),
       SLOT(debug_radio_data_stats, tx, G_TX, DEBUG_RADIO_DATA_TX_SIZE),
       SLOT(debug_radio_data_stats, me, G_ME, DEBUG_RADIO_DATA_ME_SIZE),
       SLOT(debug_radio_data_stats, raw, G_RAW, DEBUG_RADIO_DATA_RAW_SIZE),
       SLOT(debug_radio_data_stats, tso, G_TSO, DEBUG_RADIO_DATA_TSO_SIZE),
       SLOT(debug_radio_data_stats, cfr, G_CFR, DEBUG_RADIO_DATA_CFR_SIZE),
       SLOT(debug_radio_data_stats, wdi, G_WDI, DEBUG_RADIO_DATA_WDI_SIZE),
       SLOT(debug_radio_data_stats, mesh, G_MESH, DEBUG_RADIO_DATA_MESH_SIZE),
       SLOT(debug_radio_data_stats, txcap, G_TXCAP, DEBUG_RADIO_DATA_TXCAP_SIZE),
       SLOT(debug_radio_data_stats, monitor, G_MONITOR, DEBUG_RADIO_DATA_MONITOR_SIZE),
       SLOT(debug_radio_data_stats, deter, G_DETER, DEBUG_RADIO_DATA_DETER_SIZE));
LAYOUT(debug_radio_ctrl, debug_radio_ctrl_stats,
       SLOT(debug_radio_ctrl_stats, rx, G_RX, DEBUG_RADIO_CTRL_RX_SIZE),
       SLOT(debug_radio_ctrl_stats, tx, G_TX, DEBUG_RADIO_CTRL_TX_SIZE),
       SLOT(debug_radio_ctrl_stats, wmi, G_WMI, DEBUG_RADIO_CTRL_WMI_SIZE),
       SLOT(debug_radio_ctrl_stats, link, G_LINK, DEBUG_RADIO_CTRL_LINK_SIZE));
LAYOUT(debug_ap, debug_ap_stats, SLOT(debug_ap_stats, rx, G_RX, DEBUG_AP_RX_SIZE),
       SLOT(debug_ap_stats, tx, G_TX, DEBUG_AP_TX_SIZE),
       SLOT(debug_ap_stats, ast, G_AST, DEBUG_AP_AST_SIZE));

template <size_t N> constexpr stats_layout view(const layout_def<N> &l)
{
	return stats_layout{l.slots.data(), static_cast<uint8_t>(N), l.copy_order.data()};
}

/* [level][object: STA, VAP, RADIO, AP][type: DATA, CTRL] */
constexpr stats_layout kNone{nullptr, 0, nullptr};
constexpr stats_layout kLayouts[3][4][2] = {
	{{view(basic_sta_data), view(basic_sta_ctrl)},
	 {view(basic_vap_data), view(basic_vap_ctrl)},
	 {view(basic_radio_data), view(basic_radio_ctrl)},
	 {view(basic_ap), kNone}},
	{{view(advance_sta_data), view(advance_sta_ctrl)},
	 {view(advance_vap_data), view(advance_vap_ctrl)},
	 {view(advance_radio_data), view(advance_radio_ctrl)},
	 {view(advance_ap), kNone}},
	{{view(debug_sta_data), view(debug_sta_ctrl)},
	 {view(debug_vap_data), view(debug_vap_ctrl)},
	 {view(debug_radio_data), view(debug_radio_ctrl)},
	 {view(debug_ap), kNone}},
};

int object_column(uint32_t obj)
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

/*
 * One object's groups from nested attribute `attr` into its statistics
 * record (allocated on the object's first reply).  `fn` names the parse
 * function in reports.
 */
void parse_object_stats(const char *fn, struct stats_obj *o, struct nlattr *attr)
{
	struct nlattr *tb[kStatsAttrMax + 1];
	if (nla_parse_nested(tb, kStatsAttrMax, attr, g_policy)) {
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
constexpr parse_fn kParsers[3][4] = {
	{parse_basic_sta, parse_basic_vap, parse_basic_radio, parse_basic_ap},
	{parse_advance_sta, parse_advance_vap, parse_advance_radio, parse_advance_ap},
	{parse_debug_sta, parse_debug_vap, parse_debug_radio, parse_debug_ap},
};

/* Policy of the reply attributes. */
struct nla_policy reply_policy[REPLY_MAX + 1] = {
	{},
	{NLA_U8, 0, 0},
	{NLA_U8, 0, 0},
	{},
	{NLA_U8, 0, 0},
	{},
	{NLA_U8, 0, 0},
	{NLA_NESTED, 0, 0},
	{NLA_FLAG, 0, 0},
	{},
};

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

} // namespace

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
	const stats_layout *l = &kLayouts[level][col][stats_type];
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
		      static_cast<int>(desc->vendor_attrs_len), reply_policy)) {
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
		kParsers[o->level][col](o, tb[REPLY_STATS]);

	if (fresh)
		add_stats_obj(reply, o);
}
