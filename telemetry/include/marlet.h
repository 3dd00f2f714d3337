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
 * Threads: one request at a time per process; the library takes no lock.
 * Errors are reported on standard error as lines beginning
 * "marlet:E:<function>(): <line>:: " and warnings on standard output as lines
 * beginning "marlet:W:<function>(): <line>:: ".
 *
 * Result codes: 0 success, -22 invalid argument or command, -12 out of
 * memory, -5 driver command or initialisation failed, -1 other failure (no
 * hierarchy, no matching object); results of the driver command channel are
 * passed on unchanged.
 */
#ifndef MARLET_H
#define MARLET_H

#include <stddef.h>
#include <stdint.h>

#include <netlink/attr.h>

#include "wifi_channel.h"

#ifdef __cplusplus
extern "C" {
#endif

#define MARLET_EXPORT __attribute__((visibility("default")))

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
	uint32_t level;          /* STATS_LVL_* */
	uint32_t obj;            /* STATS_OBJ_* */
	uint32_t stats_type;     /* STATS_TYPE_* */
	char parent_ifname[16];  /* parent interface as the driver names it; "" if none */
	uint8_t sta_extra;       /* stations: driver value (0 when absent) */
	/* Station: 6-byte MAC followed by zeros; others: interface name. */
	uint8_t obj_id[16];
	void **stats;            /* statistics record, or NULL */
	struct stats_obj *next;  /* next record of the reply buffer */
	struct stats_obj *parent; /* earlier record whose obj_id is parent_ifname, or NULL */
};

#if UINTPTR_MAX == 0xffffffffu && defined(__cplusplus)
static_assert(offsetof(struct marlet_request, recursive) == 12, "recursive at 12");
static_assert(offsetof(struct marlet_request, ifname) == 15, "ifname at 15");
static_assert(offsetof(struct marlet_request, feat_flags) == 32, "feat_flags at 32");
static_assert(offsetof(struct marlet_request, sta_mac) == 40, "sta_mac at 40");
static_assert(offsetof(struct marlet_request, reply) == 48, "reply at 48");
static_assert(offsetof(struct marlet_request, p_link_peer) == 52, "p_link_peer at 52");
static_assert(offsetof(struct marlet_request, async_cb) == 56, "async_cb at 56");
static_assert(sizeof(struct marlet_request) == 64, "request is 64 bytes");
static_assert(sizeof(struct marlet_reply_buffer) == 8, "reply buffer is two pointers");
static_assert(offsetof(struct stats_obj, parent_ifname) == 12, "parent_ifname at 12");
static_assert(offsetof(struct stats_obj, sta_extra) == 28, "sta_extra at 28");
static_assert(offsetof(struct stats_obj, obj_id) == 29, "obj_id at 29");
static_assert(offsetof(struct stats_obj, stats) == 48, "stats at 48");
static_assert(offsetof(struct stats_obj, next) == 52, "next at 52");
static_assert(offsetof(struct stats_obj, parent) == 56, "parent at 56");
static_assert(sizeof(struct stats_obj) == 60, "stats_obj is 60 bytes");
#endif

/* ==== statistics record layouts ======================================== */
/* (slot tables of the statistics records, peer_stats_cache, link_stats_record) */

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
 * added into their radios.  Returns 0; -22 for a NULL request or an invalid
 * command; -1 when no hierarchy can be built or no object matches; -22 or
 * -5 when the driver context cannot be set up; or the (negative) result of
 * a failed send.  Whatever the result, the records already appended stay in
 * the reply buffer; the caller reads them and frees them with
 * marlet_free_reply_buffer().  A station request comes back with
 * `recursive` cleared.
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

/* Netlink policy of the nested statistics attributes 0 to 25 (no constraints). */
extern MARLET_EXPORT struct nla_policy g_policy[26];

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
 * registration stays), -22 for NULL, or the negative code of the driver
 * context set-up or of the event thread start.  Synchronous requests made
 * while the mode runs use a driver context of their own.
 */
MARLET_EXPORT int32_t marlet_request_async_start(struct marlet_request *req);

/*
 * Stops the asynchronous mode (when started): releases the driver context,
 * waiting for a callback that is running, then empties `req->reply`.
 * Returns 0.  Without a start it only empties the reply buffer.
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
