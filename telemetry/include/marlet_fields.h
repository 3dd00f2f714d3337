/*
 * marlet: the statistics record layouts of <marlet.h> as one list, for code
 * that walks records generically (the library's reply parser, tools).
 *
 * MARLET_LAYOUTS(L) calls L(level, obj, type, record, SLOTS) once per
 * layout: the STATS_LVL_*, STATS_OBJ_* and STATS_TYPE_* codes it is chosen
 * by (access points: STATS_TYPE_DATA stands for every type but control) and
 * the record's struct name.  SLOTS(S) calls S(record, field, GROUP, size)
 * for each slot in slot order: the record's field, the feature group's name
 * (RX, TX, ..., PEER_CACHE for the asynchronous peer cache) and the size of
 * its sub-record in bytes.
 *
 * In C++, MARLET_CHECK_LAYOUT(record, SLOTS) checks at compile time that a
 * list names every field of its record once, in order (the records hold
 * nothing but slot pointers); this header applies it to every layout.
 */
#ifndef MARLET_FIELDS_H
#define MARLET_FIELDS_H

#include "marlet.h"

/* S is the name of a function-like macro, expanded once per entry with nothing placed between the
   expansions, so S must supply its own comma or semicolon. The record comes as a bare tag: S has
   to write "struct" before it, and can also paste or stringize it. An entry's position is its slot
   index, so here rate is slot 3, at byte 12 with 4-byte pointers and byte 24 with 8-byte ones. A
   field added to or moved in the record must be changed here in the same place. */
#define MARLET_BASIC_STA_DATA_SLOTS(S)                                \
	S(basic_sta_data_stats, rx, RX, BASIC_STA_DATA_RX_SIZE)       \
	S(basic_sta_data_stats, tx, TX, BASIC_STA_DATA_TX_SIZE)       \
	S(basic_sta_data_stats, link, LINK, BASIC_STA_DATA_LINK_SIZE) \
	S(basic_sta_data_stats, rate, RATE, BASIC_STA_DATA_RATE_SIZE)
/* The slots match the basic station data layout, but the sizes do not: LINK is 1 byte here against
   8 there. A sub-record must therefore be read with the size of its own layout, since reading 8
   bytes would run past this one. */
#define MARLET_BASIC_STA_CTRL_SLOTS(S)                                \
	S(basic_sta_ctrl_stats, rx, RX, BASIC_STA_CTRL_RX_SIZE)       \
	S(basic_sta_ctrl_stats, tx, TX, BASIC_STA_CTRL_TX_SIZE)       \
	S(basic_sta_ctrl_stats, link, LINK, BASIC_STA_CTRL_LINK_SIZE) \
	S(basic_sta_ctrl_stats, rate, RATE, BASIC_STA_CTRL_RATE_SIZE)
/* With no link slot, the record is just two pointers long; code must not look for slot 2 here,
   although the control record of the same object has one. */
#define MARLET_BASIC_VAP_DATA_SLOTS(S)                          \
	S(basic_vap_data_stats, rx, RX, BASIC_VAP_DATA_RX_SIZE) \
	S(basic_vap_data_stats, tx, TX, BASIC_VAP_DATA_TX_SIZE)
/* RX and TX must keep their 32-bit counter at byte 0, because a recursive control request adds
   those two values into the radio's record. */
#define MARLET_BASIC_VAP_CTRL_SLOTS(S)                          \
	S(basic_vap_ctrl_stats, rx, RX, BASIC_VAP_CTRL_RX_SIZE) \
	S(basic_vap_ctrl_stats, tx, TX, BASIC_VAP_CTRL_TX_SIZE) \
	S(basic_vap_ctrl_stats, link, LINK, BASIC_VAP_CTRL_LINK_SIZE)
/* RX has the same 96 bytes as in the basic VAP data layout, but TX is 56 bytes instead of 40, so
   the two layouts cannot share a list. */
#define MARLET_BASIC_RADIO_DATA_SLOTS(S)                            \
	S(basic_radio_data_stats, rx, RX, BASIC_RADIO_DATA_RX_SIZE) \
	S(basic_radio_data_stats, tx, TX, BASIC_RADIO_DATA_TX_SIZE)
/* RX and TX receive the VAPs' sums in their first four bytes after a recursive control request. A
   radio counter of 10 with two VAPs at 3 and 4 ends as 17, so reading the VAP records and adding
   them again would count them twice. */
#define MARLET_BASIC_RADIO_CTRL_SLOTS(S)                            \
	S(basic_radio_ctrl_stats, rx, RX, BASIC_RADIO_CTRL_RX_SIZE) \
	S(basic_radio_ctrl_stats, tx, TX, BASIC_RADIO_CTRL_TX_SIZE) \
	S(basic_radio_ctrl_stats, link, LINK, BASIC_RADIO_CTRL_LINK_SIZE)
/* This list also serves statistics types that are neither data nor control, which is why its name
   carries no type. */
#define MARLET_BASIC_AP_SLOTS(S)                    \
	S(basic_ap_stats, rx, RX, BASIC_AP_RX_SIZE) \
	S(basic_ap_stats, tx, TX, BASIC_AP_TX_SIZE)

/* The peer cache takes its size from the struct itself, so the entry follows a change of that
   struct. It has to stay in the list although replies leave the slot NULL: it holds index 4, and
   without it twt and all later slots would move down by one. The complete list has 13 entries,
   giving a record of 52 bytes with 4-byte pointers. An S that pastes the group name into another
   identifier needs a definition for PEER_CACHE too. */
#define MARLET_ADVANCE_STA_DATA_SLOTS(S)                                                   \
	S(advance_sta_data_stats, rx, RX, ADVANCE_STA_DATA_RX_SIZE)                        \
	S(advance_sta_data_stats, tx, TX, ADVANCE_STA_DATA_TX_SIZE)                        \
	S(advance_sta_data_stats, fwd, FWD, ADVANCE_STA_DATA_FWD_SIZE)                     \
	S(advance_sta_data_stats, raw, RAW, ADVANCE_STA_DATA_RAW_SIZE)                     \
	S(advance_sta_data_stats, peer_cache, PEER_CACHE, sizeof(struct peer_stats_cache)) \
	S(advance_sta_data_stats, twt, TWT, ADVANCE_STA_DATA_TWT_SIZE)                     \
	S(advance_sta_data_stats, link, LINK, ADVANCE_STA_DATA_LINK_SIZE)                  \
	S(advance_sta_data_stats, rate, RATE, ADVANCE_STA_DATA_RATE_SIZE)                  \
	S(advance_sta_data_stats, nawds, NAWDS, ADVANCE_STA_DATA_NAWDS_SIZE)               \
	S(advance_sta_data_stats, delay, DELAY, ADVANCE_STA_DATA_DELAY_SIZE)               \
	S(advance_sta_data_stats, jitter, JITTER, ADVANCE_STA_DATA_JITTER_SIZE)            \
	S(advance_sta_data_stats, sawfdelay, SAWFDELAY, ADVANCE_STA_DATA_SAWFDELAY_SIZE)   \
	S(advance_sta_data_stats, sawftx, SAWFTX, ADVANCE_STA_DATA_SAWFTX_SIZE)
/* TWT sits between TX and LINK, which makes link slot 3 here but slot 2 in the basic station
   control record. Slot numbers do not carry over from one level to another. */
#define MARLET_ADVANCE_STA_CTRL_SLOTS(S)                                  \
	S(advance_sta_ctrl_stats, rx, RX, ADVANCE_STA_CTRL_RX_SIZE)       \
	S(advance_sta_ctrl_stats, tx, TX, ADVANCE_STA_CTRL_TX_SIZE)       \
	S(advance_sta_ctrl_stats, twt, TWT, ADVANCE_STA_CTRL_TWT_SIZE)    \
	S(advance_sta_ctrl_stats, link, LINK, ADVANCE_STA_CTRL_LINK_SIZE) \
	S(advance_sta_ctrl_stats, rate, RATE, ADVANCE_STA_CTRL_RATE_SIZE)
/* ME comes first, so rx is slot 1 and tx slot 2. Code that takes slot 0 for RX, as in the basic
   layout, would read the 24-byte ME sub-record as if it had 568 bytes. */
#define MARLET_ADVANCE_VAP_DATA_SLOTS(S)                                  \
	S(advance_vap_data_stats, me, ME, ADVANCE_VAP_DATA_ME_SIZE)       \
	S(advance_vap_data_stats, rx, RX, ADVANCE_VAP_DATA_RX_SIZE)       \
	S(advance_vap_data_stats, tx, TX, ADVANCE_VAP_DATA_TX_SIZE)       \
	S(advance_vap_data_stats, raw, RAW, ADVANCE_VAP_DATA_RAW_SIZE)    \
	S(advance_vap_data_stats, tso, TSO, ADVANCE_VAP_DATA_TSO_SIZE)    \
	S(advance_vap_data_stats, igmp, IGMP, ADVANCE_VAP_DATA_IGMP_SIZE) \
	S(advance_vap_data_stats, mesh, MESH, ADVANCE_VAP_DATA_MESH_SIZE) \
	S(advance_vap_data_stats, nawds, NAWDS, ADVANCE_VAP_DATA_NAWDS_SIZE)
/* RX must reach at least byte 64: the 64-bit counters that are added into the radio lie at bytes
   48 and 56, and the second one ends at 56 + 8 = 64, within the 96 bytes. */
#define MARLET_ADVANCE_VAP_CTRL_SLOTS(S)                            \
	S(advance_vap_ctrl_stats, rx, RX, ADVANCE_VAP_CTRL_RX_SIZE) \
	S(advance_vap_ctrl_stats, tx, TX, ADVANCE_VAP_CTRL_TX_SIZE) \
	S(advance_vap_ctrl_stats, link, LINK, ADVANCE_VAP_CTRL_LINK_SIZE)
/* VOW is inserted after TSO, so igmp, mesh and nawds are slots 6 to 8, one higher than in the
   advance VAP data record. At 10240 bytes VOW is also the largest sub-record of all the layouts,
   which matters to code that sizes one buffer for any group. */
#define MARLET_ADVANCE_RADIO_DATA_SLOTS(S)                                    \
	S(advance_radio_data_stats, me, ME, ADVANCE_RADIO_DATA_ME_SIZE)       \
	S(advance_radio_data_stats, rx, RX, ADVANCE_RADIO_DATA_RX_SIZE)       \
	S(advance_radio_data_stats, tx, TX, ADVANCE_RADIO_DATA_TX_SIZE)       \
	S(advance_radio_data_stats, raw, RAW, ADVANCE_RADIO_DATA_RAW_SIZE)    \
	S(advance_radio_data_stats, tso, TSO, ADVANCE_RADIO_DATA_TSO_SIZE)    \
	S(advance_radio_data_stats, vow, VOW, ADVANCE_RADIO_DATA_VOW_SIZE)    \
	S(advance_radio_data_stats, igmp, IGMP, ADVANCE_RADIO_DATA_IGMP_SIZE) \
	S(advance_radio_data_stats, mesh, MESH, ADVANCE_RADIO_DATA_MESH_SIZE) \
	S(advance_radio_data_stats, nawds, NAWDS, ADVANCE_RADIO_DATA_NAWDS_SIZE)
/* The 16 bytes of RX are just enough for the summed counters: 32 bits at byte 0 and 64 bits at
   byte 8, ending at 8 + 8 = 16. A smaller size would put the second sum outside the sub-record. */
#define MARLET_ADVANCE_RADIO_CTRL_SLOTS(S)                              \
	S(advance_radio_ctrl_stats, rx, RX, ADVANCE_RADIO_CTRL_RX_SIZE) \
	S(advance_radio_ctrl_stats, tx, TX, ADVANCE_RADIO_CTRL_TX_SIZE) \
	S(advance_radio_ctrl_stats, link, LINK, ADVANCE_RADIO_CTRL_LINK_SIZE)
/* RX keeps the basic level's 16 bytes while TX grows from 16 to 40, so the level must be known
   before TX is read. */
#define MARLET_ADVANCE_AP_SLOTS(S)                      \
	S(advance_ap_stats, rx, RX, ADVANCE_AP_RX_SIZE) \
	S(advance_ap_stats, tx, TX, ADVANCE_AP_TX_SIZE)

/* The first four slots are the same groups as at basic level, but RATE is 28 bytes against 16, and
   TXCAP and DETER follow as slots 4 and 5. There is no peer cache slot at this level. */
#define MARLET_DEBUG_STA_DATA_SLOTS(S)                                   \
	S(debug_sta_data_stats, rx, RX, DEBUG_STA_DATA_RX_SIZE)          \
	S(debug_sta_data_stats, tx, TX, DEBUG_STA_DATA_TX_SIZE)          \
	S(debug_sta_data_stats, link, LINK, DEBUG_STA_DATA_LINK_SIZE)    \
	S(debug_sta_data_stats, rate, RATE, DEBUG_STA_DATA_RATE_SIZE)    \
	S(debug_sta_data_stats, txcap, TXCAP, DEBUG_STA_DATA_TXCAP_SIZE) \
	S(debug_sta_data_stats, deter, DETER, DEBUG_STA_DATA_DETER_SIZE)
/* RX and TX are 40 bytes each, while LINK and RATE keep the 1 and 4 bytes they have at the other
   two levels. */
#define MARLET_DEBUG_STA_CTRL_SLOTS(S)                                \
	S(debug_sta_ctrl_stats, rx, RX, DEBUG_STA_CTRL_RX_SIZE)       \
	S(debug_sta_ctrl_stats, tx, TX, DEBUG_STA_CTRL_TX_SIZE)       \
	S(debug_sta_ctrl_stats, link, LINK, DEBUG_STA_CTRL_LINK_SIZE) \
	S(debug_sta_ctrl_stats, rate, RATE, DEBUG_STA_CTRL_RATE_SIZE)
/* ME follows TX here, whereas the advance VAP data record starts with it, so rx is slot 0 again.
   Its size differs as well, 20 bytes against 24. */
#define MARLET_DEBUG_VAP_DATA_SLOTS(S)                             \
	S(debug_vap_data_stats, rx, RX, DEBUG_VAP_DATA_RX_SIZE)    \
	S(debug_vap_data_stats, tx, TX, DEBUG_VAP_DATA_TX_SIZE)    \
	S(debug_vap_data_stats, me, ME, DEBUG_VAP_DATA_ME_SIZE)    \
	S(debug_vap_data_stats, raw, RAW, DEBUG_VAP_DATA_RAW_SIZE) \
	S(debug_vap_data_stats, tso, TSO, DEBUG_VAP_DATA_TSO_SIZE)
/* WMI takes slot 2 and pushes link to slot 3; the basic and advance VAP control records have link
   in slot 2. */
#define MARLET_DEBUG_VAP_CTRL_SLOTS(S)                             \
	S(debug_vap_ctrl_stats, rx, RX, DEBUG_VAP_CTRL_RX_SIZE)    \
	S(debug_vap_ctrl_stats, tx, TX, DEBUG_VAP_CTRL_TX_SIZE)    \
	S(debug_vap_ctrl_stats, wmi, WMI, DEBUG_VAP_CTRL_WMI_SIZE) \
	S(debug_vap_ctrl_stats, link, LINK, DEBUG_VAP_CTRL_LINK_SIZE)
/* Eleven entries make a record of 44 bytes with 4-byte pointers, or 88 with 8-byte ones. MESH is 4
   bytes here but 8 at advance level, so a group's size cannot be taken from its name alone. */
#define MARLET_DEBUG_RADIO_DATA_SLOTS(S)                                           \
	S(debug_radio_data_stats, rx, RX, DEBUG_RADIO_DATA_RX_SIZE)                \
	S(debug_radio_data_stats, tx, TX, DEBUG_RADIO_DATA_TX_SIZE)                \
	S(debug_radio_data_stats, me, ME, DEBUG_RADIO_DATA_ME_SIZE)                \
	S(debug_radio_data_stats, raw, RAW, DEBUG_RADIO_DATA_RAW_SIZE)             \
	S(debug_radio_data_stats, tso, TSO, DEBUG_RADIO_DATA_TSO_SIZE)             \
	S(debug_radio_data_stats, cfr, CFR, DEBUG_RADIO_DATA_CFR_SIZE)             \
	S(debug_radio_data_stats, wdi, WDI, DEBUG_RADIO_DATA_WDI_SIZE)             \
	S(debug_radio_data_stats, mesh, MESH, DEBUG_RADIO_DATA_MESH_SIZE)          \
	S(debug_radio_data_stats, txcap, TXCAP, DEBUG_RADIO_DATA_TXCAP_SIZE)       \
	S(debug_radio_data_stats, monitor, MONITOR, DEBUG_RADIO_DATA_MONITOR_SIZE) \
	S(debug_radio_data_stats, deter, DETER, DEBUG_RADIO_DATA_DETER_SIZE)
/* The order is that of the debug VAP control record, but all sizes except that of the slots
   differ: WMI is 24 bytes against 32 and LINK 12 against 2. */
#define MARLET_DEBUG_RADIO_CTRL_SLOTS(S)                               \
	S(debug_radio_ctrl_stats, rx, RX, DEBUG_RADIO_CTRL_RX_SIZE)    \
	S(debug_radio_ctrl_stats, tx, TX, DEBUG_RADIO_CTRL_TX_SIZE)    \
	S(debug_radio_ctrl_stats, wmi, WMI, DEBUG_RADIO_CTRL_WMI_SIZE) \
	S(debug_radio_ctrl_stats, link, LINK, DEBUG_RADIO_CTRL_LINK_SIZE)
/* AST exists at this level only and comes last, so rx and tx keep the slot numbers they have in
   the other access point records. */
#define MARLET_DEBUG_AP_SLOTS(S)                    \
	S(debug_ap_stats, rx, RX, DEBUG_AP_RX_SIZE) \
	S(debug_ap_stats, tx, TX, DEBUG_AP_TX_SIZE) \
	S(debug_ap_stats, ast, AST, DEBUG_AP_AST_SIZE)

/* Every layout: level, object, type, record, slot list. */
#define MARLET_LAYOUTS(L)                                                                        \
	L(STATS_LVL_BASIC, STATS_OBJ_STA, STATS_TYPE_DATA, basic_sta_data_stats,                 \
	  MARLET_BASIC_STA_DATA_SLOTS)                                                           \
	L(STATS_LVL_BASIC, STATS_OBJ_STA, STATS_TYPE_CTRL, basic_sta_ctrl_stats,                 \
	  MARLET_BASIC_STA_CTRL_SLOTS)                                                           \
	L(STATS_LVL_BASIC, STATS_OBJ_VAP, STATS_TYPE_DATA, basic_vap_data_stats,                 \
	  MARLET_BASIC_VAP_DATA_SLOTS)                                                           \
	L(STATS_LVL_BASIC, STATS_OBJ_VAP, STATS_TYPE_CTRL, basic_vap_ctrl_stats,                 \
	  MARLET_BASIC_VAP_CTRL_SLOTS)                                                           \
	L(STATS_LVL_BASIC, STATS_OBJ_RADIO, STATS_TYPE_DATA, basic_radio_data_stats,             \
	  MARLET_BASIC_RADIO_DATA_SLOTS)                                                         \
	L(STATS_LVL_BASIC, STATS_OBJ_RADIO, STATS_TYPE_CTRL, basic_radio_ctrl_stats,             \
	  MARLET_BASIC_RADIO_CTRL_SLOTS)                                                         \
	L(STATS_LVL_BASIC, STATS_OBJ_AP, STATS_TYPE_DATA, basic_ap_stats, MARLET_BASIC_AP_SLOTS) \
	L(STATS_LVL_ADVANCE, STATS_OBJ_STA, STATS_TYPE_DATA, advance_sta_data_stats,             \
	  MARLET_ADVANCE_STA_DATA_SLOTS)                                                         \
	L(STATS_LVL_ADVANCE, STATS_OBJ_STA, STATS_TYPE_CTRL, advance_sta_ctrl_stats,             \
	  MARLET_ADVANCE_STA_CTRL_SLOTS)                                                         \
	L(STATS_LVL_ADVANCE, STATS_OBJ_VAP, STATS_TYPE_DATA, advance_vap_data_stats,             \
	  MARLET_ADVANCE_VAP_DATA_SLOTS)                                                         \
	L(STATS_LVL_ADVANCE, STATS_OBJ_VAP, STATS_TYPE_CTRL, advance_vap_ctrl_stats,             \
	  MARLET_ADVANCE_VAP_CTRL_SLOTS)                                                         \
	L(STATS_LVL_ADVANCE, STATS_OBJ_RADIO, STATS_TYPE_DATA, advance_radio_data_stats,         \
	  MARLET_ADVANCE_RADIO_DATA_SLOTS)                                                       \
	L(STATS_LVL_ADVANCE, STATS_OBJ_RADIO, STATS_TYPE_CTRL, advance_radio_ctrl_stats,         \
	  MARLET_ADVANCE_RADIO_CTRL_SLOTS)                                                       \
	L(STATS_LVL_ADVANCE, STATS_OBJ_AP, STATS_TYPE_DATA, advance_ap_stats,                    \
	  MARLET_ADVANCE_AP_SLOTS)                                                               \
	L(STATS_LVL_DEBUG, STATS_OBJ_STA, STATS_TYPE_DATA, debug_sta_data_stats,                 \
	  MARLET_DEBUG_STA_DATA_SLOTS)                                                           \
	L(STATS_LVL_DEBUG, STATS_OBJ_STA, STATS_TYPE_CTRL, debug_sta_ctrl_stats,                 \
	  MARLET_DEBUG_STA_CTRL_SLOTS)                                                           \
	L(STATS_LVL_DEBUG, STATS_OBJ_VAP, STATS_TYPE_DATA, debug_vap_data_stats,                 \
	  MARLET_DEBUG_VAP_DATA_SLOTS)                                                           \
	L(STATS_LVL_DEBUG, STATS_OBJ_VAP, STATS_TYPE_CTRL, debug_vap_ctrl_stats,                 \
	  MARLET_DEBUG_VAP_CTRL_SLOTS)                                                           \
	L(STATS_LVL_DEBUG, STATS_OBJ_RADIO, STATS_TYPE_DATA, debug_radio_data_stats,             \
	  MARLET_DEBUG_RADIO_DATA_SLOTS)                                                         \
	L(STATS_LVL_DEBUG, STATS_OBJ_RADIO, STATS_TYPE_CTRL, debug_radio_ctrl_stats,             \
	  MARLET_DEBUG_RADIO_CTRL_SLOTS)                                                         \
	L(STATS_LVL_DEBUG, STATS_OBJ_AP, STATS_TYPE_DATA, debug_ap_stats, MARLET_DEBUG_AP_SLOTS)

#ifdef __cplusplus
namespace marlet_fields {
/* true when `offsets` are the slots 0, 1, ... of a record of `size` bytes, each once. */
template <size_t N> constexpr bool slots_in_order(size_t size, const size_t (&offsets)[N])
{
	/* The length test catches a list that stops early, which the loop below would accept. If ast
	   were left out of the debug access point list, N would be 2, giving 8 bytes against a record
	   of 12 with 4-byte pointers. */
	if (size != N * sizeof(void *))
		return false;
	/* Entry i has to lie exactly i pointers into the record, so a swapped or repeated field fails.
	   With rx and tx exchanged and 4-byte pointers the offsets start 4, 0, and the first
	   comparison, 4 against 0, already returns false. A loop in a constexpr function needs C++14
	   or later. */
	for (size_t i = 0; i < N; i++)
		if (offsets[i] != i * sizeof(void *))
			return false;
	/* N entries at N different pointer positions now fill the whole record, so no field is missing
	   or named twice. */
	return true;
}
} /* namespace marlet_fields */

/* Group and size are dropped, so the compile-time check covers the order of the fields but not
   these two values; they have to be compared by hand when an entry changes. The comma at the end
   separates the offsets, and a braced list allows the one left after the last entry. */
#define MARLET_FIELD_OFFSET_(rec, field, group, size) offsetof(struct rec, field),
/* SLOTS is passed by name and expands into a braced list of offsets, from whose length the
   compiler deduces N. The record's tag is stringized into the message, so a failure names the
   layout at fault, for example "basic_ap_stats: ...". The caller adds the semicolon. */
#define MARLET_CHECK_LAYOUT(rec, SLOTS)                                                           \
	static_assert(                                                                            \
		marlet_fields::slots_in_order(sizeof(struct rec), {SLOTS(MARLET_FIELD_OFFSET_)}), \
		#rec ": the list names every slot once, in order")
/* Adapts the check to the five arguments that MARLET_LAYOUTS passes, ignoring the three codes. It
   ends with its own semicolon because the layout list puts nothing between its calls. */
#define MARLET_CHECK_LAYOUT_(level, obj, type, rec, SLOTS) MARLET_CHECK_LAYOUT(rec, SLOTS);
/* Expands to 21 static assertions, seven per level, in each C++ source that includes this header,
   and generates no code. A new slot list is checked here once it has its line in MARLET_LAYOUTS. */
MARLET_LAYOUTS(MARLET_CHECK_LAYOUT_)
#endif

#endif /* MARLET_FIELDS_H */
