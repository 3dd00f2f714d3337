/*
 * Station (node) report: counters, per-rate and per-resource-unit counts,
 * acknowledgement RSSI per chain, the STBC, chain-mask, bandwidth and TWT
 * values and, when the host switches it on, the mesh block.
 */
#include "report_internal.h"

namespace norvis {

namespace {

constexpr int32_t ACK_RSSI_NONE = -128;

/* Share of TWT packets in a total, in percent; 0 for an empty total. */
uint32_t twt_share(uint64_t twt_packets, uint64_t total)
{
	if (total == 0)
		return 0;
	return static_cast<uint32_t>(twt_packets * 100 / total);
}

void bandwidth_line(FILE *stream, uint8_t chan_width)
{
	static constexpr uint32_t BAND_WIDTH_MHZ[] = {20, 40, 80, 160, 160};
	if (chan_width < sizeof BAND_WIDTH_MHZ / sizeof BAND_WIDTH_MHZ[0])
		report_l32(stream, "Band Width", BAND_WIDTH_MHZ[chan_width]);
	else
		fputs("Band Width: Unknown\n", stream);
}

void mesh_block(FILE *stream, const nodelevel_stats *node)
{
	const uint16_t phymode = load_u16(node->sta_info, STA_INFO_PHYMODE);
	const uint8_t chainmask = load_u8(node->sta_info, STA_INFO_MESH_CHAINMASK);

	fprintf(stream, "\n ------ mesh stats for %s ------\n", macaddr_to_text(node->macaddr));
	report_l8(stream, "associd: ", load_u16(node->sta_info, STA_INFO_ASSOCID));
	/* Modes past the end of the table are shown as 11B. */
	fprintf(stream, "HW mode: %s \n",
		ieee80211_phymode_str[phymode <= PHYMODE_MAX ? phymode : 2]);
	fprintf(stream, "chainmask (NSS) - tx: %d rx: %d \n", chainmask & 0x0f, chainmask >> 4);
	fprintf(stream, "256 QAM support: %s \n",
		load_u8(node->sta_info, STA_INFO_256QAM) ? "Yes" : "No");
	report_l64(stream, "Last rx rate (data): ", node->last_rx_rate);
	report_l8(stream, "Rx RSSI (data): ", node->rx_rssi);
	report_l64(stream, "Last rx rate (mgmt): ", node->last_mgmt_rx_rate);
	report_l8(stream, "Rx RSSI (mgmt): ", node->rx_mgmt_rssi);
	report_l64(stream, "Rx Data Bytes: ", node->rx_data_bytes);
	report_l64(stream, "Rx MIC Errors: ", node->rx_micerr);
	report_l64(stream, "Rx Decryption errors: ", node->rx_decrypterr);
	report_l64(stream, "Rx PN errors: ", node->rx_pnerr);
	report_l64(stream, "Rx errors: ", node->rx_err);
	report_l64(stream, "Last tx rate", node->last_tx_rate);
	report_l64(stream, "Tx Data Packets", node->tx_data_packets);
	report_l64(stream, "Tx Data Bytes", node->tx_data_bytes);
	report_l64(stream, "Tx failures", node->tx_dropped);
	fputs("--------------------------------------- \n", stream);
}

} /* namespace */

int nodelevel_display_stats(FILE *stream, nodelevel_stats *node)
{
	NORVIS_ASSERT(node != nullptr, "nodestats != NULL", 2932, "nodelevel_display_stats");

	/* STBC bits of the HT and VHT Capabilities Information fields. */
	const int stbc_tx = (node->ht_caps & HT_CAP_TX_STBC)     ? 1
			    : (node->vht_caps & VHT_CAP_TX_STBC) ? 1
								 : 0;
	const int stbc_rx = (node->ht_caps & HT_CAP_RX_STBC)     ? 1
			    : (node->vht_caps & VHT_CAP_RX_STBC) ? 1
								 : 0;
	const vaplevel_stats *vap = reinterpret_cast<const vaplevel_stats *>(node->hdr.parent);

	fprintf(stream, "Node Level Stats: %s (under VAP %.*s)\n", macaddr_to_text(node->macaddr),
		REPORT_IFNAME_MAX, vap->ifname);
	report_l64(stream, "Tx Data Packets", node->tx_data_packets);
	report_l64(stream, "Tx Data Bytes", node->tx_data_bytes);
	report_l64(stream, "Tx Success Data Packets", node->tx_success_data_packets);
	report_l64(stream, "Tx Success Data Bytes", node->tx_success_data_bytes);
	fputs("Tx Data Packets per AC:\n", stream);
	report_ac_lines(stream, node->tx_data_packets_ac);
	fputs("Rx Data Packets per AC:\n", stream);
	report_ac_lines(stream, node->rx_data_packets_ac);
	report_l64(stream, "Tx Success Unicast Data Packets", node->tx_success_ucast_data_packets);
	fputs("TX MCS Stats\n", stream);
	report_rate_lines(stream, node->tx_mcs);
	fputs("RX MCS Stats\n", stream);
	report_rate_lines(stream, node->rx_mcs);
	fputs("TX OFDMA Stats\n", stream);
	report_ru_lines(stream, node->tx_ofdma);
	report_l64(stream, "Tx Success Unicast Data Bytes", node->tx_success_ucast_data_bytes);
	report_l64(stream, "Tx Success Multicast Data Packets",
		   node->tx_success_mcast_data_packets);
	report_l64(stream, "Tx Success Multicast Data Bytes", node->tx_success_mcast_data_bytes);
	report_l64(stream, "Tx Success Broadcast Data Packets",
		   node->tx_success_bcast_data_packets);
	report_l64(stream, "Tx Success Broadcast Data Bytes", node->tx_success_bcast_data_bytes);
	report_l64(stream, "Last Packet Error Rate (PER)", node->last_per);
	report_l64(stream, "Rx Data Packets", node->rx_data_packets);
	report_l64(stream, "Rx Data Bytes", node->rx_data_bytes);
	report_l64(stream, "Rx Unicast   Data Packets", node->rx_ucast_data_packets);
	report_l64(stream, "Rx Unicast   Data Bytes", node->rx_ucast_data_bytes);
	report_l64(stream, "Rx Multicast Data Packets", node->rx_mcast_data_packets);
	report_l64(stream, "Rx Multicast Data Bytes", node->rx_mcast_data_bytes);
	report_l32(stream, "Average Tx Rate (kbps)", node->avg_tx_rate);
	report_l32(stream, "Average Rx Rate (kbps)", node->avg_rx_rate);
	report_l64(stream, "Last tx rate", node->last_tx_rate);
	report_l64(stream, "Last rx rate", node->last_rx_rate);
	report_l64(stream, "Last mgmt rx rate", node->last_mgmt_rx_rate);
	report_l64(stream, "Rx MIC Errors", node->rx_micerr);
	report_l64(stream, "Rx Decryption errors", node->rx_decrypterr);
	report_l64(stream, "Rx PN errors", node->rx_pnerr);
	report_l64(stream, "Rx errors", node->rx_err);
	report_l64(stream, "Packets Queued", node->packets_queued);
	report_l64(stream, "Tx failed", node->tx_failed);
	report_l64(stream, "Host Discard", node->host_discard);
	report_l64(stream, "Tx Mgmt Packets", node->tx_mgmt_packets);
	report_l64(stream, "Rx Mgmt Packets", node->rx_mgmt_packets);
	report_l64(stream, "Rx mpdu count", node->rx_mpdu_count);
	report_l64(stream, "Rx ppdu count", node->rx_ppdu_count);
	report_l64(stream, "Rx retry count", node->rx_retry_count);
	report_l64(stream, "Tx ppdu count", node->tx_ppdu_count);
	report_l64(stream, "Tx mpdu success count", node->tx_mpdu_success_count);
	report_l64(stream, "Tx mpdu tried count", node->tx_mpdu_tried_count);
	report_l64(stream, "MSDU: Tx failed retry count", node->msdu_tx_failed_retry);
	report_l64(stream, "MSDU: Tx retry count", node->msdu_tx_retry);
	report_l64(stream, "MSDU: Tx multiple retry count", node->msdu_tx_multiple_retry);
	if (node->ppdu_rate_enab) {
		report_l32(stream, "Avg ppdu Tx rate(kbps)", node->avg_ppdu_tx_rate);
		report_l32(stream, "Avg ppdu Rx rate(kbps)", node->avg_ppdu_rx_rate);
	}
	report_l64(stream, "Tx Dropped(valid for offload driver)    ", node->tx_dropped);
	report_l8(stream, "Tx RSSI for last acknowledged pkt ", node->ack_rssi);
	report_l8(stream, "Rx RSSI", node->rx_rssi);
	report_l8(stream, "Rx Average RSSI", node->rx_avg_rssi);
	report_l8(stream, "Rx MGMT RSSI", node->rx_mgmt_rssi);
	fputs("Excessive retries per AC:\n", stream);
	report_ac_lines(stream, node->excessive_retries_ac);
	for (int c = 0; c < 8; c++) {
		const int32_t rssi = node->ack_rssi_chain[c];
		if (rssi == ACK_RSSI_NONE)
			continue;
		/* Wrapping difference: the driver's values are not range-checked. */
		const int32_t snr = static_cast<int32_t>(static_cast<uint32_t>(rssi) -
							 static_cast<uint32_t>(node->noise_floor));
		fprintf(stream, "Ack RSSI chain %d: RSSI %d \t SNR %d\n", c + 1,
			static_cast<int>(rssi), static_cast<int>(snr));
	}
	bandwidth_line(stream, node->chan_width);
	fprintf(stream, "stbc                            tx(%d) rx(%d)\n", stbc_tx, stbc_rx);
	const uint8_t chainmask = load_u8(node->sta_info, STA_INFO_CHAINMASK);
	fprintf(stream, "chainmask (NSS)                 tx(%d) rx(%d)\n", chainmask & 0x0f,
		chainmask >> 4);
	report_l64(stream, "Tx packets for last one second ", node->tx_packets_last_sec);
	report_l64(stream, "Tx bytes for last one second", node->tx_bytes_last_sec);
	report_l64(stream, "Rx packets for last one second ", node->rx_packets_last_sec);
	report_l64(stream, "Rx bytes for last one second", node->rx_bytes_last_sec);
	report_l32(stream, "TWT event type ", node->twt_event_type);
	report_l32(stream, "TWT flow ID ", node->twt_flow_id);
	report_l32(stream, "Broadcast TWT  ", node->twt_flags & 0x1u);
	report_l32(stream, "TWT Trigger ", (node->twt_flags >> 1) & 0x1u);
	report_l32(stream, "TWT Announcement ", (node->twt_flags >> 2) & 0x1u);
	report_l32(stream, "TWT Dialog ID", node->twt_dialog_id);
	report_l32(stream, "TWT Wake duration (us)", node->twt_wake_duration);
	report_l32(stream, "TWT Wake interval (us)", node->twt_wake_interval);
	report_l32(stream, "TWT SP offset (us)", node->twt_sp_offset);
	report_l32(stream, "Percentage of TX pkt in TWT session",
		   twt_share(node->twt_tx_packets, node->tx_success_data_packets));
	report_l32(stream, "Percentage of RX pkt in TWT session",
		   twt_share(node->twt_rx_packets, node->rx_data_packets));
	fputc('\n', stream);

	if (display_mesh_stats)
		mesh_block(stream, node);
	return 0;
}

} /* namespace norvis */
