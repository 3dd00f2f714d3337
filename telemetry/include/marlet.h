/*
 * marlet: telemetry statistics of the Wi-Fi objects of a router.
 *
 * A host asks for the statistics of one object (the access point of a SoC,
 * a radio, a VAP or an associated station), optionally with everything below
 * it, at one level (basic, advance, debug), for one statistics type (data or
 * control) and a set of feature groups.  Each request builds a fresh tree of
 * the device's objects, sends one vendor command per object to the driver and
 * appends the driver's replies, as `stats_obj` records, to a reply buffer
 * that the caller owns.  The library can also hand per-station statistics
 * that the driver pushes as events to a host callback (asynchronous mode).
 *
 * Threads: one request at a time per process (a second one that overlaps it
 * is refused with -EBUSY (-16)); the library takes no lock.
 * Errors are reported on standard error as lines beginning
 * "marlet:E:<function>(): <line>:: " and warnings on standard output as lines
 * beginning "marlet:W:<function>(): <line>:: ".
 *
 * Result codes: 0 success, -EINVAL (-22) invalid argument or command,
 * -ENOMEM (-12) out of memory, -EIO (-5) driver command or initialisation
 * failed, -EBUSY (-16) another request is running, -1 other failure (no
 * hierarchy, no matching object); results of the driver command channel are
 * passed on unchanged.
 */
#ifndef MARLET_H
#define MARLET_H

#include <stddef.h>
#include <stdint.h>

#include "wifi_channel.h"

#ifdef __cplusplus
extern "C" {
#endif

#ifndef MARLET_EXPORT
#define MARLET_EXPORT __attribute__((visibility("default")))
#endif

/*
 * The records' layouts are checked on the 32-bit target, where they are
 * exact, by C++ and C11 compilers alike: MARLET_LAYOUT_ASSERT is the
 * language's static assertion.
 */
#if UINTPTR_MAX == 0xffffffffu && \
	(defined(__cplusplus) || (defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L))
#define MARLET_LAYOUT_CHECKED 1
#ifdef __cplusplus
#define MARLET_LAYOUT_ASSERT static_assert
#else
#define MARLET_LAYOUT_ASSERT _Static_assert
#endif
#endif

/* Levels (`marlet_request.level`, `stats_obj.level`). */
#define STATS_LVL_BASIC 0
#define STATS_LVL_ADVANCE 1
#define STATS_LVL_DEBUG 2

/*
 * Object types (`marlet_request.obj`, `stats_obj.obj`).  STATS_OBJ_MLD is
 * only a class of interface names for marlet_is_ifname_valid(); it cannot be
 * requested.
 */
#define STATS_OBJ_STA 0
#define STATS_OBJ_VAP 1
#define STATS_OBJ_MLD 2
#define STATS_OBJ_RADIO 3
#define STATS_OBJ_AP 4

/* Statistics types (`marlet_request.stats_type`, `stats_obj.stats_type`). */
#define STATS_TYPE_DATA 0
#define STATS_TYPE_CTRL 1

struct stats_obj;
struct marlet_request;

/*
 * Reply buffer, owned by the caller, who passes it zeroed.  The library
 * appends `stats_obj` records in arrival order; marlet_free_reply_buffer()
 * frees them and empties the buffer again.  The buffer itself is never freed
 * by the library.
 */
struct marlet_reply_buffer {
	struct stats_obj *head; /* first record, or NULL */
	struct stats_obj *tail; /* last record, or NULL */
};

/*
 * Callback of the asynchronous mode: called on the driver channel's event
 * thread with the registered request and the name of the interface the
 * event came from.  The delivered record is in `req->reply` during the call
 * only; it is freed when the callback returns.
 */
typedef void (*marlet_async_cb)(struct marlet_request *req, const char *ifname);

/*
 * Request record, filled by the host.  The library writes to it in one case
 * only: marlet_request_handle() clears `recursive` of a station request.
 */
struct marlet_request {
	uint32_t level;      /* STATS_LVL_* */
	uint32_t obj;        /* STATS_OBJ_* (not STATS_OBJ_MLD) */
	uint32_t stats_type; /* STATS_TYPE_* */
	uint8_t recursive;   /* also report every object below the named one */
	uint8_t mld_link;    /* link statistics of an MLD-affiliated VAP */
	uint8_t serviceid;   /* service identifier, sent with station requests */
	/*
	 * Radio ("wifi" + digits), VAP or MLD interface, or SoC ("soc" +
	 * digits) asked about; NUL-terminated when shorter than 16.  Not used
	 * for station requests.
	 */
	char ifname[16];
	uint64_t feat_flags; /* feature mask, see marlet_get_feature_flag() */
	/* Station request: link or MLD address; present when byte 0 is non-zero. */
	uint8_t sta_mac[6];
	struct marlet_reply_buffer *reply; /* the caller's reply buffer */
	uint8_t p_link_peer;               /* sent with station requests */
	marlet_async_cb async_cb;          /* asynchronous mode only */
};

/*
 * One reported object.  `stats` is the statistics record: an array of
 * pointers, one slot per feature group of the object's layout (see
 * "statistics record layouts" below), each pointing to a separately
 * allocated sub-record or NULL when the group was not reported.  `stats`
 * is NULL when the reply carried no usable statistics.
 */
struct stats_obj {
	uint32_t level;         /* STATS_LVL_* */
	uint32_t obj;           /* STATS_OBJ_* */
	uint32_t stats_type;    /* STATS_TYPE_* */
	char parent_ifname[16]; /* parent interface as the driver names it; "" if none */
	uint8_t sta_extra;      /* stations: driver value (0 when absent) */
	/* Station: 6-byte MAC followed by zeros; others: interface name. */
	uint8_t obj_id[16];
	void **stats;             /* statistics record, or NULL */
	struct stats_obj *next;   /* next record of the reply buffer */
	struct stats_obj *parent; /* earlier record whose obj_id is parent_ifname, or NULL */
};

#ifdef MARLET_LAYOUT_CHECKED
MARLET_LAYOUT_ASSERT(offsetof(struct marlet_request, recursive) == 12, "recursive at 12");
MARLET_LAYOUT_ASSERT(offsetof(struct marlet_request, ifname) == 15, "ifname at 15");
MARLET_LAYOUT_ASSERT(offsetof(struct marlet_request, feat_flags) == 32, "feat_flags at 32");
MARLET_LAYOUT_ASSERT(offsetof(struct marlet_request, sta_mac) == 40, "sta_mac at 40");
MARLET_LAYOUT_ASSERT(offsetof(struct marlet_request, reply) == 48, "reply at 48");
MARLET_LAYOUT_ASSERT(offsetof(struct marlet_request, p_link_peer) == 52, "p_link_peer at 52");
MARLET_LAYOUT_ASSERT(offsetof(struct marlet_request, async_cb) == 56, "async_cb at 56");
MARLET_LAYOUT_ASSERT(sizeof(struct marlet_request) == 64, "request is 64 bytes");
MARLET_LAYOUT_ASSERT(sizeof(struct marlet_reply_buffer) == 8, "reply buffer is two pointers");
MARLET_LAYOUT_ASSERT(offsetof(struct stats_obj, parent_ifname) == 12, "parent_ifname at 12");
MARLET_LAYOUT_ASSERT(offsetof(struct stats_obj, sta_extra) == 28, "sta_extra at 28");
MARLET_LAYOUT_ASSERT(offsetof(struct stats_obj, obj_id) == 29, "obj_id at 29");
MARLET_LAYOUT_ASSERT(offsetof(struct stats_obj, stats) == 48, "stats at 48");
MARLET_LAYOUT_ASSERT(offsetof(struct stats_obj, next) == 52, "next at 52");
MARLET_LAYOUT_ASSERT(offsetof(struct stats_obj, parent) == 56, "parent at 56");
MARLET_LAYOUT_ASSERT(sizeof(struct stats_obj) == 60, "stats_obj is 60 bytes");
#endif

/* ==== statistics record layouts ======================================== */
/*
 * A `stats_obj`'s `stats` points to the record of the object's layout,
 * chosen by its `level`, `obj` and `stats_type`:
 *
 *   obj      stats_type    record (LVL = basic, advance or debug by `level`)
 *   STA      DATA          struct LVL_sta_data_stats
 *   STA      CTRL          struct LVL_sta_ctrl_stats
 *   VAP      DATA          struct LVL_vap_data_stats
 *   VAP      CTRL          struct LVL_vap_ctrl_stats
 *   RADIO    DATA          struct LVL_radio_data_stats
 *   RADIO    CTRL          struct LVL_radio_ctrl_stats
 *   AP       any but CTRL  struct LVL_ap_stats
 *
 * Access points have no control layout and a statistics type other than
 * DATA and CTRL has none for the other objects: their `stats` is NULL.
 * Each slot points to a sub-record of the group's fixed size (the
 * *_SIZE constants below; the driver's own structure, copied byte for
 * byte in host byte order) or is NULL when the driver did not report the
 * group.  Example, the RX sub-record of a basic station data object:
 *
 *   const struct basic_sta_data_stats *rec = (const void *)obj->stats;
 *   if (rec && rec->rx)
 *           ... BASIC_STA_DATA_RX_SIZE bytes at rec->rx ...
 *
 * marlet_fields.h, beside this header in the source tree, lists every
 * layout with its slots (group and size) in slot order, for code that walks
 * records generically.
 *
 * After a successful recursive request of control type, the 32-bit
 * counters at byte 0 of the RX and TX sub-records of each radio (and at
 * advance level the 64-bit counter at byte 8 of RX) hold the radio's value
 * plus those of its VAPs reported in the same buffer: byte 0 of their RX
 * and TX (advance: bytes 48 and 56 of RX for the 64-bit counter).  Data
 * records are never changed.
 */

/* Sub-record sizes in bytes, by level, object, type and group. */
enum {
	BASIC_STA_DATA_RX_SIZE = 48,
	BASIC_STA_DATA_TX_SIZE = 40,
	BASIC_STA_DATA_LINK_SIZE = 8,
	BASIC_STA_DATA_RATE_SIZE = 16,
	BASIC_STA_CTRL_RX_SIZE = 8,
	BASIC_STA_CTRL_TX_SIZE = 12,
	BASIC_STA_CTRL_LINK_SIZE = 1,
	BASIC_STA_CTRL_RATE_SIZE = 4,
	BASIC_VAP_DATA_RX_SIZE = 96,
	BASIC_VAP_DATA_TX_SIZE = 40,
	BASIC_VAP_CTRL_RX_SIZE = 24,
	BASIC_VAP_CTRL_TX_SIZE = 48,
	BASIC_VAP_CTRL_LINK_SIZE = 2,
	BASIC_RADIO_DATA_RX_SIZE = 96,
	BASIC_RADIO_DATA_TX_SIZE = 56,
	BASIC_RADIO_CTRL_RX_SIZE = 8,
	BASIC_RADIO_CTRL_TX_SIZE = 20,
	BASIC_RADIO_CTRL_LINK_SIZE = 12,
	BASIC_AP_RX_SIZE = 16,
	BASIC_AP_TX_SIZE = 16,

	ADVANCE_STA_DATA_RX_SIZE = 480,
	ADVANCE_STA_DATA_TX_SIZE = 648,
	ADVANCE_STA_DATA_FWD_SIZE = 40,
	ADVANCE_STA_DATA_RAW_SIZE = 16,
	/* peer cache slot: sizeof(struct peer_stats_cache), 3848 */
	ADVANCE_STA_DATA_TWT_SIZE = 32,
	ADVANCE_STA_DATA_LINK_SIZE = 12,
	ADVANCE_STA_DATA_RATE_SIZE = 24,
	ADVANCE_STA_DATA_NAWDS_SIZE = 24,
	ADVANCE_STA_DATA_DELAY_SIZE = 3600,
	ADVANCE_STA_DATA_JITTER_SIZE = 288,
	ADVANCE_STA_DATA_SAWFDELAY_SIZE = 2568,
	ADVANCE_STA_DATA_SAWFTX_SIZE = 1928,
	ADVANCE_STA_CTRL_RX_SIZE = 16,
	ADVANCE_STA_CTRL_TX_SIZE = 12,
	ADVANCE_STA_CTRL_TWT_SIZE = 24,
	ADVANCE_STA_CTRL_LINK_SIZE = 1,
	ADVANCE_STA_CTRL_RATE_SIZE = 4,
	ADVANCE_VAP_DATA_ME_SIZE = 24,
	ADVANCE_VAP_DATA_RX_SIZE = 568,
	ADVANCE_VAP_DATA_TX_SIZE = 648,
	ADVANCE_VAP_DATA_RAW_SIZE = 40,
	ADVANCE_VAP_DATA_TSO_SIZE = 48,
	ADVANCE_VAP_DATA_IGMP_SIZE = 8,
	ADVANCE_VAP_DATA_MESH_SIZE = 8,
	ADVANCE_VAP_DATA_NAWDS_SIZE = 24,
	ADVANCE_VAP_CTRL_RX_SIZE = 96,
	ADVANCE_VAP_CTRL_TX_SIZE = 128,
	ADVANCE_VAP_CTRL_LINK_SIZE = 2,
	ADVANCE_RADIO_DATA_ME_SIZE = 24,
	ADVANCE_RADIO_DATA_RX_SIZE = 600,
	ADVANCE_RADIO_DATA_TX_SIZE = 696,
	ADVANCE_RADIO_DATA_RAW_SIZE = 40,
	ADVANCE_RADIO_DATA_TSO_SIZE = 104,
	ADVANCE_RADIO_DATA_VOW_SIZE = 10240,
	ADVANCE_RADIO_DATA_IGMP_SIZE = 8,
	ADVANCE_RADIO_DATA_MESH_SIZE = 8,
	ADVANCE_RADIO_DATA_NAWDS_SIZE = 24,
	ADVANCE_RADIO_CTRL_RX_SIZE = 16,
	ADVANCE_RADIO_CTRL_TX_SIZE = 24,
	ADVANCE_RADIO_CTRL_LINK_SIZE = 24,
	ADVANCE_AP_RX_SIZE = 16,
	ADVANCE_AP_TX_SIZE = 40,

	DEBUG_STA_DATA_RX_SIZE = 1400,
	DEBUG_STA_DATA_TX_SIZE = 896,
	DEBUG_STA_DATA_LINK_SIZE = 12,
	DEBUG_STA_DATA_RATE_SIZE = 28,
	DEBUG_STA_DATA_TXCAP_SIZE = 456,
	DEBUG_STA_DATA_DETER_SIZE = 3392,
	DEBUG_STA_CTRL_RX_SIZE = 40,
	DEBUG_STA_CTRL_TX_SIZE = 40,
	DEBUG_STA_CTRL_LINK_SIZE = 1,
	DEBUG_STA_CTRL_RATE_SIZE = 4,
	DEBUG_VAP_DATA_RX_SIZE = 1520,
	DEBUG_VAP_DATA_TX_SIZE = 880,
	DEBUG_VAP_DATA_ME_SIZE = 20,
	DEBUG_VAP_DATA_RAW_SIZE = 12,
	DEBUG_VAP_DATA_TSO_SIZE = 24,
	DEBUG_VAP_CTRL_RX_SIZE = 80,
	DEBUG_VAP_CTRL_TX_SIZE = 240,
	DEBUG_VAP_CTRL_WMI_SIZE = 32,
	DEBUG_VAP_CTRL_LINK_SIZE = 2,
	DEBUG_RADIO_DATA_RX_SIZE = 1416,
	DEBUG_RADIO_DATA_TX_SIZE = 992,
	DEBUG_RADIO_DATA_ME_SIZE = 20,
	DEBUG_RADIO_DATA_RAW_SIZE = 12,
	DEBUG_RADIO_DATA_TSO_SIZE = 40,
	DEBUG_RADIO_DATA_CFR_SIZE = 104,
	DEBUG_RADIO_DATA_WDI_SIZE = 164,
	DEBUG_RADIO_DATA_MESH_SIZE = 4,
	DEBUG_RADIO_DATA_TXCAP_SIZE = 1056,
	DEBUG_RADIO_DATA_MONITOR_SIZE = 1408,
	DEBUG_RADIO_DATA_DETER_SIZE = 1312,
	DEBUG_RADIO_CTRL_RX_SIZE = 40,
	DEBUG_RADIO_CTRL_TX_SIZE = 64,
	DEBUG_RADIO_CTRL_WMI_SIZE = 24,
	DEBUG_RADIO_CTRL_LINK_SIZE = 12,
	DEBUG_AP_RX_SIZE = 120,
	DEBUG_AP_TX_SIZE = 1000,
	DEBUG_AP_AST_SIZE = 28
};

/* Statistics records: the slots in order, one pointer each. */
struct basic_sta_data_stats {
	void *rx, *tx, *link, *rate;
};
struct basic_sta_ctrl_stats {
	void *rx, *tx, *link, *rate;
};
struct basic_vap_data_stats {
	void *rx, *tx;
};
struct basic_vap_ctrl_stats {
	void *rx, *tx, *link;
};
struct basic_radio_data_stats {
	void *rx, *tx;
};
struct basic_radio_ctrl_stats {
	void *rx, *tx, *link;
};
struct basic_ap_stats {
	void *rx, *tx;
};

struct peer_stats_cache;
struct advance_sta_data_stats {
	void *rx, *tx, *fwd, *raw;
	/* Asynchronous mode only (marlet_request_async_start); NULL in replies. */
	struct peer_stats_cache *peer_cache;
	void *twt, *link, *rate, *nawds, *delay, *jitter, *sawfdelay, *sawftx;
};
struct advance_sta_ctrl_stats {
	void *rx, *tx, *twt, *link, *rate;
};
struct advance_vap_data_stats {
	void *me, *rx, *tx, *raw, *tso, *igmp, *mesh, *nawds;
};
struct advance_vap_ctrl_stats {
	void *rx, *tx, *link;
};
struct advance_radio_data_stats {
	void *me, *rx, *tx, *raw, *tso, *vow, *igmp, *mesh, *nawds;
};
struct advance_radio_ctrl_stats {
	void *rx, *tx, *link;
};
struct advance_ap_stats {
	void *rx, *tx;
};

struct debug_sta_data_stats {
	void *rx, *tx, *link, *rate, *txcap, *deter;
};
struct debug_sta_ctrl_stats {
	void *rx, *tx, *link, *rate;
};
struct debug_vap_data_stats {
	void *rx, *tx, *me, *raw, *tso;
};
struct debug_vap_ctrl_stats {
	void *rx, *tx, *wmi, *link;
};
struct debug_radio_data_stats {
	void *rx, *tx, *me, *raw, *tso, *cfr, *wdi, *mesh, *txcap, *monitor, *deter;
};
struct debug_radio_ctrl_stats {
	void *rx, *tx, *wmi, *link;
};
struct debug_ap_stats {
	void *rx, *tx, *ast;
};

/*
 * Link statistics of one peer in one direction, 120 bytes, filled from a
 * link statistics event (`src` below: the event's statistics buffer, host
 * byte order).  Bytes that no field names stay zero.
 */
struct link_stats_record {
	uint8_t cookie_upper; /* 0: 1 when the upper 32 bits of the peer cookie are non-zero */
	uint8_t reserved0[7];
	uint64_t v8;  /* 8: src bytes 0..7 */
	uint32_t v16; /* 16: src 8..11 */
	uint32_t reserved1;
	uint32_t v24; /* 24: src 16..19 */
	uint32_t reserved2;
	uint32_t v32; /* 32: src 24..27 */
	uint32_t v36; /* 36: src 28..31 */
	uint32_t v40; /* 40: src 32..35 */
	uint32_t reserved3;
	uint32_t v48[6]; /* 48: src 40..63 */
	uint16_t v72;    /* 72: src 64..65 */
	uint16_t v74;    /* 74: src 66..67 */
	uint32_t reserved4;
	/* Punctured-bandwidth fields, only when cookie_upper is 0. */
	uint32_t punc_bw[5]; /* 80: src 72..91 */
	uint8_t punc_bw_100; /* 100: src 92 */
	uint8_t punc_bw_101; /* 101: src 93 */
	uint8_t reserved5[2];
	uint32_t v104; /* 104: src 96..99 */
	uint8_t reserved6[8];
	uint8_t v116; /* 116: src 108 */
	uint8_t reserved7[3];
};

/* Peer statistics cache types (event attribute 1, peer_stats_cache.cache_type). */
#define PEER_CACHE_RX_RATE 0
#define PEER_CACHE_TX_RATE 1
#define PEER_CACHE_RX_LINK 3
#define PEER_CACHE_TX_LINK 4
#define PEER_CACHE_AVG_RATE 5
/* cache_type until an event's kind has been processed. */
#define PEER_CACHE_NONE (-2)

/*
 * Peer statistics of one event (asynchronous mode), 3848 bytes, in the
 * peer_cache slot of an advance station data record.  Only the part of the
 * event's kind (cache_type) is filled; the rest is zero.  `ev` below is
 * the event's statistics buffer.
 */
struct peer_stats_cache {
	uint8_t rx_rate[10][292];         /* 0: RX_RATE: ev 0..2919 */
	uint8_t tx_rate[10][32];          /* 2920: TX_RATE: ev 0..319 */
	uint32_t tx_rate_3240[8];         /* 3240: TX_RATE: ev 356..387 */
	uint32_t tx_rate_3272[8];         /* 3272: TX_RATE: ev 324..355 */
	uint32_t tx_rate_3304[8];         /* 3304: TX_RATE: ev 392..423 */
	struct link_stats_record tx_link; /* 3336: TX_LINK */
	struct link_stats_record rx_link; /* 3456: RX_LINK */
	/* AVG_RATE: bytes 0..27 of entry k are ev 32k..32k+27 (avg_rate_a)
	 * and ev 128+32k..128+32k+27 (avg_rate_b); bytes 28..31 stay zero. */
	uint8_t avg_rate_a[4][32]; /* 3576 */
	uint8_t avg_rate_b[4][32]; /* 3704 */
	uint64_t cookie;           /* 3832: peer cookie of every event */
	int32_t cache_type;        /* 3840: PEER_CACHE_*, or PEER_CACHE_NONE */
	uint32_t reserved;         /* 3844 */
};

#ifdef MARLET_LAYOUT_CHECKED
MARLET_LAYOUT_ASSERT(sizeof(struct link_stats_record) == 120, "link record is 120 bytes");
MARLET_LAYOUT_ASSERT(offsetof(struct link_stats_record, v8) == 8, "v8 at 8");
MARLET_LAYOUT_ASSERT(offsetof(struct link_stats_record, v24) == 24, "v24 at 24");
MARLET_LAYOUT_ASSERT(offsetof(struct link_stats_record, v48) == 48, "v48 at 48");
MARLET_LAYOUT_ASSERT(offsetof(struct link_stats_record, v72) == 72, "v72 at 72");
MARLET_LAYOUT_ASSERT(offsetof(struct link_stats_record, punc_bw) == 80, "punc_bw at 80");
MARLET_LAYOUT_ASSERT(offsetof(struct link_stats_record, punc_bw_100) == 100, "punc_bw_100 at 100");
MARLET_LAYOUT_ASSERT(offsetof(struct link_stats_record, v104) == 104, "v104 at 104");
MARLET_LAYOUT_ASSERT(offsetof(struct link_stats_record, v116) == 116, "v116 at 116");
MARLET_LAYOUT_ASSERT(sizeof(struct peer_stats_cache) == 3848, "peer cache is 3848 bytes");
MARLET_LAYOUT_ASSERT(offsetof(struct peer_stats_cache, tx_rate) == 2920, "tx_rate at 2920");
MARLET_LAYOUT_ASSERT(offsetof(struct peer_stats_cache, tx_rate_3240) == 3240, "at 3240");
MARLET_LAYOUT_ASSERT(offsetof(struct peer_stats_cache, tx_rate_3272) == 3272, "at 3272");
MARLET_LAYOUT_ASSERT(offsetof(struct peer_stats_cache, tx_rate_3304) == 3304, "at 3304");
MARLET_LAYOUT_ASSERT(offsetof(struct peer_stats_cache, tx_link) == 3336, "tx_link at 3336");
MARLET_LAYOUT_ASSERT(offsetof(struct peer_stats_cache, rx_link) == 3456, "rx_link at 3456");
MARLET_LAYOUT_ASSERT(offsetof(struct peer_stats_cache, avg_rate_a) == 3576, "avg_rate_a at 3576");
MARLET_LAYOUT_ASSERT(offsetof(struct peer_stats_cache, avg_rate_b) == 3704, "avg_rate_b at 3704");
MARLET_LAYOUT_ASSERT(offsetof(struct peer_stats_cache, cookie) == 3832, "cookie at 3832");
MARLET_LAYOUT_ASSERT(offsetof(struct peer_stats_cache, cache_type) == 3840, "cache_type at 3840");
MARLET_LAYOUT_ASSERT(sizeof(struct advance_sta_data_stats) == 13 * 4, "13 slots");
MARLET_LAYOUT_ASSERT(offsetof(struct advance_sta_data_stats, peer_cache) == 16,
		     "peer cache is slot 4");
#endif

/* ==== end of statistics record layouts ================================= */

/*
 * Copy the punctured-bandwidth part of a link statistics buffer in the event
 * format (`src`) into a link statistics record (`dst`): bytes 72..91 of
 * `src` to offsets 80..99 of `dst` and bytes 92 and 93 to offsets 100 and
 * 101, unless byte 0 of `dst` is non-zero.  The two are identical.
 */
MARLET_EXPORT void get_advance_sta_punc_bw_tx_link_stats(const void *src, void *dst);
MARLET_EXPORT void get_advance_sta_punc_bw_rx_link_stats(const void *src, void *dst);

/*
 * Synchronous request.  Runs entirely on the caller's thread: sets up the
 * driver context, validates the request, builds the object tree, sends one
 * statistics command per object and appends every reply to `req->reply`;
 * for a successful recursive request the VAPs' control counters are then
 * added into their radios.  Returns 0; -EINVAL (-22) for a NULL request or
 * an invalid command; -1 when no hierarchy can be built or no object
 * matches; -EINVAL (-22) or -EIO (-5) when the driver context cannot be set
 * up; or the (negative) result of
 * a failed send.  Whatever the result, the records already appended stay in
 * the reply buffer; the caller reads them and frees them with
 * marlet_free_reply_buffer().  A station request comes back with
 * `recursive` cleared.  A request made while another one runs (on another
 * thread, or from the asynchronous callback) returns -EBUSY (-16) and
 * changes nothing; the asynchronous mode keeps running beside a request.
 */
MARLET_EXPORT int32_t marlet_request_handle(struct marlet_request *req);

/*
 * Turns a comma-separated list of feature keywords ("RX,TX,LINK") into a
 * feature mask.  Keywords are case-sensitive and matched whole; empty
 * fields are skipped; unknown keywords are warned about and ignored; "ALL"
 * anywhere gives every statistics group (0x1ffffbf).  `list` is split in
 * place (modified).  NULL gives 0.
 */
MARLET_EXPORT uint64_t marlet_get_feature_flag(char *list);

/*
 * 1 when `ifname` belongs to `cls`: STATS_OBJ_VAP (the interface has a
 * "parent" file in sysfs), STATS_OBJ_MLD ("mld" + digits), STATS_OBJ_RADIO
 * ("wifi" + digits), STATS_OBJ_AP ("soc" + digits); 0 otherwise, for any
 * other class and for NULL.
 */
MARLET_EXPORT int marlet_is_ifname_valid(const char *ifname, uint32_t cls);

/*
 * Netlink policy of the nested statistics attributes 0 to 25 (no
 * constraints).  Declared when <netlink/attr.h> was included first: libnl's
 * headers are not plain C99, so this header does not pull them in.
 */
#ifdef NETLINK_ATTR_H_
extern MARLET_EXPORT struct nla_policy g_policy[26];
#endif

/*
 * Frees every record of `req->reply` with its statistics and leaves the
 * buffer empty (head and tail NULL).  NULL request, NULL reply buffer or an
 * empty buffer: nothing happens.
 */
MARLET_EXPORT void marlet_free_reply_buffer(struct marlet_request *req);

/*
 * Starts the asynchronous mode: sets up the driver context with the event
 * handler and starts the channel's event thread.  From then on each
 * per-station statistics event becomes one advance station data record,
 * appended to `req->reply`, handed to `req->async_cb` and freed.  `req`
 * must stay valid until marlet_request_async_stop(); register a request of
 * level STATS_LVL_ADVANCE and type STATS_TYPE_DATA with `reply` and
 * `async_cb` set.  Returns 0 (also when already started: the first
 * registration stays), -EINVAL (-22) for NULL or for a request of another level or
 * type (nothing starts), or the negative code of the driver context set-up
 * or of the event thread start.  A start made on another thread while a
 * start is under way waits for it and returns its result.  Synchronous
 * requests made while the mode runs use a driver context of their own.
 */
MARLET_EXPORT int32_t marlet_request_async_start(struct marlet_request *req);

/*
 * Stops the asynchronous mode (when started): releases the driver context,
 * waiting for a callback that is running, then empties `req->reply`.
 * A stop made while a start is under way on another thread waits for that
 * start and then ends the mode it set up.  Returns 0.  Without a start it
 * only empties the reply buffer.
 */
MARLET_EXPORT int32_t marlet_request_async_stop(struct marlet_request *req);

/*
 * The library's socket context of the driver command channel.  The library
 * itself always uses its own object, also when another loaded library
 * exports a symbol of the same name.
 */
extern MARLET_EXPORT struct wifi_socket_context sock_ctx;

#ifdef __cplusplus
}
#endif

#endif /* MARLET_H */
