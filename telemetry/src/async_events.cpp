/*
 * Per-station statistics that the driver pushes as vendor events: each
 * event becomes one advance station data object whose peer cache holds the
 * event's kind of statistics, handed to the host's callback and freed.
 */
#include <limits.h>
#include <stdlib.h>

#include <netlink/attr.h>

#include "marlet_internal.h"

namespace {

constexpr uint32_t kPeerStatsEvent = 178;

enum : int {
	EV_CACHE_TYPE = 1,
	EV_PEER_MAC = 2,
	EV_STATS = 3,
	EV_COOKIE = 4,
	EV_MAX = 4,
};

/* Shortest statistics buffer each kind is copied from. */
constexpr size_t kRxRateMin = 2920;
constexpr size_t kTxRateMin = 424;
constexpr size_t kLinkMin = 112;
constexpr size_t kAvgRateMin = 256;

void copy_punc_bw(const void *src, void *dst)
{
	if (!src || !dst || load_u8(dst, 0))
		return;
	auto *d = static_cast<uint8_t *>(dst);
	const auto *s = static_cast<const uint8_t *>(src);
	memcpy(d + offsetof(struct link_stats_record, punc_bw), s + 72, 20);
	d[offsetof(struct link_stats_record, punc_bw_100)] = s[92];
	d[offsetof(struct link_stats_record, punc_bw_101)] = s[93];
}

/* A link record from a link statistics buffer of at least kLinkMin bytes. */
void fill_link_record(struct link_stats_record *rec, const uint8_t *src, uint64_t cookie,
		      void (*punc)(const void *, void *))
{
	rec->cookie_upper = (cookie >> 32) != 0;
	rec->v8 = load_u64(src, 0);
	rec->v16 = load_u32(src, 8);
	rec->v24 = load_u32(src, 16);
	rec->v32 = load_u32(src, 24);
	rec->v36 = load_u32(src, 28);
	rec->v40 = load_u32(src, 32);
	for (size_t i = 0; i < 6; i++)
		rec->v48[i] = load_u32(src, 40 + 4 * i);
	rec->v72 = load_u16(src, 64);
	rec->v74 = load_u16(src, 66);
	punc(src, rec);
	rec->v104 = load_u32(src, 96);
	rec->v116 = src[108];
}

/* The attribute, when it carries at least `min` bytes. */
struct nlattr *at_least(struct nlattr *a, int min) { return a && nla_len(a) >= min ? a : nullptr; }

} // namespace

extern "C" void get_advance_sta_punc_bw_tx_link_stats(const void *src, void *dst)
{
	copy_punc_bw(src, dst);
}

extern "C" void get_advance_sta_punc_bw_rx_link_stats(const void *src, void *dst)
{
	copy_punc_bw(src, dst);
}

void parse_advance_sta_rdk(char *ifname, uint32_t event_id, uint8_t *data, size_t length)
{
	if (event_id != kPeerStatsEvent)
		return;
	struct marlet_request *req = async_request.load(std::memory_order_acquire);
	if (!req || !req->async_cb || !req->reply)
		return;

	struct nlattr *tb[EV_MAX + 1];
	if ((!data && length) || length > INT_MAX ||
	    nla_parse(tb, EV_MAX, reinterpret_cast<struct nlattr *>(data), static_cast<int>(length),
		      nullptr)) {
		MARLET_ERR("Invalid event!\n");
		return;
	}
	/* no policy: an attribute too short for its value counts as missing */
	struct nlattr *type_attr = at_least(tb[EV_CACHE_TYPE], 4);
	struct nlattr *mac_attr = at_least(tb[EV_PEER_MAC], 6);
	struct nlattr *cookie_attr = at_least(tb[EV_COOKIE], 8);
	if (!type_attr) {
		MARLET_ERR("Cache type in NULL!\n");
		return;
	}
	if (!mac_attr) {
		MARLET_ERR("Peer mac addr is null!\n");
		return;
	}
	if (!tb[EV_STATS] || !nla_data(tb[EV_STATS])) {
		MARLET_ERR("stats buffer is null!\n");
		return;
	}
	if (!cookie_attr) {
		MARLET_ERR("peer cookie attribute is null!\n");
		return;
	}
	uint32_t cache_type = load_u32(nla_data(type_attr), 0);
	uint64_t cookie = load_u64(nla_data(cookie_attr), 0);
	const auto *buf = static_cast<const uint8_t *>(nla_data(tb[EV_STATS]));
	size_t len = static_cast<size_t>(nla_len(tb[EV_STATS]));

	struct stats_obj *o = allocate_stats_obj();
	if (!o) {
		MARLET_ERR("Unable to allocate obj!\n");
		return;
	}
	scope_exit free_obj([o] { free(o); });
	o->level = req->level;
	o->stats_type = req->stats_type;
	o->obj = STATS_OBJ_STA;
	marlet_strlcpy(o->parent_ifname, ifname ? ifname : "", sizeof o->parent_ifname);
	memcpy(o->obj_id, nla_data(mac_attr), 6);

	auto *rec = static_cast<struct advance_sta_data_stats *>(
		calloc(1, sizeof(struct advance_sta_data_stats)));
	if (!rec) {
		MARLET_ERR("Unable to allocate memory!\n");
		return;
	}
	scope_exit free_rec([rec] { free(rec); });
	auto *cache =
		static_cast<struct peer_stats_cache *>(calloc(1, sizeof(struct peer_stats_cache)));
	if (!cache) {
		MARLET_ERR("Unable to allocate memory!\n");
		return;
	}
	rec->peer_cache = cache;
	o->stats = reinterpret_cast<void **>(rec);
	free_rec.release();
	free_obj.release();
	cache->cookie = cookie;
	cache->cache_type = PEER_CACHE_NONE;

	switch (cache_type) {
	case PEER_CACHE_RX_RATE:
		if (getenv("SKIP_RX_RATE_STATS"))
			break;
		if (len >= kRxRateMin)
			memcpy(cache->rx_rate, buf, sizeof cache->rx_rate);
		cache->cache_type = PEER_CACHE_RX_RATE;
		break;
	case PEER_CACHE_TX_RATE:
		if (getenv("SKIP_TX_RATE_STATS"))
			break;
		if (len >= kTxRateMin) {
			memcpy(cache->tx_rate, buf, sizeof cache->tx_rate);
			memcpy(cache->tx_rate_3240, buf + 356, sizeof cache->tx_rate_3240);
			memcpy(cache->tx_rate_3272, buf + 324, sizeof cache->tx_rate_3272);
			memcpy(cache->tx_rate_3304, buf + 392, sizeof cache->tx_rate_3304);
		}
		cache->cache_type = PEER_CACHE_TX_RATE;
		break;
	case PEER_CACHE_RX_LINK:
		if (len >= kLinkMin)
			fill_link_record(&cache->rx_link, buf, cookie,
					 get_advance_sta_punc_bw_rx_link_stats);
		cache->cache_type = PEER_CACHE_RX_LINK;
		break;
	case PEER_CACHE_TX_LINK:
		if (len >= kLinkMin)
			fill_link_record(&cache->tx_link, buf, cookie,
					 get_advance_sta_punc_bw_tx_link_stats);
		cache->cache_type = PEER_CACHE_TX_LINK;
		break;
	case PEER_CACHE_AVG_RATE:
		if (getenv("SKIP_AVG_RATE_STATS"))
			break;
		if (len >= kAvgRateMin) {
			for (size_t k = 0; k < 4; k++) {
				memcpy(cache->avg_rate_a[k], buf + 32 * k, 28);
				memcpy(cache->avg_rate_b[k], buf + 128 + 32 * k, 28);
			}
		}
		cache->cache_type = PEER_CACHE_AVG_RATE;
		break;
	default:
		MARLET_ERR("Invalid Peer stats cache type %u!\n", cache_type);
		break;
	}

	add_stats_obj(req->reply, o);
	req->async_cb(req, ifname);
	marlet_free_reply_buffer(req);
}
