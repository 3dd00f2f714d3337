/*
 * Internal declarations of marlet, shared by its sources.
 *
 * Clean-up style of this library: scope guards (scope_exit below), never
 * exit labels.  Everything internal lives in namespace marlet but the
 * process-wide state the library is known by (sock_ctx, copy_offset,
 * sta_list_vap, sta_list_last, async_started, async_request).
 */
#ifndef MARLET_INTERNAL_H
#define MARLET_INTERNAL_H

#include <assert.h>
#include <errno.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <netlink/attr.h> /* before marlet.h: declares g_policy */

#include "driver_abi.h"
#include "marlet.h"
#include "wifi_channel.h"

/*
 * Reports.  %s is the reporting function (the caller's own name, or the one
 * given to the *_AS forms), %d the source line.
 */
#define MARLET_ERR_AS(fn, fmt, ...) \
	fprintf(stderr, "marlet:E:%s(): %d:: " fmt, fn, __LINE__ __VA_OPT__(, ) __VA_ARGS__)
#define MARLET_WARN_AS(fn, fmt, ...) \
	fprintf(stdout, "marlet:W:%s(): %d:: " fmt, fn, __LINE__ __VA_OPT__(, ) __VA_ARGS__)
#define MARLET_ERR(fmt, ...) MARLET_ERR_AS(__func__, fmt __VA_OPT__(, ) __VA_ARGS__)
#define MARLET_WARN(fmt, ...) MARLET_WARN_AS(__func__, fmt __VA_OPT__(, ) __VA_ARGS__)

namespace marlet {

/* "Other failure": no hierarchy, no matching object. */
constexpr int OTHER_FAILURE = -1;

/* Runs a clean-up on every path out of a scope; release() keeps it from running. */
template <class F> class scope_exit {
public:
	explicit scope_exit(F f) : f_(f) {}
	~scope_exit()
	{
		if (armed_)
			f_();
	}
	void release() { armed_ = false; }
	scope_exit(const scope_exit &) = delete;
	scope_exit &operator=(const scope_exit &) = delete;

private:
	F f_;
	bool armed_ = true;
};

/*
 * Bounded copy: copies at most size - 1 bytes of `src` and a NUL into `dst`
 * (size > 0).  Returns strlen(src); a result >= size means it was cut.
 */
inline size_t bounded_copy(char *dst, const char *src, size_t size)
{
	size_t n = strlen(src);
	size_t k = n < size ? n : size - 1;
	memcpy(dst, src, k);
	dst[k] = '\0';
	return n;
}

/* Driver data, read and written at byte offsets in host byte order. */
template <class T> inline T load_host(const void *buf, size_t off)
{
	T v;
	memcpy(&v, static_cast<const uint8_t *>(buf) + off, sizeof v);
	return v;
}
template <class T> inline void store_host(void *buf, size_t off, T v)
{
	memcpy(static_cast<uint8_t *>(buf) + off, &v, sizeof v);
}
inline uint8_t load_u8(const void *buf, size_t off) { return load_host<uint8_t>(buf, off); }
inline uint16_t load_u16(const void *buf, size_t off) { return load_host<uint16_t>(buf, off); }
inline uint32_t load_u32(const void *buf, size_t off) { return load_host<uint32_t>(buf, off); }
inline uint64_t load_u64(const void *buf, size_t off) { return load_host<uint64_t>(buf, off); }
inline void store_u32(void *buf, size_t off, uint32_t v) { store_host(buf, off, v); }
inline void store_u64(void *buf, size_t off, uint64_t v) { store_host(buf, off, v); }

/*
 * A word shared between threads, read and written with the compiler's
 * atomic builtins (acquire loads, release stores).
 */
template <class T> class shared_word {
public:
	constexpr shared_word(T v = T{}) : v_(v) {}
	T load() const { return __atomic_load_n(&v_, __ATOMIC_ACQUIRE); }
	void store(T v) { __atomic_store_n(&v_, v, __ATOMIC_RELEASE); }
	T exchange(T v) { return __atomic_exchange_n(&v_, v, __ATOMIC_ACQ_REL); }
	/* Sets `desired` if the word holds `expected`; true when it did. */
	bool replace(T expected, T desired)
	{
		return __atomic_compare_exchange_n(&v_, &expected, desired, false, __ATOMIC_ACQ_REL,
						   __ATOMIC_ACQUIRE);
	}

private:
	T v_;
};

} /* namespace marlet */

/* ---- driver context (request.cpp) ----------------------------------- */

/*
 * The exported sock_ctx as the library's own code reaches it: a hidden
 * alias, so that the sock_ctx of another loaded library never takes its
 * place.
 */
extern "C" __attribute__((visibility("hidden"))) struct wifi_socket_context own_sock_ctx;

namespace marlet {

/*
 * Sets up a driver context for one use: the running synchronous request
 * (`async` 0) or the asynchronous mode (`async` non-zero, which also
 * registers parse_advance_sta_rdk as event handler).  The use takes
 * sock_ctx when it is free and the library's second context when the other
 * use holds sock_ctx, and keeps it until its release.  0, -EINVAL (no
 * cfg80211 radio), -EIO or -EBUSY (both contexts taken).
 */
[[nodiscard]] int marlet_init(int async);
/* Releases the context of the synchronous request, if it set one up. */
void marlet_deinit(void);
/* Releases the context of the asynchronous mode, if it set one up. */
void marlet_deinit_async(void);
/* Context of the running synchronous request (its command context, ioctl socket). */
struct wifi_socket_context *marlet_req_ctx(void);
/* Context of the asynchronous mode (sock_ctx unless a request held it at start). */
struct wifi_socket_context *marlet_async_ctx(void);

/* Validates a request; may clear its `recursive`.  1 valid, 0 invalid. */
[[nodiscard]] int is_valid_cmd(struct marlet_request *req);

/* ---- object hierarchy (hierarchy.cpp) ------------------------------- */

struct hier_object {
	uint8_t visited;     /* handled by the send walk */
	uint8_t is_mld_peer; /* station has an MLD address */
	uint8_t mld_matched; /* head search matched the MLD address */
	uint32_t type;       /* STATS_OBJ_* */
	char name[16];       /* interface on which commands for it are sent */
	uint8_t mld_mac[6];  /* stations */
	uint8_t mac[6];      /* stations: link address */
	struct hier_object *parent;
	struct hier_object *first_child;
	struct hier_object *next_sibling;
	uint8_t has_mld;     /* VAPs: affiliated to an MLD interface that is up */
	char mld_name[16];   /* VAPs: the MLD interface */
	uint8_t mld_claimed; /* VAPs: already returned by an MLD-name search */
};

#if UINTPTR_MAX == 0xffffffffu
static_assert(offsetof(hier_object, type) == 4, "type at 4");
static_assert(offsetof(hier_object, name) == 8, "name at 8");
static_assert(offsetof(hier_object, mld_mac) == 24, "mld_mac at 24");
static_assert(offsetof(hier_object, mac) == 30, "mac at 30");
static_assert(offsetof(hier_object, parent) == 36, "parent at 36");
static_assert(offsetof(hier_object, has_mld) == 48, "has_mld at 48");
static_assert(offsetof(hier_object, mld_name) == 49, "mld_name at 49");
static_assert(offsetof(hier_object, mld_claimed) == 65, "mld_claimed at 65");
static_assert(sizeof(hier_object) == 68, "hier_object is 68 bytes");
#endif

[[nodiscard]] struct hier_object *alloc_object(uint32_t type, const char *name);
[[nodiscard]] struct hier_object *build_object_list(struct marlet_request *req);
[[nodiscard]] struct hier_object *find_head_object(struct marlet_request *req,
						   struct hier_object *list, uint8_t *mld_flag);
void free_object_list(struct hier_object *list);
[[nodiscard]] int is_intf_up(const char *name, uint32_t cls);
[[nodiscard]] int get_intf_mac(const char *name, uint8_t *mac);
/* Appends `child` to `parent`'s children after `last` (null: the first child). */
void append_child(struct hier_object *parent, struct hier_object *child, struct hier_object *last);

/* ---- station listing (stations.cpp) --------------------------------- */

/*
 * Lists the VAP's stations (station-list mode STA_LIST_MODE_PRIMARY) below
 * it.  0, or -1 when the mode cannot be read or the list buffer allocated.
 */
[[nodiscard]] int build_child_sta_list(struct hier_object *vap);
/* Reply handler of the station-list command: attaches to sta_list_vap. */
void sta_list_handler(struct wifi_cmd_desc *desc);

/* ---- request construction (construct.cpp) -------------------------- */

[[nodiscard]] int send_request_per_object(struct marlet_request *req, struct hier_object *list);
[[nodiscard]] int send_nl_command(struct marlet_request *record, struct wifi_cmd_desc *desc,
				  const char *ifname);
[[nodiscard]] int prepare_request(struct nl_msg *msg, const struct marlet_request *record);
/* 1 when `req->feat_flags` overlaps the groups `req->obj` reports at its level and type. */
[[nodiscard]] int is_feat_valid_for_obj(const struct marlet_request *req);

/* ---- response parsing, aggregation, free (reply side) --------------- */

/*
 * Layout of a statistics record: per slot the group (nested statistics
 * attribute id; 0 for the peer cache, never filled from a reply) and the
 * sub-record size, and the order in which a reply's groups are copied
 * (slot indices).
 */
struct stats_slot {
	uint8_t group;
	uint16_t size;
};
struct stats_layout {
	const struct stats_slot *slots;
	uint8_t nslots;
	const uint8_t *copy_order;
};
/* The layout of (level, obj, stats_type), or NULL when there is none. */
[[nodiscard]] const struct stats_layout *find_stats_layout(uint32_t level, uint32_t obj,
							   uint32_t stats_type);
/*
 * Copies nested attribute `attr` (may be NULL) into the sub-record of
 * `slot`, `size` bytes, allocating it on first use, at copy_offset.
 */
void copy_stats_attr(struct nlattr *attr, void **slot, uint32_t size);

[[nodiscard]] struct stats_obj *allocate_stats_obj(void);
/* Reply callback of the statistics command (word 0: the send record). */
void stats_response_handler(struct wifi_cmd_desc *desc);
void add_stats_obj(struct marlet_reply_buffer *reply, struct stats_obj *obj);
/* Aggregation pass over a reply buffer after a successful recursive request. */
void aggregate_reply_stats(struct marlet_reply_buffer *reply);

/* States of the asynchronous mode (async_started). */
enum : uint8_t {
	ASYNC_STOPPED = 0,
	ASYNC_STARTING = 1, /* a start sets up the context and the event thread */
	ASYNC_STARTED = 2,
	ASYNC_STOPPING = 3, /* a stop releases them */
};

/* Event handler stored in the event-callback slot of the asynchronous context. */
void parse_advance_sta_rdk(char *ifname, uint32_t event_id, uint8_t *data, size_t length);

} /* namespace marlet */

/* ---- process-wide state ----------------------------------------------- */

/* The VAP sta_list_handler attaches stations to, and the station attached last. */
extern struct marlet::hier_object *sta_list_vap;
extern struct marlet::hier_object *sta_list_last;

/* Running offset of copy_stats_attr(), across groups and replies. */
extern uint32_t copy_offset;

/* Set by start after the event thread runs; read by the event handler. */
extern marlet::shared_word<struct marlet_request *> async_request;
/* State of the asynchronous mode (ASYNC_*), under the lock of async.cpp. */
extern uint8_t async_started;

#endif /* MARLET_INTERNAL_H */
