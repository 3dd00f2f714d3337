/*
 * Internal declarations of norvis: process-wide driver context, discovery,
 * driver queries, gathering and reports.  Not installed.
 *
 * Clean-up style of the whole library: scope guards (norvis::scope_exit).
 * No function of the library uses a goto ladder.
 */
#ifndef NORVIS_INTERNAL_H
#define NORVIS_INTERNAL_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "driver_abi.h"
#include "norvis.h"
#include "wifi_channel.h"

/*
 * Assertion with the texts the library's messages give: the asserted text,
 * the source name "norvis", a fixed line and the function's name.  The C
 * library reports it as a failed assert() on standard error and aborts.
 */
#define NORVIS_ASSERT(cond, text, line, func)                  \
	do {                                                   \
		if (!(cond))                                   \
			norvis::assert_fail(text, line, func); \
	} while (0)

/* Printed for an interface name of 16 characters or more (function, line). */
#define NORVIS_IFNAME_ERR "norvis: Error - %s(): %d Error creating ifname \n"

/*
 * The library's own socket context (norvis_sock_ctx, hidden, defined outside
 * the namespace) is exported as `sock_ctx`, an alias of it: the library's
 * uses bind to its own object even when another loaded library exports a
 * `sock_ctx` too.
 */
extern "C" wifi_socket_context norvis_sock_ctx;

namespace norvis {

/*
 * The library's failure that has no errno code (a name that does not fit,
 * no matching object, a step that could not be completed).  Results at
 * every boundary are otherwise negative errno codes: -EINVAL, -ENOMEM, -EIO.
 */
inline constexpr int OTHER_FAILURE = -1;

/* The C library's failed-assertion report (__assert_fail) and abort(). */
[[noreturn]] void assert_fail(const char *text, unsigned line, const char *function);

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

/* Loads from driver records at byte offsets, host byte order, any alignment. */
template <class T> inline T load(const void *buf, size_t off)
{
	T v;
	memcpy(&v, static_cast<const uint8_t *>(buf) + off, sizeof v);
	return v;
}
inline uint8_t load_u8(const void *b, size_t off) { return load<uint8_t>(b, off); }
inline uint16_t load_u16(const void *b, size_t off) { return load<uint16_t>(b, off); }
inline int16_t load_s16(const void *b, size_t off) { return load<int16_t>(b, off); }
inline uint32_t load_u32(const void *b, size_t off) { return load<uint32_t>(b, off); }
inline int32_t load_s32(const void *b, size_t off) { return load<int32_t>(b, off); }
inline uint64_t load_u64(const void *b, size_t off) { return load<uint64_t>(b, off); }

template <class T> inline void store(void *buf, size_t off, T v)
{
	memcpy(static_cast<uint8_t *>(buf) + off, &v, sizeof v);
}

/*
 * Private interface request of the driver's private ioctls: 32 bytes on the
 * target (name, a word at 16 that is an address or a parameter, a 16-bit
 * size and flags).  The word at 16 is pointer-sized.
 */
struct priv_request_fields {
	char name[16];
	union {
		void *addr;
		int32_t value;
	} data;
	uint16_t size;
	uint16_t flags;
};
union priv_request {
	priv_request_fields f;
	uint8_t raw[32];
};

/* Indirect statistics request: 16 bytes on the target, the data of GENERIC_RADIO_INDIRECT / IOCTL_INDIRECT. */
struct stats_request {
	uint32_t size;
	void *addr;
	int32_t result;
	uint32_t zero;
};

#if UINTPTR_MAX == 0xffffffffu
static_assert(sizeof(priv_request) == 32, "private request is 32 bytes");
static_assert(offsetof(priv_request_fields, data) == 16, "address or parameter at 16");
static_assert(offsetof(priv_request_fields, size) == 20, "size at 20");
static_assert(offsetof(priv_request_fields, flags) == 22, "flags at 22");
static_assert(sizeof(stats_request) == 16, "statistics request is 16 bytes");
static_assert(offsetof(stats_request, result) == 8, "result at 8");
#endif
static_assert(sizeof(priv_request) == 32);

/*
 * Sums of average transmit and receive rates (64-bit) over the children that
 * have them, and their 16-bit count.
 */
struct rate_sum {
	uint64_t tx = 0;
	uint64_t rx = 0;
	uint16_t count = 0;

	template <class T> void add(const T *obj)
	{
		tx += obj->avg_tx_rate;
		rx += obj->avg_rx_rate;
		count++;
	}
	/* The means into `obj` (truncating, stored in 32 bits); nothing without a child. */
	template <class T> void store_mean(T *obj) const
	{
		if (!count)
			return;
		obj->avg_tx_rate = static_cast<uint32_t>(tx / count);
		obj->avg_rx_rate = static_cast<uint32_t>(rx / count);
	}
};

/* Frees `first` and every sibling after it. */
void free_siblings(stats_hdr *first);

/* ---- process-wide state (one service call at a time) ---- */

/* Vendor commands (1) or private ioctls (0) for every driver query of this run. */
extern int cfg80211_enabled;
/* VAP receiving nodes from a station-list reply; NULL outside that step. */
extern vaplevel_stats *enum_target_vap;

/* ---- result tree (request.cpp) ---- */

/* Appends `obj` at the end of `parent`'s child list and sets its parent. */
void stats_append_child(stats_hdr *parent, stats_hdr *obj);
/* Frees every radio, VAP and node below `ap`; `ap` itself stays. */
void stats_hierachy_deinit(aplevel_stats *ap);
/* The collector's service: runs one request (a norvis_config copy) and frees it. */
void norvis_get_service(void *config);
/* Level-1 aggregation over the AP's radios (gathers each radio). */
void aplevel_gather_stats(int sock, aplevel_stats *ap, int recursive);

/* ---- discovery (discovery.cpp) ---- */

struct ifname_vector {
	char **items;
	size_t capacity;
	size_t count;
};
[[nodiscard]] int ifname_vector_init(ifname_vector *vec, size_t n);
[[nodiscard]] int sys_ifnames_add(ifname_vector *vec, const char *name);
[[nodiscard]] int ifname_vector_grow(ifname_vector *vec);
void ifname_vector_destroy(ifname_vector *vec);

/* Radio interface name: "wifi" followed by one or more decimal digits. */
[[nodiscard]] bool is_radio_ifname(const char *name);
/* VAP interface: /sys/class/net/<name>/parent opens for reading. */
[[nodiscard]] bool is_vap_ifname_valid(const char *name);
/* The VAP belongs to the radio (MAC bytes 2-6, or 5 characters of its parent file). */
[[nodiscard]] bool is_vap_radiochild(const vaplevel_stats *vap, const radiolevel_stats *radio);

enum hierarchy_result {
	HIERARCHY_COMPLETE = 0,
	HIERARCHY_PARTIAL = 1,
	HIERARCHY_FAILED = OTHER_FAILURE, /* everything below the AP has been freed */
};
[[nodiscard]] hierarchy_result stats_hierachy_init(aplevel_stats *ap, int sock);

/* ---- station listing (stations.cpp) ---- */

/*
 * Station list of one VAP: appends its nodes.  0: listed; 1: the list ioctl
 * failed (partial tree); OTHER_FAILURE: total failure.  On a nonzero result
 * the caller frees the VAP and its nodes.
 */
[[nodiscard]] int nodestats_hierarchy_init(vaplevel_stats *vap, int sock);

/* Where the next node of a VAP goes: the VAP and its last node (NULL: none yet). */
struct node_tail {
	vaplevel_stats *vap;
	stats_hdr *last;
};

/*
 * Walks `len` bytes of station-information entries and appends one node
 * per entry after `to->last`, moving it on.  Stops at an entry length of 0
 * or past the end, and when fewer than STA_INFO_LEN bytes remain.  Returns
 * the number of nodes made, or OTHER_FAILURE when a node cannot be allocated.
 */
int station_list_walk(node_tail *to, const uint8_t *buf, size_t len);
/* The same for `vap`, after the last node it has. */
int station_list_walk(vaplevel_stats *vap, const uint8_t *buf, size_t len);

/* Sets enum_target_vap (NULL: the step is over) and the tail its replies append at. */
void set_enum_target(vaplevel_stats *vap);

/* Reply callback of the station-list commands (nodes go to enum_target_vap). */
void station_list_reply_handler(wifi_cmd_desc *desc);

/* ---- driver queries (driver.cpp) ---- */

/*
 * One statistics request into `data` (`len` bytes, vendor commands only).
 * Vendor commands: the result word the channel wrote, or -EIO (-5) when
 * the send fails.  ioctls: 0, OTHER_FAILURE (-1) for a name that does not
 * fit, -EIO (-5) when the ioctl fails.
 */
int send_driver_command(const char *ifname, void *data, size_t len, int generic_cmd,
			unsigned long ioctl_cmd);
/*
 * The integer parameter `param` of a VAP, or of a radio (sent with
 * RADIO_PARAM_BIT); -EIO (-5) when the query fails, OTHER_FAILURE (-1)
 * for a name that does not fit.  A parameter may itself be negative.
 */
[[nodiscard]] int get_vap_priv_int_param(const char *ifname, int param);
[[nodiscard]] int get_radio_priv_int_param(const char *ifname, int param);

/* ---- gathering (radio.cpp, vap.cpp, node.cpp) ---- */

int radiolevel_gather_stats(int sock, radiolevel_stats *radio, int recursive);
int vaplevel_gather_stats(int sock, vaplevel_stats *vap, int recursive);
int nodelevel_gather_stats(int sock, nodelevel_stats *node);

/* Current transmit rate of a station-information entry (kbps), with the supported-rate fallback. */
uint32_t sta_info_tx_rate(const nodelevel_stats *node);

/* ---- reports ---- */

/* AP section, then every radio's report when `recursive`.  Returns 0. */
int aplevel_display_stats(FILE *stream, aplevel_stats *ap, int recursive);
/* Radio report, then every VAP's report when `recursive`.  Returns 0. */
int radiolevel_display_stats(FILE *stream, radiolevel_stats *radio, int recursive);
/* VAP report, then every node's report when `recursive`.  Returns 0. */
int vaplevel_display_stats(FILE *stream, vaplevel_stats *vap, int recursive);
/* Node report (and the mesh block when display_mesh_stats is set).  Returns 0. */
int nodelevel_display_stats(FILE *stream, nodelevel_stats *node);
/* "%02x:..:%02x" of a MAC address in one static 18-byte buffer, overwritten by each call. */
char *macaddr_to_text(const uint8_t *mac);

} /* namespace norvis */

#endif /* NORVIS_INTERNAL_H */
