/*
 * norvis-stats: access-point statistics from the command line.
 *
 * A host of libnorvis through the reference collector: submits one request,
 * waits for the collector's worker to deliver the result tree, prints it
 * with the library's own report or as one JSON document, and frees it.
 */
#include <getopt.h>
#include <stddef.h>
#include <string.h>

#include <type_traits>

#include "collector_host.h"
#include "common.hpp"
#include "norvis.h"

namespace {

const char kProg[] = "norvis-stats";

void print_help()
{
	printf("Usage: %s [OPTION]...\n"
	       "Read access-point statistics from the Wi-Fi driver through libnorvis.\n"
	       "\n"
	       "  -l, --level LEVEL   ap (default), radio, vap or sta\n"
	       "  -i, --ifname NAME   the radio (level radio) or VAP (level vap)\n"
	       "  -m, --mac MAC       the station (level sta), aa:bb:cc:dd:ee:ff\n"
	       "  -r, --recursive     also print everything below the object\n"
	       "      --mesh          add the mesh block to station reports\n"
	       "  -j, --json          print one JSON document instead of the report\n"
	       "  -h, --help          print this help and exit\n"
	       "\n"
	       "Exit status: 0 on success, 1 when the library reports a failure,\n"
	       "2 for bad arguments.\n",
	       kProg);
}

/* ---- JSON field tables ---- */

struct Field {
	const char *name;
	size_t off;
	unsigned width; /* bytes per element */
	bool is_signed;
	unsigned count;  /* elements (1 for a scalar) */
	long flag;       /* offset of the byte flag that makes the value valid, or -1 */
	bool rssi_chain; /* -128 marks an element without a value */
};

template <typename M>
constexpr Field field_of(const char *name, size_t off, long flag = -1, bool rssi_chain = false)
{
	using E = std::remove_all_extents_t<M>;
	return {name, off, sizeof(E), std::is_signed_v<E>, sizeof(M) / sizeof(E), flag, rssi_chain};
}

#define F(T, f) field_of<decltype(T::f)>(#f, offsetof(T, f))
#define FF(T, f, flag) field_of<decltype(T::f)>(#f, offsetof(T, f), offsetof(T, flag))

const Field kApFields[] = {
	F(aplevel_stats, tx_data_packets),
	F(aplevel_stats, tx_data_bytes),
	F(aplevel_stats, rx_data_packets),
	F(aplevel_stats, rx_data_bytes),
	F(aplevel_stats, tx_ucast_data_packets),
	F(aplevel_stats, tx_mbcast_data_packets),
	FF(aplevel_stats, avg_tx_rate, txrx_rate_available),
	FF(aplevel_stats, avg_rx_rate, txrx_rate_available),
	FF(aplevel_stats, res_util, res_util_enab),
	F(aplevel_stats, rx_phyerr),
	F(aplevel_stats, rx_crcerr),
	F(aplevel_stats, rx_micerr),
	F(aplevel_stats, rx_decrypterr),
	F(aplevel_stats, rx_pnerr),
	F(aplevel_stats, rx_err),
	F(aplevel_stats, tx_dropped),
	F(aplevel_stats, tx_failures),
	FF(aplevel_stats, thrput, thrput_enab),
	F(aplevel_stats, total_per),
	FF(aplevel_stats, prdic_per, prdic_per_enab),
};

const Field kRadioFields[] = {
	F(radiolevel_stats, tx_data_packets),
	F(radiolevel_stats, tx_data_bytes),
	F(radiolevel_stats, rx_data_packets),
	F(radiolevel_stats, rx_data_bytes),
	F(radiolevel_stats, tx_ucast_data_packets),
	F(radiolevel_stats, tx_mbcast_data_packets),
	F(radiolevel_stats, tx_data_packets_ac),
	F(radiolevel_stats, rx_data_packets_ac),
	F(radiolevel_stats, tx_beacon_frames),
	F(radiolevel_stats, tx_mgmt_frames),
	F(radiolevel_stats, rx_mgmt_frames),
	F(radiolevel_stats, rx_mgmt_frames_rssi_drop),
	FF(radiolevel_stats, avg_tx_rate, txrx_rate_available),
	FF(radiolevel_stats, avg_rx_rate, txrx_rate_available),
	F(radiolevel_stats, rx_rssi),
	FF(radiolevel_stats, chan_util, chan_util_enab),
	F(radiolevel_stats, total_per),
	F(radiolevel_stats, rx_phyerr),
	F(radiolevel_stats, rx_crcerr),
	F(radiolevel_stats, rx_micerr),
	F(radiolevel_stats, rx_decrypterr),
	F(radiolevel_stats, rx_pnerr),
	F(radiolevel_stats, rx_err),
	F(radiolevel_stats, tx_dropped),
	F(radiolevel_stats, tx_failures),
	F(radiolevel_stats, rx_ctl_frames),
	F(radiolevel_stats, tx_ctl_frames),
	F(radiolevel_stats, conn_refuse_radio_limit),
	F(radiolevel_stats, conn_refuse_vap_limit),
	F(radiolevel_stats, auth_attempts),
	F(radiolevel_stats, auth_success),
	F(radiolevel_stats, mlme_authorize_attempts),
	F(radiolevel_stats, mlme_authorize_success),
	FF(radiolevel_stats, thrput, thrput_enab),
	FF(radiolevel_stats, prdic_per, prdic_per_enab),
	F(radiolevel_stats, self_bss_util),
	F(radiolevel_stats, obss_util),
	F(radiolevel_stats, stats_format),
	F(radiolevel_stats, chan_nf),
	F(radiolevel_stats, tx_frame_cnt),
	F(radiolevel_stats, rx_frame_cnt),
	F(radiolevel_stats, rx_clear_cnt),
	F(radiolevel_stats, cycle_cnt),
	F(radiolevel_stats, phy_err_cnt),
	F(radiolevel_stats, chan_tx_pwr),
	/* Per EMA group; only valid with EMA.  The report prints the
     * active-VAP count of group 0 either way, so it is always kept. */
	FF(radiolevel_stats, ema_group_count, ema_enab),
	FF(radiolevel_stats, profile_periodicity, ema_enab),
	F(radiolevel_stats, active_vaps),
	FF(radiolevel_stats, tx_vap_id, ema_enab),
	F(radiolevel_stats, rnr_created_vaps),
	F(radiolevel_stats, rnr_active_vaps),
	F(radiolevel_stats, rnr_count),
	F(radiolevel_stats, soc_6ghz_status),
};

const Field kVapFields[] = {
	F(vaplevel_stats, tx_data_packets),
	F(vaplevel_stats, tx_data_bytes),
	F(vaplevel_stats, tx_data_payload_bytes),
	F(vaplevel_stats, tx_data_packets_ac),
	F(vaplevel_stats, rx_data_packets_ac),
	F(vaplevel_stats, rx_data_packets),
	F(vaplevel_stats, rx_data_bytes),
	F(vaplevel_stats, rx_data_payload_bytes),
	F(vaplevel_stats, tx_ucast_data_packets),
	F(vaplevel_stats, rx_ucast_data_packets),
	F(vaplevel_stats, tx_mbcast_data_packets),
	F(vaplevel_stats, rx_mbcast_data_packets),
	F(vaplevel_stats, tx_bcast_data_packets),
	F(vaplevel_stats, tx_bcast_data_bytes),
	F(vaplevel_stats, rx_bcast_data_packets),
	FF(vaplevel_stats, avg_tx_rate, txrx_rate_available),
	FF(vaplevel_stats, avg_rx_rate, txrx_rate_available),
	FF(vaplevel_stats, chan_util, chan_util_enab),
	F(vaplevel_stats, rx_micerr),
	F(vaplevel_stats, rx_decrypterr),
	F(vaplevel_stats, rx_pnerr),
	F(vaplevel_stats, rx_err),
	F(vaplevel_stats, tx_failures),
	F(vaplevel_stats, tx_dropped),
	F(vaplevel_stats, host_discard),
	F(vaplevel_stats, rx_dropped),
	F(vaplevel_stats, last_tx_rate_ucast),
	F(vaplevel_stats, last_tx_rate_mcast),
	F(vaplevel_stats, last_tx_rate_mcs_ucast),
	F(vaplevel_stats, last_tx_rate_mcs_mcast),
	F(vaplevel_stats, tx_offer_data_packets),
	F(vaplevel_stats, tx_offer_data_bytes),
	F(vaplevel_stats, tx_mgmt_failures),
	F(vaplevel_stats, last_per),
	F(vaplevel_stats, offchan_tx_mgmt),
	F(vaplevel_stats, offchan_tx_data),
	F(vaplevel_stats, beacons_swba),
	F(vaplevel_stats, retries),
	F(vaplevel_stats, tx_mgmt_packets),
	F(vaplevel_stats, rx_mgmt_packets),
	F(vaplevel_stats, excessive_retries_ac),
	F(vaplevel_stats, beacon_success),
	F(vaplevel_stats, beacon_failed),
	F(vaplevel_stats, conn_refuse_radio_limit),
	F(vaplevel_stats, conn_refuse_vap_limit),
	F(vaplevel_stats, auth_attempts),
	F(vaplevel_stats, auth_success),
	F(vaplevel_stats, mlme_authorize_attempts),
	F(vaplevel_stats, mlme_authorize_success),
	F(vaplevel_stats, tx_eapol_packets),
	F(vaplevel_stats, peer_delete_req),
	F(vaplevel_stats, peer_delete_resp),
	F(vaplevel_stats, peer_delete_all_req),
	F(vaplevel_stats, peer_delete_all_resp),
	F(vaplevel_stats, probe_req_drops),
	F(vaplevel_stats, oob_probe_reqs),
	F(vaplevel_stats, wildcard_probe_req_drops),
	F(vaplevel_stats, offchan_tx_failed),
	F(vaplevel_stats, ema_group_id),
	F(vaplevel_stats, profile_periodicity),
	F(vaplevel_stats, active_vaps),
	F(vaplevel_stats, tx_vap_id),
	F(vaplevel_stats, fils_enable),
	F(vaplevel_stats, fils_frames_sent),
	F(vaplevel_stats, fils_frames_sent_fail),
	F(vaplevel_stats, unsolicited_prb_resp_success),
	F(vaplevel_stats, unsolicited_prb_resp_failed),
	F(vaplevel_stats, prb_resp_20tu_status),
	F(vaplevel_stats, prb_resp_20tu_interval),
	F(vaplevel_stats, non_tx_profile_rollback),
	F(vaplevel_stats, ie_overflow),
	F(vaplevel_stats, dpp_offchan_tx_queued),
	F(vaplevel_stats, dpp_offchan_tx_completed),
	F(vaplevel_stats, eapol_m1_count),
	F(vaplevel_stats, eapol_m2_count),
	F(vaplevel_stats, eapol_m3_count),
	F(vaplevel_stats, eapol_m4_count),
};

const Field kNodeFields[] = {
	F(nodelevel_stats, tx_data_packets),
	F(nodelevel_stats, tx_data_bytes),
	F(nodelevel_stats, tx_success_data_packets),
	F(nodelevel_stats, tx_success_data_bytes),
	F(nodelevel_stats, tx_data_packets_ac),
	F(nodelevel_stats, rx_data_packets_ac),
	F(nodelevel_stats, rx_data_packets),
	F(nodelevel_stats, rx_data_bytes),
	F(nodelevel_stats, tx_bytes_last_sec),
	F(nodelevel_stats, tx_packets_last_sec),
	F(nodelevel_stats, rx_bytes_last_sec),
	F(nodelevel_stats, rx_packets_last_sec),
	F(nodelevel_stats, rx_ucast_data_packets),
	F(nodelevel_stats, rx_ucast_data_bytes),
	F(nodelevel_stats, rx_mcast_data_packets),
	F(nodelevel_stats, rx_mcast_data_bytes),
	F(nodelevel_stats, tx_success_ucast_data_packets),
	F(nodelevel_stats, tx_ofdma),
	F(nodelevel_stats, tx_mcs),
	F(nodelevel_stats, rx_ofdma),
	F(nodelevel_stats, rx_mcs),
	F(nodelevel_stats, tx_success_ucast_data_bytes),
	F(nodelevel_stats, tx_success_mcast_data_packets),
	F(nodelevel_stats, tx_success_mcast_data_bytes),
	F(nodelevel_stats, tx_success_bcast_data_packets),
	F(nodelevel_stats, tx_success_bcast_data_bytes),
	F(nodelevel_stats, last_per),
	F(nodelevel_stats, avg_tx_rate),
	F(nodelevel_stats, avg_rx_rate),
	F(nodelevel_stats, host_discard),
	F(nodelevel_stats, rx_micerr),
	F(nodelevel_stats, rx_decrypterr),
	F(nodelevel_stats, rx_pnerr),
	F(nodelevel_stats, rx_err),
	F(nodelevel_stats, tx_dropped),
	F(nodelevel_stats, packets_queued),
	F(nodelevel_stats, tx_failed),
	F(nodelevel_stats, last_tx_rate),
	F(nodelevel_stats, last_rx_rate),
	F(nodelevel_stats, last_mgmt_rx_rate),
	F(nodelevel_stats, rx_mpdu_count),
	F(nodelevel_stats, rx_ppdu_count),
	F(nodelevel_stats, rx_retry_count),
	F(nodelevel_stats, tx_mpdu_success_count),
	F(nodelevel_stats, tx_ppdu_count),
	F(nodelevel_stats, tx_mpdu_tried_count),
	F(nodelevel_stats, rx_rssi),
	F(nodelevel_stats, rx_avg_rssi),
	F(nodelevel_stats, ack_rssi),
	F(nodelevel_stats, rx_mgmt_rssi),
	F(nodelevel_stats, chan_width),
	F(nodelevel_stats, ht_caps),
	F(nodelevel_stats, vht_caps),
	F(nodelevel_stats, tx_mgmt_packets),
	F(nodelevel_stats, rx_mgmt_packets),
	field_of<decltype(nodelevel_stats::ack_rssi_chain)>(
		"ack_rssi_chain", offsetof(nodelevel_stats, ack_rssi_chain), -1, true),
	F(nodelevel_stats, noise_floor),
	FF(nodelevel_stats, avg_ppdu_tx_rate, ppdu_rate_enab),
	FF(nodelevel_stats, avg_ppdu_rx_rate, ppdu_rate_enab),
	F(nodelevel_stats, excessive_retries_ac),
	F(nodelevel_stats, msdu_tx_failed_retry),
	F(nodelevel_stats, msdu_tx_retry),
	F(nodelevel_stats, msdu_tx_multiple_retry),
	F(nodelevel_stats, twt_tx_packets),
	F(nodelevel_stats, twt_rx_packets),
	F(nodelevel_stats, twt_event_type),
	F(nodelevel_stats, twt_flow_id),
	F(nodelevel_stats, twt_flags),
	F(nodelevel_stats, twt_dialog_id),
	F(nodelevel_stats, twt_wake_duration),
	F(nodelevel_stats, twt_wake_interval),
	F(nodelevel_stats, twt_sp_offset),
};

#undef F
#undef FF

template <size_t N> constexpr std::pair<const Field *, size_t> table(const Field (&t)[N])
{
	return {t, N};
}

// A field of `width` bytes at p, read as the signed or unsigned type of that width.
template <typename I8, typename I16, typename I32, typename I64, typename Out>
Out load_width(const uint8_t *p, int width)
{
	auto load = [p]<typename T>(T x) {
		memcpy(&x, p, sizeof x);
		return static_cast<Out>(x);
	};
	switch (width) {
	case 1:
		return load(I8{});
	case 2:
		return load(I16{});
	case 4:
		return load(I32{});
	default:
		return load(I64{});
	}
}

void put_element(tools::Json &j, const uint8_t *p, const Field &f)
{
	if (f.is_signed) {
		long long v = load_width<int8_t, int16_t, int32_t, int64_t, long long>(p, f.width);
		if (f.rssi_chain && v == -128)
			j.null();
		else
			j.value(v);
		return;
	}
	j.value(load_width<uint8_t, uint16_t, uint32_t, uint64_t, unsigned long long>(p, f.width));
}

void put_fields(tools::Json &j, const void *obj, std::pair<const Field *, size_t> t)
{
	const uint8_t *base = static_cast<const uint8_t *>(obj);
	for (size_t i = 0; i < t.second; ++i) {
		const Field &f = t.first[i];
		j.key(f.name);
		if (f.flag >= 0 && base[f.flag] == 0) {
			j.null();
			continue;
		}
		if (f.count == 1) {
			put_element(j, base + f.off, f);
			continue;
		}
		j.begin_array();
		for (unsigned k = 0; k < f.count; ++k)
			put_element(j, base + f.off + k * f.width, f);
		j.end_array();
	}
}

/* The station-information entry, at the offsets the driver lays it out. */
void put_sta_info(tools::Json &j, const nodelevel_stats *n)
{
	const uint8_t *e = reinterpret_cast<const uint8_t *>(n->sta_info);
	auto u8 = [&](size_t off) { return static_cast<unsigned>(e[off]); };
	auto u16 = [&](size_t off) {
		uint16_t v;
		memcpy(&v, e + off, 2);
		return v;
	};
	auto u32 = [&](size_t off) {
		uint32_t v;
		memcpy(&v, e + off, 4);
		return v;
	};
	unsigned mode = u16(212);
	j.key("sta_info").begin_object();
	j.field("length", u16(0));
	j.field("assoc_id", u16(106));
	j.field("rate_index", u8(96));
	j.field("cur_tx_rate", u32(100));
	j.field("cur_rx_rate", u32(204));
	j.field("phymode", mode);
	if (mode < 45 && ieee80211_phymode_str[mode])
		j.field("phymode_name", ieee80211_phymode_str[mode]);
	else
		j.field_null("phymode_name");
	j.field("chain_mask", u8(233));
	j.field("vht_256qam", u8(234) != 0);
	j.field("chan_width", u8(236));
	j.field("ht_caps", u16(200));
	j.field("vht_caps", u32(240));
	j.end_object();
}

const char *level_name(uint32_t type)
{
	switch (type) {
	case STATS_LEVEL_AP:
		return "ap";
	case STATS_LEVEL_RADIO:
		return "radio";
	case STATS_LEVEL_VAP:
		return "vap";
	case STATS_LEVEL_NODE:
		return "sta";
	default:
		return "unknown";
	}
}

void put_object(tools::Json &j, stats_hdr *h, bool recursive)
{
	j.begin_object();
	j.field("type", level_name(h->type));
	switch (h->type) {
	case STATS_LEVEL_AP:
		put_fields(j, h, table(kApFields));
		break;
	case STATS_LEVEL_RADIO: {
		auto *r = reinterpret_cast<radiolevel_stats *>(h);
		j.field("ifname",
			std::string_view(r->ifname, strnlen(r->ifname, sizeof(r->ifname))));
		j.field("macaddr", tools::format_mac(r->macaddr));
		put_fields(j, h, table(kRadioFields));
		break;
	}
	case STATS_LEVEL_VAP: {
		auto *v = reinterpret_cast<vaplevel_stats *>(h);
		j.field("ifname",
			std::string_view(v->ifname, strnlen(v->ifname, sizeof(v->ifname))));
		j.field("macaddr", tools::format_mac(v->macaddr));
		put_fields(j, h, table(kVapFields));
		break;
	}
	case STATS_LEVEL_NODE: {
		auto *n = reinterpret_cast<nodelevel_stats *>(h);
		j.field("macaddr", tools::format_mac(n->macaddr));
		put_sta_info(j, n);
		put_fields(j, h, table(kNodeFields));
		break;
	}
	default:
		break;
	}
	if (recursive && h->type != STATS_LEVEL_NODE) {
		j.key("children").begin_array();
		for (stats_hdr *c = h->child; c; c = c->next)
			put_object(j, c, true);
		j.end_array();
	}
	j.end_object();
}

struct Outcome {
	bool delivered = false;
	stats_hdr *result = nullptr;
};

void on_result(stats_hdr *result, void *ctx, norvis_config *)
{
	auto *o = static_cast<Outcome *>(ctx);
	o->result = result;
	o->delivered = true;
}

} // namespace

int main(int argc, char **argv)
{
	static const option longopts[] = {
		{"level", required_argument, nullptr, 'l'},
		{"ifname", required_argument, nullptr, 'i'},
		{"mac", required_argument, nullptr, 'm'},
		{"recursive", no_argument, nullptr, 'r'},
		{"mesh", no_argument, nullptr, 'M'},
		{"json", no_argument, nullptr, 'j'},
		{"help", no_argument, nullptr, 'h'},
		{nullptr, 0, nullptr, 0},
	};
	norvis_config cfg;
	memset(&cfg, 0, sizeof(cfg));
	int level = STATS_LEVEL_AP;
	const char *ifname = nullptr;
	const char *mac = nullptr;
	bool recursive = false, json = false, mesh = false;

	opterr = 0;
	for (int c; (c = getopt_long(argc, argv, ":l:i:m:rjh", longopts, nullptr)) != -1;) {
		switch (c) {
		case 'l': {
			int k = tools::pick(optarg, {"ap", "radio", "vap", "sta"});
			if (k < 0)
				return tools::usage_error(
					kProg, "unknown level '%s' (ap, radio, vap, sta)", optarg);
			level = STATS_LEVEL_AP + k;
			break;
		}
		case 'i':
			ifname = optarg;
			break;
		case 'm':
			mac = optarg;
			break;
		case 'r':
			recursive = true;
			break;
		case 'M':
			mesh = true;
			break;
		case 'j':
			json = true;
			break;
		case 'h':
			print_help();
			return tools::kExitOk;
		case ':':
			return tools::usage_error(kProg, "option '%s' needs a value",
						  argv[optind - 1]);
		default:
			return tools::usage_error(kProg, "unknown option '%s'", argv[optind - 1]);
		}
	}
	if (optind < argc)
		return tools::usage_error(kProg, "unexpected argument '%s'", argv[optind]);

	cfg.level = static_cast<uint32_t>(level);
	if (level == STATS_LEVEL_RADIO || level == STATS_LEVEL_VAP) {
		if (!ifname || !*ifname)
			return tools::usage_error(kProg, "level %s needs --ifname",
						  level_name(cfg.level));
		if (strlen(ifname) > tools::kIfnameMax)
			return tools::usage_error(
				kProg, "interface name '%s' is longer than %zu characters", ifname,
				tools::kIfnameMax);
		memcpy(cfg.ifname, ifname, strlen(ifname));
	} else if (ifname) {
		return tools::usage_error(kProg, "--ifname is not used at level %s",
					  level_name(cfg.level));
	}
	if (level == STATS_LEVEL_NODE) {
		if (!mac)
			return tools::usage_error(kProg, "level sta needs --mac");
		if (!tools::parse_mac(mac, cfg.sta_macaddr))
			return tools::usage_error(kProg, "bad MAC address '%s'", mac);
	} else if (mac) {
		return tools::usage_error(kProg, "--mac is only used at level sta");
	}

	display_mesh_stats = mesh ? 1 : 0;
	Outcome out;
	cfg.result_cb_ex = on_result;
	cfg.cb_ctx = &out;

	collector *coll = collector_create(0);
	if (!coll) {
		fprintf(stderr, "%s: cannot create the collector\n", kProg);
		return tools::kExitFailure;
	}
	int rc = norvis_get(coll, &cfg);
	collector_drain(coll);
	collector_destroy(coll);
	if (rc < 0) {
		fprintf(stderr, "%s: request refused (%d)\n", kProg, rc);
		return tools::kExitFailure;
	}
	if (!out.delivered || !out.result) {
		fflush(stdout);
		fprintf(stderr, "%s: no statistics (the library's messages above say why)\n",
			kProg);
		return tools::kExitFailure;
	}

	if (json) {
		tools::Json j(stdout);
		put_object(j, out.result, recursive);
		j.finish();
	} else {
		norvis_print(stdout, out.result, recursive ? 1 : 0);
		fflush(stdout);
	}
	norvis_destroy(out.result);
	return tools::kExitOk;
}
