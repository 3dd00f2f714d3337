/*
 * Request interface and result tree: norvis_get and its service, the level
 * dispatch, AP aggregation, the walk, print dispatch and freeing.
 */
/* The C library's assertion report is wanted in every build, NDEBUG or not. */
#undef NDEBUG
#include <assert.h>
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include "collector.h"
#include "norvis_internal.h"

/* Process-wide driver context of the one service call at a time. */
extern "C" {
wifi_socket_context norvis_sock_ctx;
// A second exported name for the same storage: a write through either name is seen through the
// other.
NORVIS_EXPORT extern wifi_socket_context sock_ctx __attribute__((alias("norvis_sock_ctx")));
}

namespace norvis {

// Refreshed by serve_once for each request before the tree is built. The station listing chooses
// between the vendor command and the ioctl by it.
int cfg80211_enabled;

void assert_fail(const char *text, unsigned line, const char *function)
{
	/* The C library's own report, in its own form (it differs between C libraries), and abort(). */
	__assert_fail(text, "norvis", line, function);
}

// Links the object at the end of the parent's list. Its sibling and parent links are overwritten,
// so it must not be in another list; its own children are left alone.
void stats_append_child(stats_hdr *parent, stats_hdr *obj)
{
	obj->parent = parent;
	obj->next = nullptr;
	if (!parent->child) {
		obj->prev = nullptr;
		parent->child = obj;
		return;
	}
	stats_hdr *last = parent->child;
	while (last->next)
		last = last->next;
	last->next = obj;
	obj->prev = last;
}

// Frees the objects of one list but not what hangs below them, so it suits stations or lists whose
// children are already gone.
void free_siblings(stats_hdr *first)
{
	while (first) {
		// The link has to be read before the object that holds it is freed.
		stats_hdr *next = first->next;
		free(first);
		first = next;
	}
}

// Frees everything below the AP object from the bottom up: stations, then their VAP, then the
// radio. The AP object itself stays with the caller, who frees it separately.
void stats_hierachy_deinit(aplevel_stats *ap)
{
	NORVIS_ASSERT(ap != nullptr, "norvis != NULL", 1222, "stats_hierachy_deinit");
	stats_hdr *radio = ap->hdr.child;
	while (radio) {
		stats_hdr *vap = radio->child;
		while (vap) {
			stats_hdr *next_vap = vap->next;
			free_siblings(vap->child);
			free(vap);
			vap = next_vap;
		}
		stats_hdr *next_radio = radio->next;
		free(radio);
		radio = next_radio;
	}
	// Clearing the link keeps the AP object usable as an empty tree, and a second call then finds
	// nothing to free.
	ap->hdr.child = nullptr;
}

namespace {

// These are running sums, so the AP fields must start at zero; serve provides that by allocating
// the object with calloc.
void add_radio_totals(aplevel_stats *ap, const radiolevel_stats *radio)
{
	ap->tx_data_packets += radio->tx_data_packets;
	ap->tx_data_bytes += radio->tx_data_bytes;
	ap->rx_data_packets += radio->rx_data_packets;
	ap->rx_data_bytes += radio->rx_data_bytes;
	ap->tx_ucast_data_packets += radio->tx_ucast_data_packets;
	ap->tx_mbcast_data_packets += radio->tx_mbcast_data_packets;
	ap->rx_phyerr += radio->rx_phyerr;
	ap->rx_crcerr += radio->rx_crcerr;
	ap->rx_micerr += radio->rx_micerr;
	ap->rx_decrypterr += radio->rx_decrypterr;
	ap->rx_pnerr += radio->rx_pnerr;
	ap->rx_err += radio->rx_err;
	ap->tx_dropped += radio->tx_dropped;
	ap->tx_failures += radio->tx_failures;
}

} /* namespace */

void aplevel_gather_stats(int sock, aplevel_stats *ap, int recursive)
{
	rate_sum rates;
	uint32_t util_sum = 0;
	uint16_t util_count = 0;
	uint16_t per_sum = 0, per_count = 0;
	uint32_t total_per_sum = 0;
	uint32_t radios = 0;

	// Both flags start at 1 and are ANDed with each radio's flag, so one radio without the value
	// withdraws the AP average. For flags 1, 0, 1 only the first radio is summed and no average is
	// stored.
	ap->res_util_enab = 1;
	ap->prdic_per_enab = 1;
	for (stats_hdr *h = ap->hdr.child; h; h = h->next) {
		auto *radio = reinterpret_cast<radiolevel_stats *>(h);
		radiolevel_gather_stats(sock, radio, recursive);
		radios++;

		add_radio_totals(ap, radio);
		ap->res_util_enab &= radio->chan_util_enab;
		if (ap->res_util_enab) {
			util_sum += radio->chan_util;
			util_count++;
		}
		// Rates and throughput work the other way round from the flags above: one radio that has
		// them is enough, and radios without them are skipped.
		if (radio->txrx_rate_available) {
			ap->txrx_rate_available = 1;
			rates.add(radio);
		}
		if (radio->thrput_enab) {
			ap->thrput_enab = 1;
			ap->thrput += radio->thrput;
		}
		total_per_sum += radio->total_per;
		ap->prdic_per_enab &= radio->prdic_per_enab;
		if (ap->prdic_per_enab) {
			per_sum = static_cast<uint16_t>(per_sum + radio->prdic_per);
			per_count++;
		}
	}
	// Without radios there is nothing to average, and returning here also keeps the divisions
	// below from dividing by zero.
	if (!radios)
		return;
	if (ap->res_util_enab && util_count)
		ap->res_util = static_cast<uint16_t>(util_sum / util_count);
	if (ap->txrx_rate_available)
		rates.store_mean(ap);
	// This mean covers every radio, whatever its flags say, and is rounded down: 5 and 8 give 13 /
	// 2 = 6.
	ap->total_per = static_cast<uint8_t>(total_per_sum / radios);
	if (ap->prdic_per_enab && per_count)
		ap->prdic_per = static_cast<uint8_t>(per_sum / per_count);
}

namespace {

// Names match when they are equal up to the terminator or over the full 16 characters, so a name
// that fills the field needs no terminator.
stats_hdr *find_radio(aplevel_stats *ap, const char *ifname)
{
	for (stats_hdr *r = ap->hdr.child; r; r = r->next)
		if (!strncmp(reinterpret_cast<radiolevel_stats *>(r)->ifname, ifname, 16))
			return r;
	return nullptr;
}

// Searches the VAPs of all radios in list order and returns the first match.
stats_hdr *find_vap(aplevel_stats *ap, const char *ifname)
{
	for (stats_hdr *r = ap->hdr.child; r; r = r->next)
		for (stats_hdr *v = r->child; v; v = v->next)
			if (!strncmp(reinterpret_cast<vaplevel_stats *>(v)->ifname, ifname, 16))
				return v;
	return nullptr;
}

// Compares the six raw address bytes across the whole tree. A station listed under two VAPs is
// found under the earlier one.
stats_hdr *find_node(aplevel_stats *ap, const uint8_t *mac)
{
	for (stats_hdr *r = ap->hdr.child; r; r = r->next)
		for (stats_hdr *v = r->child; v; v = v->next)
			for (stats_hdr *n = v->child; n; n = n->next)
				if (!memcmp(reinterpret_cast<nodelevel_stats *>(n)->macaddr, mac,
					    6))
					return n;
	return nullptr;
}

/* Gathers what the request asks for; the returned object, or NULL (the tree is then freed). */
stats_hdr *dispatch(int sock, aplevel_stats *ap, const norvis_config *cfg)
{
	stats_hdr *obj = nullptr;
	int ret = 0;
	switch (cfg->level) {
	case STATS_LEVEL_AP:
		aplevel_gather_stats(sock, ap, cfg->recursive);
		// The mark tells norvis_get_next where the requested subtree ends.
		ap->hdr.gathered = 1;
		return &ap->hdr;
	case STATS_LEVEL_RADIO:
		obj = find_radio(ap, cfg->ifname);
		if (!obj)
			fprintf(stderr, "norvis: Error - Could not find specified radio.\n");
		else
			ret = radiolevel_gather_stats(
				sock, reinterpret_cast<radiolevel_stats *>(obj), cfg->recursive);
		break;
	case STATS_LEVEL_VAP:
		obj = find_vap(ap, cfg->ifname);
		if (!obj)
			fprintf(stderr, "norvis: Error - Could not find specified VAP.\n");
		else
			ret = vaplevel_gather_stats(sock, reinterpret_cast<vaplevel_stats *>(obj),
						    cfg->recursive);
		break;
	case STATS_LEVEL_NODE:
		obj = find_node(ap, cfg->sta_macaddr);
		if (!obj)
			fprintf(stderr, "norvis: Error - Could not find specified STA.\n");
		else
			ret = nodelevel_gather_stats(sock,
						     reinterpret_cast<nodelevel_stats *>(obj));
		break;
	default:
		fprintf(stderr, "norvis: Error - Unknown statistics level.\n");
		break;
	}
	// Success needs both a matching object and a zero result from its gathering. An unknown level
	// leaves the object null and so ends in the freeing below.
	if (obj && ret == 0) {
		obj->gathered = 1;
		return obj;
	}
	stats_hierachy_deinit(ap);
	free(ap);
	return nullptr;
}

/* Opens the driver context, builds and gathers the tree, closes the context. */
stats_hdr *serve(norvis_config *cfg)
{
	// Zeroed memory matters here, as the child list must start empty and the totals are built by
	// adding.
	auto *ap = static_cast<aplevel_stats *>(calloc(1, sizeof(aplevel_stats)));
	if (!ap) {
		printf("ERROR!! %s:%d ALLOC FAILURE\n", "norvis_get_service", 3773);
		return nullptr;
	}

	norvis_sock_ctx.mode = static_cast<uint8_t>(get_config_mode_type());
	init_socket_context(&norvis_sock_ctx, CMD_SOCK_ID, EVENT_SOCK_ID);
	/*
	 * With the mode flag set the slot holds the socket or -1 here.  A socket
	 * of a host that closed its standard input can be descriptor 0, and is
	 * closed too.
	 */
	scope_exit close_ctx([] {
		destroy_socket_context(&norvis_sock_ctx);
		if (norvis_sock_ctx.mode && norvis_sock_ctx.sock >= 0) {
			close(norvis_sock_ctx.sock);
			norvis_sock_ctx.sock = 0;
		}
	});

	// The cleanup above still runs on this path, but with the mode flag clear it closes no socket.
	if (!norvis_sock_ctx.mode) {
		printf("ERROR!! API mode only supported for cfg80211 mode");
		free(ap);
		return nullptr;
	}
	norvis_sock_ctx.sock = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
	if (norvis_sock_ctx.sock < 0) {
		printf("ERROR!! socket creation failed");
		free(ap);
		return nullptr;
	}

	ap->hdr.type = STATS_LEVEL_AP;
	ap->hdr.gathered = 0;
	if (stats_hierachy_init(ap, norvis_sock_ctx.sock) == HIERARCHY_FAILED) {
		free(ap);
		return nullptr;
	}
	// The call finishes before the cleanup runs, so the socket and the driver context stay open
	// for the whole gathering.
	return dispatch(norvis_sock_ctx.sock, ap, cfg);
}

/* Set while a service uses the process-wide driver context. */
bool serving;

/*
 * Serves one request into `*result`, or returns -EBUSY, touching nothing,
 * while another service runs.  The context is free again before the
 * result is delivered, so a host may start its next request from its
 * callback.
 */
[[nodiscard]] int serve_once(norvis_config *cfg, stats_hdr **result)
{
	// The exchange expects false and stores true in one step, so of two simultaneous callers only
	// one proceeds. Its acquire order pairs with the release store below, which makes the previous
	// service's writes to the shared context visible.
	bool idle = false;
	if (!__atomic_compare_exchange_n(&serving, &idle, true, false, __ATOMIC_ACQUIRE,
					 __ATOMIC_RELAXED))
		return -EBUSY;
	// Recursion is forced on, whatever the caller asked for.
	cfg->recursive = 1;
	cfg80211_enabled = norvis_is_cfg80211_mode_enabled();
	set_enum_target(nullptr);
	// Nothing from an earlier request may remain in the shared context, and this is done only
	// after the claim on it has succeeded.
	memset(&norvis_sock_ctx, 0, sizeof norvis_sock_ctx);
	*result = serve(cfg);
	__atomic_store_n(&serving, false, __ATOMIC_RELEASE);
	return 0;
}

} /* namespace */

// Owns the request and frees it on return, after the callback, so a callback must not keep the
// configuration pointer. The result tree is not freed here; it passes to the callback, and
// norvis_destroy releases it.
void norvis_get_service(void *request)
{
	auto *cfg = static_cast<norvis_config *>(request);
	if (!cfg) {
		printf("ERROR!! %s:%d  NULL config\n", "norvis_get_service", 3760);
		return;
	}
	scope_exit free_cfg([cfg] { free(cfg); });

	stats_hdr *result = nullptr;
	// A busy service leaves the result null, and the callback is still called with it, so the host
	// hears about every request that gets this far.
	if (serve_once(cfg, &result) == -EBUSY)
		fprintf(stderr, "norvis: Error - Another request is being served.\n");
	// When both callbacks are set, only the extended one is called.
	if (cfg->result_cb_ex)
		cfg->result_cb_ex(result, cfg->cb_ctx, cfg);
	else if (cfg->result_cb)
		cfg->result_cb(result);
}

} /* namespace norvis */

using namespace norvis;

// Checks the request and queues a private copy; the statistics arrive through the callback, not
// through the return value. The caller may reuse its configuration afterwards, but the context
// pointer inside is copied as a pointer and must stay valid until the callback.
NORVIS_EXPORT int norvis_get(void *collector, norvis_config *config)
{
	if (!config) {
		printf("ERROR!! %s:%d config NULL\n", "norvis_get", 3955);
		return -EINVAL;
	}
	if (!config->result_cb && !config->result_cb_ex) {
		printf("ERROR!! %s:%d callback NULL\n", "norvis_get", 3960);
		return -EINVAL;
	}
	auto *copy = static_cast<norvis_config *>(calloc(1, sizeof(norvis_config)));
	if (!copy) {
		printf("ERROR!! %s:%d FAILED TO ALLOCATE\n", "norvis_get", 3966);
		return -ENOMEM;
	}
	memcpy(copy, config, sizeof *copy);
	return collector_insert(collector, copy, norvis_get_service);
}

// Walks the requested subtree parent first, without any state outside the tree. For a VAP with two
// stations it goes from the VAP to the first station, then the second, then returns null.
NORVIS_EXPORT stats_hdr *norvis_get_next(stats_hdr *obj)
{
	if (!obj) {
		printf("ERROR!! %s:%d NULL Pointer\n", "norvis_get_next", 3852);
		return nullptr;
	}
	if (obj->child)
		return obj->child;
	for (;;) {
		// This test must come before the sibling test. After the last child the loop climbs to the
		// requested object, and without the stop it would move on to siblings that were never
		// gathered.
		if (obj->gathered)
			return nullptr;
		if (obj->next)
			return obj->next;
		obj = obj->parent;
		if (!obj)
			return nullptr;
	}
}

NORVIS_EXPORT void norvis_print(FILE *stream, stats_hdr *obj, int recursive)
{
	if (!obj) {
		printf("ERROR!! %s:%d OBJ is NULL\n", "norvis_print", 3897);
		return;
	}
	// The header's type selects the structure to cast to. A station has nothing below it, so the
	// recursion flag is not passed on, and an unknown type prints nothing.
	switch (obj->type) {
	case STATS_LEVEL_AP:
		aplevel_display_stats(stream, reinterpret_cast<aplevel_stats *>(obj), recursive);
		break;
	case STATS_LEVEL_RADIO:
		radiolevel_display_stats(stream, reinterpret_cast<radiolevel_stats *>(obj),
					 recursive);
		break;
	case STATS_LEVEL_VAP:
		vaplevel_display_stats(stream, reinterpret_cast<vaplevel_stats *>(obj), recursive);
		break;
	case STATS_LEVEL_NODE:
		nodelevel_display_stats(stream, reinterpret_cast<nodelevel_stats *>(obj));
		break;
	default:
		break;
	}
}

NORVIS_EXPORT void norvis_destroy(stats_hdr *obj)
{
	if (!obj) {
		printf("ERROR!! %s:%d NULL Pointer\n", "norvis_destroy", 3931);
		return;
	}
	// Any object of the tree may be passed in. The climb to the root means the whole tree is
	// freed, so every pointer into it is invalid afterwards.
	while (obj->parent)
		obj = obj->parent;
	stats_hierachy_deinit(reinterpret_cast<aplevel_stats *>(obj));
	free(obj);
}
