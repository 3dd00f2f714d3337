/*
 * Node-level gathering: one station's statistics record, asked for by its
 * MAC address, and the rates of its station-information entry.
 */
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/ioctl.h>

#include "norvis_internal.h"

namespace norvis {

namespace {

// Asks the driver for one station's counters and fills the node with them.
// nodelevel_gather_stats() writes the MAC address into a zeroed buffer and sends it by vendor
// command or private ioctl, and take_record() then decodes the reply from that same buffer at
// fixed byte offsets. Average rates, channel width and capabilities come instead from the node's
// `sta_info` entry, which must be filled beforehand. The node must also be linked to its VAP and
// the VAP to its radio, since the interface names are taken from those parents.
template <size_t N> void load_u64_array(uint64_t (&dst)[N], const uint8_t *r, size_t off)
{
	for (size_t i = 0; i < N; i++)
		dst[i] = load_u64(r, off + 8 * i);
}

/* Sum of the 32-bit record values at the given offsets, in 64 bits. */
template <size_t N> uint64_t sum_u32(const uint8_t *r, const size_t (&offs)[N])
{
	// The 64-bit total keeps the carry: two terms of 0xffffffff give 8589934590 instead of
	// wrapping.
	uint64_t s = 0;
	for (size_t off : offs)
		s += load_u32(r, off);
	return s;
}

// N comes from the destination array, so resizing a field of nodelevel_stats also changes how many
// bytes of the record are read.
template <size_t N> void load_s32_array(int32_t (&dst)[N], const uint8_t *r, size_t off)
{
	for (size_t i = 0; i < N; i++)
		dst[i] = load_s32(r, off + 4 * i);
}

// Overwrites the node's earlier values instead of adding to them, so gathering twice does not
// double a counter. `r` must reach past the last offset used here; the loads need no alignment.
void take_record(nodelevel_stats *n, const uint8_t *r)
{
	// Widens after loading, so a counter that has already wrapped at 32 bits in the record stays
	// wrapped.
	auto u32 = [r](size_t off) -> uint64_t { return load_u32(r, off); };

	n->tx_data_packets = u32(STA_STATS_TX_DATA_PACKETS);
	n->tx_data_bytes = load_u64(r, STA_STATS_TX_DATA_BYTES);
	n->tx_success_data_packets = u32(STA_STATS_TX_SUCCESS_DATA_PACKETS);
	n->tx_success_data_bytes = load_u64(r, STA_STATS_TX_SUCCESS_DATA_BYTES);
	load_u64_array(n->tx_data_packets_ac, r, STA_STATS_TX_DATA_PACKETS_AC);
	load_u64_array(n->rx_data_packets_ac, r, STA_STATS_RX_DATA_PACKETS_AC);
	n->rx_data_packets = u32(STA_STATS_RX_DATA_PACKETS);
	n->rx_data_bytes = load_u64(r, STA_STATS_RX_DATA_BYTES);
	n->tx_bytes_last_sec = u32(STA_STATS_TX_BYTES_LAST_SEC);
	n->tx_packets_last_sec = u32(STA_STATS_TX_PACKETS_LAST_SEC);
	n->rx_bytes_last_sec = u32(STA_STATS_RX_BYTES_LAST_SEC);
	n->rx_packets_last_sec = u32(STA_STATS_RX_PACKETS_LAST_SEC);
	n->rx_ucast_data_packets = u32(STA_STATS_RX_UCAST_DATA_PACKETS);
	n->rx_ucast_data_bytes = load_u64(r, STA_STATS_RX_UCAST_DATA_BYTES);
	n->rx_mcast_data_packets = u32(STA_STATS_RX_MCAST_DATA_PACKETS);
	n->rx_mcast_data_bytes = load_u64(r, STA_STATS_RX_MCAST_DATA_BYTES);
	n->tx_success_ucast_data_packets = u32(STA_STATS_TX_SUCCESS_UCAST_DATA_PACKETS);
	load_s32_array(n->tx_ofdma, r, STA_STATS_TX_OFDMA);
	load_s32_array(n->tx_mcs, r, STA_STATS_TX_MCS);
	load_s32_array(n->rx_ofdma, r, STA_STATS_RX_OFDMA);
	load_s32_array(n->rx_mcs, r, STA_STATS_RX_MCS);
	n->tx_success_ucast_data_bytes = load_u64(r, STA_STATS_TX_SUCCESS_UCAST_DATA_BYTES);
	n->tx_success_mcast_data_packets = u32(STA_STATS_TX_SUCCESS_MCAST_DATA_PACKETS);
	n->tx_success_mcast_data_bytes = load_u64(r, STA_STATS_TX_SUCCESS_MCAST_DATA_BYTES);
	n->tx_success_bcast_data_packets = u32(STA_STATS_TX_SUCCESS_BCAST_DATA_PACKETS);
	n->tx_success_bcast_data_bytes = load_u64(r, STA_STATS_TX_SUCCESS_BCAST_DATA_BYTES);
	n->last_per = load_u64(r, STA_STATS_LAST_PER);
	n->host_discard = u32(STA_STATS_HOST_DISCARD);
	n->rx_micerr = sum_u32(r, STA_STATS_RX_MICERR_TERMS);
	n->rx_decrypterr = u32(STA_STATS_RX_DECRYPTERR);
	n->rx_pnerr = u32(STA_STATS_RX_PNERR);
	// Needs `rx_micerr` from above, so the order matters. If the MIC terms add up to 5 and the
	// other error terms to 10, `rx_err` is 15; adding `rx_micerr` to it again would count those
	// errors twice.
	n->rx_err = sum_u32(r, STA_STATS_RX_ERR_TERMS) + n->rx_micerr;
	n->tx_dropped = sum_u32(r, STA_STATS_TX_DROPPED_TERMS);
	n->packets_queued = sum_u32(r, STA_STATS_PACKETS_QUEUED_TERMS);
	n->tx_failed = u32(STA_STATS_TX_FAILED);
	n->last_tx_rate = u32(STA_STATS_LAST_TX_RATE);
	n->last_rx_rate = u32(STA_STATS_LAST_RX_RATE);
	n->last_mgmt_rx_rate = u32(STA_STATS_LAST_MGMT_RX_RATE);
	n->rx_mpdu_count = load_u64(r, STA_STATS_RX_MPDU_COUNT);
	n->rx_ppdu_count = load_u64(r, STA_STATS_RX_PPDU_COUNT);
	n->rx_retry_count = load_u64(r, STA_STATS_RX_RETRY_COUNT);
	n->tx_mpdu_success_count = load_u64(r, STA_STATS_TX_MPDU_SUCCESS_COUNT);
	n->tx_ppdu_count = load_u64(r, STA_STATS_TX_PPDU_COUNT);
	n->tx_mpdu_tried_count = load_u64(r, STA_STATS_TX_MPDU_TRIED_COUNT);
	// The record holds these three as 32-bit words and only the low byte is kept: -80, stored as
	// 0xffffffb0, becomes 0xb0, or 176 unsigned. The management value below is a single byte in
	// the record already.
	n->rx_rssi = static_cast<uint8_t>(load_u32(r, STA_STATS_RX_RSSI));
	n->rx_avg_rssi = static_cast<uint8_t>(load_u32(r, STA_STATS_RX_AVG_RSSI));
	n->ack_rssi = static_cast<uint8_t>(load_u32(r, STA_STATS_ACK_RSSI));
	n->rx_mgmt_rssi = load_u8(r, STA_STATS_RX_MGMT_RSSI);
	n->tx_mgmt_packets = u32(STA_STATS_TX_MGMT_PACKETS);
	n->rx_mgmt_packets = u32(STA_STATS_RX_MGMT_PACKETS);
	load_s32_array(n->ack_rssi_chain, r, STA_STATS_ACK_RSSI_CHAIN);
	n->noise_floor = load_s32(r, STA_STATS_NOISE_FLOOR);
	n->avg_ppdu_tx_rate = load_u32(r, STA_STATS_AVG_PPDU_TX_RATE);
	n->avg_ppdu_rx_rate = load_u32(r, STA_STATS_AVG_PPDU_RX_RATE);
	load_u64_array(n->excessive_retries_ac, r, STA_STATS_EXCESSIVE_RETRIES_AC);
	n->msdu_tx_failed_retry = load_u32(r, STA_STATS_MSDU_TX_FAILED_RETRY);
	n->msdu_tx_retry = load_u32(r, STA_STATS_MSDU_TX_RETRY);
	n->msdu_tx_multiple_retry = load_u32(r, STA_STATS_MSDU_TX_MULTIPLE_RETRY);
	n->twt_tx_packets = u32(STA_STATS_TWT_TX_PACKETS);
	n->twt_rx_packets = u32(STA_STATS_TWT_RX_PACKETS);
	n->twt_event_type = load_u32(r, STA_STATS_TWT_EVENT_TYPE);
	n->twt_flow_id = load_u16(r, STA_STATS_TWT_FLOW_ID);
	// Replaces only the bits in STA_STATS_TWT_FLAG_BITS and keeps the node's others. With a mask
	// of 0x03, for example, a node value of 0x84 and a record value of 0xff would give 0x87.
	n->twt_flags =
		static_cast<uint8_t>((n->twt_flags & ~STA_STATS_TWT_FLAG_BITS) |
				     (load_u8(r, STA_STATS_TWT_FLAGS) & STA_STATS_TWT_FLAG_BITS));
	n->twt_dialog_id = load_u32(r, STA_STATS_TWT_DIALOG_ID);
	n->twt_wake_duration = load_u32(r, STA_STATS_TWT_WAKE_DURATION);
	n->twt_wake_interval = load_u32(r, STA_STATS_TWT_WAKE_INTERVAL);
	n->twt_sp_offset = load_u32(r, STA_STATS_TWT_SP_OFFSET);
}

} /* namespace */

// Prefers the rate word of the entry. When that is 0, it takes the entry's rate index, reads that
// byte of the rate list and scales it, so the result is 0 only if the masked byte is 0 as well.
uint32_t sta_info_tx_rate(const nodelevel_stats *node)
{
	uint32_t rate = load_u32(node->sta_info, STA_INFO_TX_RATE);
	if (rate)
		return rate;
	uint8_t index = load_u8(node->sta_info, STA_INFO_TX_RATE_INDEX);
	/* Any 8-bit index stays inside the 440-byte entry. */
	static_assert(STA_INFO_RATES + UINT8_MAX < STA_INFO_LEN);
	// The mask drops the bits of the byte that are not part of the rate before scaling; a masked
	// value of 12 yields 12 * STA_INFO_RATE_UNIT.
	return (load_u8(node->sta_info, STA_INFO_RATES + index) & STA_INFO_RATE_MASK) *
	       STA_INFO_RATE_UNIT;
}

// Returns 0, OTHER_FAILURE for a name that does not fit or a failed ioctl, or -EIO for a failed
// vendor command. On failure the node keeps its earlier counters, because decoding starts only
// after a successful query.
int nodelevel_gather_stats(int sock, nodelevel_stats *node)
{
	uint8_t rec[STA_STATS_CMD_LEN];
	// The buffer carries the request out and the reply back; zeroing it makes bytes the driver
	// leaves untouched read as 0.
	memset(rec, 0, sizeof rec);
	// Must come before the parent pointers are followed, as the next line already dereferences
	// `node`.
	NORVIS_ASSERT(node != nullptr, "nodestats != NULL", 2667, "nodelevel_gather_stats");
	auto *vap = reinterpret_cast<vaplevel_stats *>(node->hdr.parent);
	auto *radio = reinterpret_cast<radiolevel_stats *>(vap->hdr.parent);

	// strnlen() stops at the array's end, so a name with no NUL counts as too long. This has to
	// precede bounded_copy() below, which runs strlen() on the name.
	if (strnlen(vap->ifname, sizeof vap->ifname) >= sizeof vap->ifname) {
		fprintf(stderr, NORVIS_IFNAME_ERR, "nodelevel_gather_stats", 2672);
		return OTHER_FAILURE;
	}
	// The setting belongs to the radio, so it is asked for under the radio's name, not the VAP's.
	// It is stored before the station query and so is refreshed even when that query fails.
	node->ppdu_rate_enab =
		static_cast<uint8_t>(get_radio_priv_int_param(radio->ifname, PARAM_PPDU_RATE));
	// The address selects the station, so it must be in place after the memset and before either
	// kind of request is sent.
	memcpy(rec + STA_STATS_MAC, node->macaddr, 6);

	if (cfg80211_enabled) {
		wifi_cmd_desc desc = {};
		desc.data = rec;
		// The descriptor gives the length of the statistics record, while the call itself is
		// passed the full command length, STA_STATS_CMD_LEN.
		desc.length = STA_STATS_LEN;
		if (wifi_cfg80211_send_generic_command(&norvis_sock_ctx.cmd_ctx, GENERIC_VENDOR_CMD,
						       GENERIC_STA_STATS, vap->ifname, &desc,
						       STA_STATS_CMD_LEN) < 0) {
			fprintf(stderr, "Couldn't send NL command\n");
			return -EIO;
		}
	} else {
		/* The private request only exists in ioctl mode (the name fits: checked above). */
		priv_request req;
		// Clears the whole 32-byte union, so `flags` and any unused bytes go to the driver as 0.
		memset(&req, 0, sizeof req);
		bounded_copy(req.f.name, vap->ifname, sizeof req.f.name);
		req.f.data.addr = rec;
		// The size field has 16 bits, so STA_STATS_LEN has to stay at or below 65535.
		req.f.size = static_cast<uint16_t>(STA_STATS_LEN);
		if (ioctl(sock, IOCTL_STA_STATS, &req) < 0) {
			perror("IEEE80211_IOCTL_STA_STATS");
			return OTHER_FAILURE;
		}
	}

	take_record(node, rec);
	// Comes from the station entry, not from the record just decoded. The receive rate on the next
	// line has no fallback, so a 0 there stays 0.
	node->avg_tx_rate = sta_info_tx_rate(node);
	node->avg_rx_rate = load_u32(node->sta_info, STA_INFO_RX_RATE);
	node->chan_width = load_u8(node->sta_info, STA_INFO_CHAN_WIDTH);
	node->ht_caps = load_u16(node->sta_info, STA_INFO_HT_CAPS);
	node->vht_caps = load_u32(node->sta_info, STA_INFO_VHT_CAPS);
	return 0;
}

} /* namespace norvis */
