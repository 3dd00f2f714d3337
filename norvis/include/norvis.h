/*
 * norvis: access-point statistics.
 *
 * A host hands the library a request for one level of the access point (the
 * whole AP, one radio, one VAP or one associated station).  The library
 * passes the request to the host's collector, which later runs the library's
 * service; the service discovers the radios, VAPs and stations that exist at
 * that moment, reads their counters from the Wi-Fi driver and delivers a tree
 * of statistics objects to the request's callback.
 *
 * Ownership: the tree belongs to the host from the callback on.  It stays
 * valid until the host calls norvis_destroy() with any object of it, which
 * frees the whole tree.  A NULL result owns nothing.
 *
 * Threads: the service keeps its driver context in process-wide variables,
 * so one service call runs at a time per process: a service that starts
 * while another runs (two collector workers, a request from a driver reply)
 * touches nothing, prints "norvis: Error - Another request is being
 * served." and delivers NULL.  A request made from the result callback runs
 * normally.
 * norvis_get_next(), norvis_print() and norvis_destroy() touch only the tree
 * they are given; one call at a time per tree.  Node reports share one static
 * MAC text, so two threads must not print node reports at the same time.
 *
 * Objects are laid out in field order at natural alignment (64-bit counters
 * on 8-byte boundaries); the host reads them directly.
 */
#ifndef NORVIS_H
#define NORVIS_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#ifndef NORVIS_EXPORT
#define NORVIS_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

struct wifi_socket_context;
struct wifi_cmd_desc;

/* Level codes: the level a request asks for, and the type of every object. */
enum {
	STATS_LEVEL_AP = 1,    /* aplevel_stats, the root */
	STATS_LEVEL_RADIO = 2, /* radiolevel_stats */
	STATS_LEVEL_VAP = 3,   /* vaplevel_stats */
	STATS_LEVEL_NODE = 4,  /* nodelevel_stats, one associated station */
};

/*
 * Common header: every statistics object begins with it.  Siblings keep the
 * order in which discovery found them.
 */
typedef struct stats_hdr {
	uint32_t type;            /* level code of the object */
	struct stats_hdr *child;  /* first child, or NULL */
	struct stats_hdr *parent; /* object above; NULL only for the AP */
	struct stats_hdr *next;   /* next sibling, or NULL */
	struct stats_hdr *prev;   /* previous sibling, or NULL */
	uint8_t gathered;         /* 1 on the one object a request returns */
} stats_hdr;

/*
 * The AP: totals over its radios.  Averages are taken over the radios that
 * report the value, as unsigned truncating divisions.  `total_per` is the mean
 * of the radios' `total_per` over all radios, truncating.
 */
typedef struct aplevel_stats {
	stats_hdr hdr;
	uint64_t tx_data_packets;
	uint64_t tx_data_bytes;
	uint64_t rx_data_packets;
	uint64_t rx_data_bytes;
	uint64_t tx_ucast_data_packets;
	uint64_t tx_mbcast_data_packets;
	uint8_t txrx_rate_available; /* some radio had an average rate */
	uint32_t avg_tx_rate;        /* kbps */
	uint32_t avg_rx_rate;        /* kbps */
	uint8_t res_util_enab;       /* every radio reported channel utilisation */
	uint16_t res_util;           /* 0-255 */
	uint64_t rx_phyerr;
	uint64_t rx_crcerr;
	uint64_t rx_micerr;
	uint64_t rx_decrypterr;
	uint64_t rx_pnerr;
	uint64_t rx_err;
	uint64_t tx_dropped;
	uint64_t tx_failures;
	uint8_t thrput_enab;    /* some radio reported throughput */
	uint32_t thrput;        /* kbps */
	uint8_t total_per;      /* percent */
	uint8_t prdic_per_enab; /* every radio reported the periodic PER */
	uint8_t prdic_per;      /* percent */
} aplevel_stats;

/* One radio.  The per-access-category arrays are best effort, background, video, voice. */
typedef struct radiolevel_stats {
	stats_hdr hdr;
	uint64_t tx_data_packets;
	uint64_t tx_data_bytes;
	uint64_t rx_data_packets;
	uint64_t rx_data_bytes;
	uint64_t tx_ucast_data_packets;
	uint64_t tx_mbcast_data_packets;
	uint64_t tx_data_packets_ac[4];
	uint64_t rx_data_packets_ac[4];
	uint64_t tx_beacon_frames;
	uint64_t tx_mgmt_frames;
	uint64_t rx_mgmt_frames;
	uint64_t rx_mgmt_frames_rssi_drop;
	uint32_t avg_tx_rate; /* kbps */
	uint32_t avg_rx_rate; /* kbps */
	uint8_t txrx_rate_available;
	uint8_t rx_rssi;
	uint8_t thrput_enab;
	uint8_t chan_util_enab;
	uint16_t chan_util; /* 0-255 */
	uint8_t total_per;  /* percent */
	uint8_t prdic_per_enab;
	uint64_t rx_phyerr;
	uint64_t rx_crcerr;
	uint64_t rx_micerr;
	uint64_t rx_decrypterr;
	uint64_t rx_pnerr;
	uint64_t rx_err;
	uint64_t tx_dropped;
	uint64_t tx_failures;
	uint64_t rx_ctl_frames;
	uint64_t tx_ctl_frames;
	uint64_t conn_refuse_radio_limit;
	uint64_t conn_refuse_vap_limit;
	uint64_t auth_attempts;
	uint64_t auth_success;
	uint64_t mlme_authorize_attempts;
	uint64_t mlme_authorize_success;
	uint32_t thrput;
	uint8_t prdic_per;
	uint8_t self_bss_util;
	uint8_t obss_util;
	uint8_t stats_format; /* statistics format the driver reported */
	char ifname[16];
	uint8_t macaddr[6];
	int32_t chan_nf; /* dBm */
	uint32_t tx_frame_cnt;
	uint32_t rx_frame_cnt;
	uint32_t rx_clear_cnt;
	uint32_t cycle_cnt;
	uint32_t phy_err_cnt;
	uint32_t chan_tx_pwr;
	uint8_t ema_enab;
	uint8_t ema_group_count;
	uint32_t profile_periodicity[9]; /* per EMA group; 0 = disabled */
	uint32_t active_vaps[9];
	uint32_t tx_vap_id[9]; /* 255 = disabled */
	uint32_t rnr_created_vaps;
	uint32_t rnr_active_vaps;
	uint32_t rnr_count;
	uint32_t soc_6ghz_status;
} radiolevel_stats;

/* One VAP. */
typedef struct vaplevel_stats {
	stats_hdr hdr;
	uint64_t tx_data_packets;
	uint64_t tx_data_bytes;
	uint64_t tx_data_payload_bytes;
	uint64_t tx_data_packets_ac[4];
	uint64_t rx_data_packets_ac[4];
	uint64_t rx_data_packets;
	uint64_t rx_data_bytes;
	uint64_t rx_data_payload_bytes;
	uint64_t tx_ucast_data_packets;
	uint64_t rx_ucast_data_packets;
	uint64_t tx_mbcast_data_packets;
	uint64_t rx_mbcast_data_packets;
	uint64_t tx_bcast_data_packets;
	uint64_t tx_bcast_data_bytes;
	uint64_t rx_bcast_data_packets;
	uint32_t avg_tx_rate; /* kbps, mean over the nodes */
	uint32_t avg_rx_rate; /* kbps, mean over the nodes */
	uint8_t chan_util_enab;
	uint8_t txrx_rate_available; /* at least one node was gathered */
	uint16_t chan_util;
	char ifname[16];
	uint8_t macaddr[6];
	uint64_t rx_micerr;
	uint64_t rx_decrypterr;
	uint64_t rx_pnerr;
	uint64_t rx_err;
	uint64_t tx_failures;
	uint64_t tx_dropped;
	uint64_t host_discard;
	uint64_t rx_dropped;
	uint64_t last_tx_rate_ucast;
	uint64_t last_tx_rate_mcast;
	uint64_t last_tx_rate_mcs_ucast;
	uint64_t last_tx_rate_mcs_mcast;
	uint64_t tx_offer_data_packets;
	uint64_t tx_offer_data_bytes;
	uint64_t tx_mgmt_failures;
	uint64_t last_per; /* mean over the nodes, a 16-bit value */
	uint32_t offchan_tx_mgmt;
	uint32_t offchan_tx_data;
	uint64_t beacons_swba;
	uint64_t retries;
	uint64_t tx_mgmt_packets;
	uint64_t rx_mgmt_packets;
	uint64_t excessive_retries_ac[4];
	uint32_t beacon_success;
	uint32_t beacon_failed;
	uint64_t conn_refuse_radio_limit;
	uint64_t conn_refuse_vap_limit;
	uint64_t auth_attempts;
	uint64_t auth_success;
	uint64_t mlme_authorize_attempts;
	uint64_t mlme_authorize_success;
	uint64_t tx_eapol_packets;
	uint64_t peer_delete_req;
	uint64_t peer_delete_resp;
	uint64_t peer_delete_all_req;
	uint64_t peer_delete_all_resp;
	uint64_t probe_req_drops;
	uint64_t oob_probe_reqs;
	uint64_t wildcard_probe_req_drops;
	uint32_t offchan_tx_failed;
	uint8_t ema_group_id;
	uint32_t profile_periodicity;
	uint32_t active_vaps;
	uint32_t tx_vap_id;
	int64_t fils_enable;
	uint64_t fils_frames_sent;
	uint64_t fils_frames_sent_fail;
	uint64_t unsolicited_prb_resp_success;
	uint64_t unsolicited_prb_resp_failed;
	uint64_t prb_resp_20tu_status;
	uint64_t prb_resp_20tu_interval;
	uint64_t non_tx_profile_rollback;
	uint64_t ie_overflow;
	uint64_t dpp_offchan_tx_queued;
	uint64_t dpp_offchan_tx_completed;
	uint16_t eapol_m1_count;
	uint16_t eapol_m2_count;
	uint16_t eapol_m3_count;
	uint16_t eapol_m4_count;
} vaplevel_stats;

/*
 * One associated station.  `sta_info` is the driver's 440-byte
 * station-information entry for the station, as the station list gave it;
 * read it byte-wise at the entry's offsets (length at 0, MAC address at 45,
 * supported rates at 52, rate index at 96, current transmit rate at 100,
 * association id at 106, HT capabilities at 200, current receive rate at
 * 204, PHY mode at 212, chain masks at 232 and 233, 256-QAM flag at 234,
 * channel width at 236, VHT capabilities at 240; host byte order).
 */
typedef struct nodelevel_stats {
	stats_hdr hdr;
	uint64_t tx_data_packets;
	uint64_t tx_data_bytes;
	uint64_t tx_success_data_packets;
	uint64_t tx_success_data_bytes;
	uint64_t tx_data_packets_ac[4];
	uint64_t rx_data_packets_ac[4];
	uint64_t rx_data_packets;
	uint64_t rx_data_bytes;
	uint64_t tx_bytes_last_sec;
	uint64_t tx_packets_last_sec;
	uint64_t rx_bytes_last_sec;
	uint64_t rx_packets_last_sec;
	uint64_t rx_ucast_data_packets;
	uint64_t rx_ucast_data_bytes;
	uint64_t rx_mcast_data_packets;
	uint64_t rx_mcast_data_bytes;
	uint64_t tx_success_ucast_data_packets;
	int32_t tx_ofdma[16]; /* per resource-unit size */
	int32_t tx_mcs[102];  /* per rate: 6 groups of 17 */
	int32_t rx_ofdma[16];
	int32_t rx_mcs[102];
	uint64_t tx_success_ucast_data_bytes;
	uint64_t tx_success_mcast_data_packets;
	uint64_t tx_success_mcast_data_bytes;
	uint64_t tx_success_bcast_data_packets;
	uint64_t tx_success_bcast_data_bytes;
	uint64_t last_per;
	uint32_t avg_tx_rate; /* kbps */
	uint32_t avg_rx_rate; /* kbps */
	uint64_t host_discard;
	uint64_t rx_micerr;
	uint64_t rx_decrypterr;
	uint64_t rx_pnerr;
	uint64_t rx_err;
	uint64_t tx_dropped;
	uint64_t packets_queued;
	uint64_t tx_failed;
	uint64_t last_tx_rate;
	uint64_t last_rx_rate;
	uint64_t last_mgmt_rx_rate;
	uint64_t rx_mpdu_count;
	uint64_t rx_ppdu_count;
	uint64_t rx_retry_count;
	uint64_t tx_mpdu_success_count;
	uint64_t tx_ppdu_count;
	uint64_t tx_mpdu_tried_count;
	uint8_t rx_rssi;
	uint8_t rx_avg_rssi;
	uint8_t ack_rssi;
	uint8_t rx_mgmt_rssi;
	uint8_t chan_width; /* 0: 20 MHz, 1: 40, 2: 80, 3 and 4: 160 */
	uint32_t ht_caps;
	uint32_t vht_caps;
	uint64_t tx_mgmt_packets;
	uint64_t rx_mgmt_packets;
	int32_t ack_rssi_chain[8]; /* per receive chain; -128: no value */
	int32_t noise_floor;
	uint32_t avg_ppdu_tx_rate; /* kbps */
	uint32_t avg_ppdu_rx_rate; /* kbps */
	uint8_t ppdu_rate_enab;
	uint32_t sta_info[110]; /* 440 bytes */
	uint8_t macaddr[6];
	uint64_t excessive_retries_ac[4];
	uint32_t msdu_tx_failed_retry;
	uint32_t msdu_tx_retry;
	uint32_t msdu_tx_multiple_retry;
	uint64_t twt_tx_packets;
	uint64_t twt_rx_packets;
	uint32_t twt_event_type;
	uint16_t twt_flow_id;
	uint8_t twt_flags; /* bit 0 broadcast, bit 1 trigger, bit 2 announcement */
	uint32_t twt_dialog_id;
	uint32_t twt_wake_duration; /* us */
	uint32_t twt_wake_interval; /* us */
	uint32_t twt_sp_offset;     /* us */
} nodelevel_stats;

/*
 * Request record.  The library copies it in norvis_get(); the host's record
 * is not used afterwards.
 */
typedef struct norvis_config {
	uint32_t level;         /* STATS_LEVEL_AP to STATS_LEVEL_NODE */
	uint8_t recursive;      /* ignored: the service always gathers the whole subtree */
	char ifname[16];        /* radio (level 2) or VAP (level 3) name */
	uint8_t sta_macaddr[6]; /* station MAC address (level 4) */
	/* Called with the result (NULL on failure) when result_cb_ex is NULL. */
	void (*result_cb)(stats_hdr *result);
	void *cb_ctx; /* handed back to result_cb_ex */
	/*
	 * Preferred callback: the result (NULL on failure), cb_ctx, and the
	 * library's copy of the request, which is freed when the callback
	 * returns.
	 */
	void (*result_cb_ex)(stats_hdr *result, void *cb_ctx, struct norvis_config *config);
} norvis_config;

/*
 * Layout on the 32-bit target (natural alignment, 32-bit pointers); 64-bit
 * hosts get the natural layout of the same fields.
 */
#if UINTPTR_MAX == 0xffffffffu
#if defined(__cplusplus)
#define NORVIS_LAYOUT_CHECK static_assert
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define NORVIS_LAYOUT_CHECK _Static_assert
#endif
#ifdef NORVIS_LAYOUT_CHECK
NORVIS_LAYOUT_CHECK(sizeof(stats_hdr) == 24, "header is 24 bytes");
NORVIS_LAYOUT_CHECK(offsetof(stats_hdr, gathered) == 20, "gathered at 20");
NORVIS_LAYOUT_CHECK(sizeof(norvis_config) == 40, "request record is 40 bytes");
NORVIS_LAYOUT_CHECK(offsetof(norvis_config, sta_macaddr) == 21, "station MAC at 21");
NORVIS_LAYOUT_CHECK(offsetof(norvis_config, result_cb) == 28, "result_cb at 28");
NORVIS_LAYOUT_CHECK(offsetof(norvis_config, result_cb_ex) == 36, "result_cb_ex at 36");
NORVIS_LAYOUT_CHECK(sizeof(aplevel_stats) == 168, "AP object is 168 bytes");
NORVIS_LAYOUT_CHECK(offsetof(aplevel_stats, res_util) == 86, "res_util at 86");
NORVIS_LAYOUT_CHECK(offsetof(aplevel_stats, prdic_per) == 162, "prdic_per at 162");
NORVIS_LAYOUT_CHECK(sizeof(radiolevel_stats) == 504, "radio object is 504 bytes");
NORVIS_LAYOUT_CHECK(offsetof(radiolevel_stats, chan_util) == 180, "chan_util at 180");
NORVIS_LAYOUT_CHECK(offsetof(radiolevel_stats, ifname) == 320, "radio ifname at 320");
NORVIS_LAYOUT_CHECK(offsetof(radiolevel_stats, chan_nf) == 344, "chan_nf at 344");
NORVIS_LAYOUT_CHECK(offsetof(radiolevel_stats, soc_6ghz_status) == 496, "soc_6ghz_status at 496");
NORVIS_LAYOUT_CHECK(sizeof(vaplevel_stats) == 672, "VAP object is 672 bytes");
NORVIS_LAYOUT_CHECK(offsetof(vaplevel_stats, ifname) == 204, "VAP ifname at 204");
NORVIS_LAYOUT_CHECK(offsetof(vaplevel_stats, rx_micerr) == 232, "VAP rx_micerr at 232");
NORVIS_LAYOUT_CHECK(offsetof(vaplevel_stats, fils_enable) == 576, "fils_enable at 576");
NORVIS_LAYOUT_CHECK(offsetof(vaplevel_stats, eapol_m4_count) == 670, "eapol_m4_count at 670");
NORVIS_LAYOUT_CHECK(sizeof(nodelevel_stats) == 1960, "node object is 1960 bytes");
NORVIS_LAYOUT_CHECK(offsetof(nodelevel_stats, tx_ofdma) == 208, "tx_ofdma at 208");
NORVIS_LAYOUT_CHECK(offsetof(nodelevel_stats, rx_mcs) == 744, "rx_mcs at 744");
NORVIS_LAYOUT_CHECK(offsetof(nodelevel_stats, sta_info) == 1424, "sta_info at 1424");
NORVIS_LAYOUT_CHECK(offsetof(nodelevel_stats, macaddr) == 1864, "node macaddr at 1864");
NORVIS_LAYOUT_CHECK(offsetof(nodelevel_stats, twt_sp_offset) == 1956, "twt_sp_offset at 1956");
#undef NORVIS_LAYOUT_CHECK
#endif
#endif

/*
 * Copies `config` and hands the copy to the host collector `collector`
 * (collector_insert()), which later runs the library's service once.
 * Returns -EINVAL (-22) for a NULL config or when neither callback is set,
 * -ENOMEM (-12) when the copy cannot be allocated, otherwise the result of
 * collector_insert() unchanged.  The copy belongs to the library from then on.
 */
NORVIS_EXPORT int norvis_get(void *collector, norvis_config *config);

/*
 * Next object after `obj` in pre-order (an object, then its children, then
 * its next sibling), never leaving the subtree of the returned result.
 * NULL at the end, or for a NULL `obj`.
 */
NORVIS_EXPORT stats_hdr *norvis_get_next(stats_hdr *obj);

/*
 * Writes the text report of `obj` to `stream`; a nonzero `recursive` adds
 * the reports of everything below it.  Objects of an unknown type print
 * nothing.
 */
NORVIS_EXPORT void norvis_print(FILE *stream, stats_hdr *obj, int recursive);

/* Frees the whole tree that `obj` belongs to, whichever object of it is given. */
NORVIS_EXPORT void norvis_destroy(stats_hdr *obj);

/* 1 if the Wi-Fi driver runs in cfg80211 mode (vendor commands), else 0. */
NORVIS_EXPORT int norvis_is_cfg80211_mode_enabled(void);

/*
 * Parses a get-parameter reply held by a driver command descriptor (reply
 * attributes in words 1 and 2) and stores attribute 1 as a 32-bit value in
 * the buffer of word 0; -EINVAL (-22) when the attribute is missing.
 */
NORVIS_EXPORT void cfg80211_parse_param(struct wifi_cmd_desc *desc);

/*
 * Attribute policy of a get-parameter reply (attribute 1: NLA_U32), for
 * nla_parse() with maximum attribute 1.  Declared when <netlink/attr.h> is
 * included first, so that this header needs no libnl of its own.
 */
#ifdef NETLINK_ATTR_H_
NORVIS_EXPORT extern struct nla_policy wlan_cfg80211_get_params_policy[2];
#endif

/*
 * Recomputes the average rates of a radio, of its VAPs and of their nodes
 * from the nodes' station-information entries alone (no driver request):
 * a radio's rates are the sums of its VAPs' rates, a VAP's the means of its
 * nodes' rates.  A radio or VAP without children is left as it is, except
 * that a radio without VAPs gets 0.  Must not run while the tree is being
 * printed or freed.
 */
NORVIS_EXPORT void radiolevel_accumulate_txrx_rate(radiolevel_stats *radio);
NORVIS_EXPORT void vaplevel_accumulate_txrx_rate(vaplevel_stats *vap);

/* PHY-mode names indexed by the PHY mode of a station-information entry; NULL-terminated. */
NORVIS_EXPORT extern const char *const ieee80211_phymode_str[45];

/* Set nonzero by the host to add the mesh block to every node report.  0 at load. */
NORVIS_EXPORT extern int display_mesh_stats;

/*
 * The library's socket context of the driver command channel, valid during a
 * service call.  The library's own uses always refer to its own object.
 */
NORVIS_EXPORT extern struct wifi_socket_context sock_ctx;

#ifdef __cplusplus
}
#endif

#endif /* NORVIS_H */
