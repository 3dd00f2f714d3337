/*
 * Node-level gathering: one station's statistics record, asked for by its
 * MAC address, and the rates of its station-information entry.
 */
#include <stdio.h>
#include <string.h>
#include <sys/ioctl.h>

#include "norvis_internal.h"

namespace norvis {

namespace {

constexpr int CMD_STA_STATS = 224;
constexpr unsigned long IOCTL_STA_STATS = 0x89F5;
/*
 * The vendor command is sent with a command length of 3072 for a record of
 * 1576 bytes; the buffer covers both, whatever the channel does with them.
 */
constexpr size_t STA_STATS_CMD_LEN = 3072;

template <size_t N> void load_u64_array(uint64_t (&dst)[N], const uint8_t *r, size_t off)
{
	for (size_t i = 0; i < N; i++)
		dst[i] = load_u64(r, off + 8 * i);
}

template <size_t N> void load_s32_array(int32_t (&dst)[N], const uint8_t *r, size_t off)
{
	for (size_t i = 0; i < N; i++)
		dst[i] = load_s32(r, off + 4 * i);
}

void take_record(nodelevel_stats *n, const uint8_t *r)
{
	auto u32 = [r](size_t off) -> uint64_t { return load_u32(r, off); };

	n->rx_mgmt_rssi = load_u8(r, 8);
	n->rx_mgmt_packets = u32(12);
	n->rx_pnerr = u32(36);
	n->tx_mgmt_packets = u32(40);
	n->tx_failed = u32(44);
	n->last_mgmt_rx_rate = u32(52);
	n->host_discard = u32(72);
	n->rx_decrypterr = u32(76);
	n->rx_data_packets = u32(80);
	n->rx_ucast_data_packets = u32(88);
	n->rx_mcast_data_packets = u32(92);
	n->rx_data_bytes = load_u64(r, 96);
	n->last_per = load_u64(r, 104);
	n->tx_data_packets = u32(164);
	n->tx_success_data_packets = u32(168);
	load_u64_array(n->tx_data_packets_ac, r, 176);
	load_u64_array(n->rx_data_packets_ac, r, 208);
	n->tx_success_ucast_data_packets = u32(240);
	n->tx_success_mcast_data_packets = u32(244);
	n->tx_success_bcast_data_packets = u32(248);
	n->tx_data_bytes = load_u64(r, 256);
	n->tx_success_data_bytes = load_u64(r, 264);
	n->ack_rssi = static_cast<uint8_t>(load_u32(r, 284));
	n->last_tx_rate = u32(320);
	n->last_rx_rate = u32(324);
	n->tx_bytes_last_sec = u32(336);
	n->tx_packets_last_sec = u32(340);
	n->rx_bytes_last_sec = u32(344);
	n->rx_packets_last_sec = u32(348);
	load_s32_array(n->ack_rssi_chain, r, 392);
	load_u64_array(n->excessive_retries_ac, r, 432);
	n->rx_ucast_data_bytes = load_u64(r, 464);
	n->rx_mcast_data_bytes = load_u64(r, 472);
	n->tx_success_ucast_data_bytes = load_u64(r, 480);
	n->tx_success_mcast_data_bytes = load_u64(r, 488);
	n->tx_success_bcast_data_bytes = load_u64(r, 496);
	n->rx_mpdu_count = load_u64(r, 504);
	n->rx_ppdu_count = load_u64(r, 512);
	n->rx_retry_count = load_u64(r, 520);
	n->tx_mpdu_success_count = load_u64(r, 528);
	n->tx_ppdu_count = load_u64(r, 536);
	n->tx_mpdu_tried_count = load_u64(r, 544);
	n->avg_ppdu_tx_rate = load_u32(r, 552);
	n->avg_ppdu_rx_rate = load_u32(r, 556);
	n->rx_rssi = static_cast<uint8_t>(load_u32(r, 560));
	n->rx_avg_rssi = static_cast<uint8_t>(load_u32(r, 564));
	n->msdu_tx_failed_retry = load_u32(r, 572);
	n->msdu_tx_retry = load_u32(r, 576);
	n->msdu_tx_multiple_retry = load_u32(r, 580);
	load_s32_array(n->tx_ofdma, r, 584);
	load_s32_array(n->tx_mcs, r, 648);
	load_s32_array(n->rx_ofdma, r, 1056);
	load_s32_array(n->rx_mcs, r, 1120);
	n->twt_tx_packets = u32(1528);
	n->twt_rx_packets = u32(1532);
	n->twt_event_type = load_u32(r, 1536);
	n->twt_flow_id = load_u16(r, 1540);
	n->twt_flags = static_cast<uint8_t>((n->twt_flags & ~0x07u) | (load_u8(r, 1542) & 0x07u));
	n->twt_dialog_id = load_u32(r, 1544);
	n->twt_wake_duration = load_u32(r, 1548);
	n->twt_wake_interval = load_u32(r, 1552);
	n->twt_sp_offset = load_u32(r, 1556);
	n->noise_floor = load_s32(r, 1564);

	n->rx_micerr = u32(132) + u32(24) + u32(28);
	n->rx_err = u32(36) + u32(32) + u32(20) + u32(76) + u32(136) + n->rx_micerr;
	n->tx_dropped = u32(72) + u32(280);
	n->packets_queued = u32(164) + u32(44);
}

} // namespace

uint32_t sta_info_tx_rate(const nodelevel_stats *node)
{
	uint32_t rate = load_u32(node->sta_info, 100);
	if (rate)
		return rate;
	uint8_t index = load_u8(node->sta_info, 96);
	/* 52 + 255 stays inside the 440-byte entry. */
	return (load_u8(node->sta_info, 52 + index) & 0x7Fu) * 500u;
}

int nodelevel_gather_stats(int sock, nodelevel_stats *node)
{
	uint8_t rec[STA_STATS_CMD_LEN];
	memset(rec, 0, sizeof rec);
	NORVIS_ASSERT(node != nullptr, "nodestats != NULL", 2667, "nodelevel_gather_stats");
	auto *vap = reinterpret_cast<vaplevel_stats *>(node->hdr.parent);
	auto *radio = reinterpret_cast<radiolevel_stats *>(vap->hdr.parent);

	priv_request req;
	memset(&req, 0, sizeof req);
	if (bounded_copy(req.f.name, vap->ifname, sizeof req.f.name) >= sizeof req.f.name) {
		fprintf(stderr, NORVIS_IFNAME_ERR, "nodelevel_gather_stats", 2672);
		return -1;
	}
	node->ppdu_rate_enab = static_cast<uint8_t>(get_radio_priv_int_param(radio->ifname, 114));

	req.f.data.addr = rec;
	req.f.size = static_cast<uint16_t>(STA_STATS_LEN);
	memcpy(rec, node->macaddr, 6);

	if (cfg80211_enabled) {
		wifi_cmd_desc desc = {};
		desc.data = rec;
		desc.length = STA_STATS_LEN;
		if (wifi_cfg80211_send_generic_command(&norvis_sock_ctx.cmd_ctx, GENERIC_VENDOR_CMD,
						       CMD_STA_STATS, vap->ifname, &desc,
						       STA_STATS_CMD_LEN) < 0) {
			fprintf(stderr, "Couldn't send NL command\n");
			return -5;
		}
	} else if (ioctl(sock, IOCTL_STA_STATS, &req) < 0) {
		perror("IEEE80211_IOCTL_STA_STATS");
		return -1;
	}

	take_record(node, rec);
	node->avg_tx_rate = sta_info_tx_rate(node);
	node->avg_rx_rate = load_u32(node->sta_info, 204);
	node->chan_width = load_u8(node->sta_info, 236);
	node->ht_caps = load_u16(node->sta_info, 200);
	node->vht_caps = load_u32(node->sta_info, 240);
	return 0;
}

} // namespace norvis
