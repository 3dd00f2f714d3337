/*
 * Per-station statistics that the driver pushes as vendor events: each
 * event becomes one advance station data object whose peer cache holds the
 * event's kind of statistics, handed to the host's callback and freed.
 */
#include <limits.h>
#include <stdlib.h>

#include <netlink/attr.h>

#include "marlet_internal.h"

namespace marlet {
namespace {

void copy_punc_bw(const void *src, void *dst)
{
	if (!src || !dst || load_u8(dst, 0))
		return;
	auto *d = static_cast<uint8_t *>(dst);
	const auto *s = static_cast<const uint8_t *>(src);
	memcpy(d + offsetof(struct link_stats_record, punc_bw), s + LINK_EV_PUNC_BW,
	       sizeof(link_stats_record::punc_bw));
	d[offsetof(struct link_stats_record, punc_bw_100)] = s[LINK_EV_PUNC_BW_100];
	d[offsetof(struct link_stats_record, punc_bw_101)] = s[LINK_EV_PUNC_BW_101];
}

/* A link record from a link statistics buffer of at least LINK_MIN bytes. */
void fill_link_record(struct link_stats_record *rec, const uint8_t *src, uint64_t cookie,
		      void (*punc)(const void *, void *))
{
	rec->cookie_upper = (cookie >> 32) != 0;
	rec->v8 = load_u64(src, LINK_EV_V8);
	rec->v16 = load_u32(src, LINK_EV_V16);
	rec->v24 = load_u32(src, LINK_EV_V24);
	rec->v32 = load_u32(src, LINK_EV_V32);
	rec->v36 = load_u32(src, LINK_EV_V36);
	rec->v40 = load_u32(src, LINK_EV_V40);
	for (size_t i = 0; i < 6; i++)
		rec->v48[i] = load_u32(src, LINK_EV_V48 + 4 * i);
	rec->v72 = load_u16(src, LINK_EV_V72);
	rec->v74 = load_u16(src, LINK_EV_V74);
	punc(src, rec);
	rec->v104 = load_u32(src, LINK_EV_V104);
	rec->v116 = load_u8(src, LINK_EV_V116);
}

/* The attribute, when it carries at least `min` bytes. */
struct nlattr *at_least(struct nlattr *a, int min) { return a && nla_len(a) >= min ? a : nullptr; }

/* Reports of the steps below name the event handler. */
constexpr const char *HANDLER = "parse_advance_sta_rdk";

/* What one peer statistics event carries. */
struct peer_event {
	uint32_t cache_type;
	uint64_t cookie;
	const uint8_t *peer_mac; /* 6 bytes */
	const uint8_t *buf;      /* the statistics buffer */
	size_t len;
};

/* Parses an event and checks its attributes in order; false after the report of the first fault. */
bool parse_peer_event(const uint8_t *data, size_t length, struct peer_event *ev)
{
	struct nlattr *tb[EV_MAX + 1];
	if ((!data && length) || length > INT_MAX ||
	    nla_parse(tb, EV_MAX, reinterpret_cast<struct nlattr *>(const_cast<uint8_t *>(data)),
		      static_cast<int>(length), nullptr)) {
		MARLET_ERR_AS(HANDLER, "Invalid event!\n");
		return false;
	}
	/* no policy: an attribute too short for its value counts as missing */
	struct nlattr *type_attr = at_least(tb[EV_CACHE_TYPE], sizeof(uint32_t));
	struct nlattr *mac_attr = at_least(tb[EV_PEER_MAC], 6);
	struct nlattr *cookie_attr = at_least(tb[EV_COOKIE], sizeof(uint64_t));
	if (!type_attr) {
		MARLET_ERR_AS(HANDLER, "Cache type in NULL!\n");
		return false;
	}
	if (!mac_attr) {
		MARLET_ERR_AS(HANDLER, "Peer mac addr is null!\n");
		return false;
	}
	if (!tb[EV_STATS] || !nla_data(tb[EV_STATS])) {
		MARLET_ERR_AS(HANDLER, "stats buffer is null!\n");
		return false;
	}
	if (!cookie_attr) {
		MARLET_ERR_AS(HANDLER, "peer cookie attribute is null!\n");
		return false;
	}
	ev->cache_type = load_u32(nla_data(type_attr), 0);
	ev->cookie = load_u64(nla_data(cookie_attr), 0);
	ev->peer_mac = static_cast<const uint8_t *>(nla_data(mac_attr));
	ev->buf = static_cast<const uint8_t *>(nla_data(tb[EV_STATS]));
	ev->len = static_cast<size_t>(nla_len(tb[EV_STATS]));
	return true;
}

/*
 * The station object of an event, with an advance station data record whose
 * peer cache holds the cookie and no kind yet; null after its report.
 */
struct stats_obj *alloc_peer_object(const struct marlet_request *req, const char *ifname,
				    const struct peer_event &ev)
{
	struct stats_obj *o = allocate_stats_obj();
	if (!o) {
		MARLET_ERR_AS(HANDLER, "Unable to allocate obj!\n");
		return nullptr;
	}
	scope_exit free_obj([o] { free(o); });
	o->level = req->level;
	o->stats_type = req->stats_type;
	o->obj = STATS_OBJ_STA;
	(void)bounded_copy(o->parent_ifname, ifname ? ifname : "", sizeof o->parent_ifname);
	memcpy(o->obj_id, ev.peer_mac, 6);

	auto *rec = static_cast<struct advance_sta_data_stats *>(
		calloc(1, sizeof(struct advance_sta_data_stats)));
	if (!rec) {
		MARLET_ERR_AS(HANDLER, "Unable to allocate memory!\n");
		return nullptr;
	}
	scope_exit free_rec([rec] { free(rec); });
	auto *cache =
		static_cast<struct peer_stats_cache *>(calloc(1, sizeof(struct peer_stats_cache)));
	if (!cache) {
		MARLET_ERR_AS(HANDLER, "Unable to allocate memory!\n");
		return nullptr;
	}
	cache->cookie = ev.cookie;
	cache->cache_type = PEER_CACHE_NONE;
	rec->peer_cache = cache;
	o->stats = reinterpret_cast<void **>(rec);
	free_rec.release();
	free_obj.release();
	return o;
}

void copy_tx_rate(struct peer_stats_cache *cache, const uint8_t *buf)
{
	memcpy(cache->tx_rate, buf, sizeof cache->tx_rate);
	memcpy(cache->tx_rate_3240, buf + TX_RATE_EV_3240, sizeof cache->tx_rate_3240);
	memcpy(cache->tx_rate_3272, buf + TX_RATE_EV_3272, sizeof cache->tx_rate_3272);
	memcpy(cache->tx_rate_3304, buf + TX_RATE_EV_3304, sizeof cache->tx_rate_3304);
}

void copy_avg_rate(struct peer_stats_cache *cache, const uint8_t *buf)
{
	for (size_t k = 0; k < AVG_RATE_ENTRIES; k++) {
		memcpy(cache->avg_rate_a[k], buf + AVG_RATE_STRIDE * k, AVG_RATE_USED);
		memcpy(cache->avg_rate_b[k], buf + AVG_RATE_EV_B + AVG_RATE_STRIDE * k,
		       AVG_RATE_USED);
	}
}

/*
 * The event's kind of statistics into the peer cache.  A kind the host
 * skips (its environment variable set) or an unknown one leaves the kind
 * unset; a buffer too short for its kind records the kind without data.
 */
void fill_peer_cache(struct peer_stats_cache *cache, const struct peer_event &ev)
{
	switch (ev.cache_type) {
	case PEER_CACHE_RX_RATE:
		if (getenv("SKIP_RX_RATE_STATS"))
			return;
		if (ev.len >= RX_RATE_MIN)
			memcpy(cache->rx_rate, ev.buf, sizeof cache->rx_rate);
		break;
	case PEER_CACHE_TX_RATE:
		if (getenv("SKIP_TX_RATE_STATS"))
			return;
		if (ev.len >= TX_RATE_MIN)
			copy_tx_rate(cache, ev.buf);
		break;
	case PEER_CACHE_RX_LINK:
		if (ev.len >= LINK_MIN)
			fill_link_record(&cache->rx_link, ev.buf, ev.cookie,
					 get_advance_sta_punc_bw_rx_link_stats);
		break;
	case PEER_CACHE_TX_LINK:
		if (ev.len >= LINK_MIN)
			fill_link_record(&cache->tx_link, ev.buf, ev.cookie,
					 get_advance_sta_punc_bw_tx_link_stats);
		break;
	case PEER_CACHE_AVG_RATE:
		if (getenv("SKIP_AVG_RATE_STATS"))
			return;
		if (ev.len >= AVG_RATE_MIN)
			copy_avg_rate(cache, ev.buf);
		break;
	default:
		MARLET_ERR_AS(HANDLER, "Invalid Peer stats cache type %u!\n", ev.cache_type);
		return;
	}
	cache->cache_type = static_cast<int32_t>(ev.cache_type);
}

/* Hands one object to the host through the registered buffer, then frees it. */
void deliver(struct marlet_request *req, char *ifname, struct stats_obj *o)
{
	add_stats_obj(req->reply, o);
	req->async_cb(req, ifname);
	marlet_free_reply_buffer(req);
}

} /* namespace */

} /* namespace marlet */

using namespace marlet;

extern "C" void get_advance_sta_punc_bw_tx_link_stats(const void *src, void *dst)
{
	copy_punc_bw(src, dst);
}

extern "C" void get_advance_sta_punc_bw_rx_link_stats(const void *src, void *dst)
{
	copy_punc_bw(src, dst);
}

namespace marlet {

void parse_advance_sta_rdk(char *ifname, uint32_t event_id, uint8_t *data, size_t length)
{
	if (event_id != PEER_STATS_EVENT)
		return;
	struct marlet_request *req = async_request.load();
	if (!req || !req->async_cb || !req->reply)
		return;
	struct peer_event ev;
	if (!parse_peer_event(data, length, &ev))
		return;
	struct stats_obj *o = alloc_peer_object(req, ifname, ev);
	if (!o)
		return;
	fill_peer_cache(reinterpret_cast<struct advance_sta_data_stats *>(o->stats)->peer_cache,
			ev);
	deliver(req, ifname, o);
}

} /* namespace marlet */
