/*
 * Station (node) report: counters, per-rate and per-resource-unit counts,
 * acknowledgement RSSI per chain, the STBC, chain-mask, bandwidth and TWT
 * values and, when the host switches it on, the mesh block.
 */
#include "report_lines.h"

namespace norvis {

namespace {

// A chain whose stored value equals this marker gets no line at all in the acknowledgement RSSI
// part of the report.
constexpr int32_t ACK_RSSI_NONE = -128;

/* Share of TWT packets in a total, in percent; 0 for an empty total. */
uint32_t twt_share(uint64_t twt_packets, uint64_t total)
{
	if (total == 0)
		return 0;
	// Multiplying before dividing keeps the integer division meaningful: 25 of 200 packets gives
	// 2500 / 200 = 12, with the fraction dropped.
	return static_cast<uint32_t>(twt_packets * 100 / total);
}

void bandwidth_line(FILE *stream, uint8_t chan_width)
{
	// The channel width is an index into this table, not a value in MHz. Indexes 3 and 4 both
	// print 160, and an index of 5 or more prints Unknown instead of reading past the end.
	static constexpr uint32_t BAND_WIDTH_MHZ[] = {20, 40, 80, 160, 160};
	if (chan_width < sizeof BAND_WIDTH_MHZ / sizeof BAND_WIDTH_MHZ[0])
		report_l32(stream, "Band Width", BAND_WIDTH_MHZ[chan_width]);
	else
		fputs("Band Width: Unknown\n", stream);
}

REPORT_TABLE(NODE_HEAD, NODE_HEAD_LINES);
REPORT_TABLE(NODE_COUNTERS, NODE_COUNTER_LINES);
REPORT_TABLE(NODE_PPDU, NODE_PPDU_LINES);
REPORT_TABLE(NODE_RSSI, NODE_RSSI_LINES);
REPORT_TABLE(NODE_LAST_SEC, NODE_LAST_SEC_LINES);
REPORT_TABLE(NODE_TWT, NODE_TWT_LINES);
REPORT_TABLE(NODE_MESH, NODE_MESH_LINES);

void mesh_block(FILE *stream, const nodelevel_stats *node)
{
	// Both values are read out of the raw station entry that station_list_walk copied into the
	// node.
	const uint16_t phymode = load_u16(node->sta_info, STA_INFO_PHYMODE);
	const uint8_t chainmask = load_u8(node->sta_info, STA_INFO_MESH_CHAINMASK);

	fprintf(stream, "\n ------ mesh stats for %s ------\n", macaddr_to_text(node->macaddr));
	report_l8(stream, "associd: ", load_u16(node->sta_info, STA_INFO_ASSOCID));
	/* Modes past the end of the table are shown as 11B. */
	fprintf(stream, "HW mode: %s \n",
		ieee80211_phymode_str[phymode <= PHYMODE_MAX ? phymode : 2]);
	// One byte carries both directions, transmit in the low four bits and receive in the high
	// four: 0x32 prints tx 2 and rx 3.
	fprintf(stream, "chainmask (NSS) - tx: %d rx: %d \n", chainmask & 0x0f, chainmask >> 4);
	fprintf(stream, "256 QAM support: %s \n",
		load_u8(node->sta_info, STA_INFO_256QAM) ? "Yes" : "No");
	report_lines(stream, node, NODE_MESH);
}

} /* namespace */

int nodelevel_display_stats(FILE *stream, nodelevel_stats *node)
{
	NORVIS_ASSERT(node != nullptr, "nodestats != NULL", 2932, "nodelevel_display_stats");

	/* STBC bits of the HT and VHT Capabilities Information fields. */
	const int stbc_tx = (node->ht_caps & HT_CAP_TX_STBC)     ? 1
			    : (node->vht_caps & VHT_CAP_TX_STBC) ? 1
								 : 0;
	// Either capability field is enough. The VHT bit is consulted only when the HT bit is clear,
	// and the result is 0 or 1, not a stream count.
	const int stbc_rx = (node->ht_caps & HT_CAP_RX_STBC)     ? 1
			    : (node->vht_caps & VHT_CAP_RX_STBC) ? 1
								 : 0;
	// The node must be linked under a VAP, because the heading takes its name from there. The cast
	// relies on the header being the first member of the VAP structure.
	const vaplevel_stats *vap = reinterpret_cast<const vaplevel_stats *>(node->hdr.parent);

	fprintf(stream, "Node Level Stats: %s (under VAP %.*s)\n", macaddr_to_text(node->macaddr),
		REPORT_IFNAME_MAX, vap->ifname);
	report_lines(stream, node, NODE_HEAD);
	report_rate_lines(stream, node->tx_mcs);
	fputs("RX MCS Stats\n", stream);
	report_rate_lines(stream, node->rx_mcs);
	fputs("TX OFDMA Stats\n", stream);
	report_ru_lines(stream, node->tx_ofdma);
	report_lines(stream, node, NODE_COUNTERS);
	// The PPDU lines appear only when the flag is set, so a reader can tell a disabled measurement
	// from one that is zero.
	if (node->ppdu_rate_enab)
		report_lines(stream, node, NODE_PPDU);
	report_lines(stream, node, NODE_RSSI);
	for (int c = 0; c < 8; c++) {
		const int32_t rssi = node->ack_rssi_chain[c];
		if (rssi == ACK_RSSI_NONE)
			continue;
		/* Wrapping difference: the driver's values are not range-checked. */
		const int32_t snr = static_cast<int32_t>(static_cast<uint32_t>(rssi) -
							 static_cast<uint32_t>(node->noise_floor));
		// Chains are numbered from 1 in the output. An RSSI of -60 over a noise floor of -95
		// prints an SNR of 35.
		fprintf(stream, "Ack RSSI chain %d: RSSI %d \t SNR %d\n", c + 1,
			static_cast<int>(rssi), static_cast<int>(snr));
	}
	bandwidth_line(stream, node->chan_width);
	fprintf(stream, "stbc                            tx(%d) rx(%d)\n", stbc_tx, stbc_rx);
	const uint8_t chainmask = load_u8(node->sta_info, STA_INFO_CHAINMASK);
	fprintf(stream, "chainmask (NSS)                 tx(%d) rx(%d)\n", chainmask & 0x0f,
		chainmask >> 4);
	report_lines(stream, node, NODE_LAST_SEC);
	// The three TWT settings are bits 0, 1 and 2 of one word, each printed as 0 or 1: flags of 5
	// give 1, 0 and 1.
	report_l32(stream, "Broadcast TWT  ", node->twt_flags & 0x1u);
	report_l32(stream, "TWT Trigger ", (node->twt_flags >> 1) & 0x1u);
	report_l32(stream, "TWT Announcement ", (node->twt_flags >> 2) & 0x1u);
	report_lines(stream, node, NODE_TWT);
	report_l32(stream, "Percentage of TX pkt in TWT session",
		   twt_share(node->twt_tx_packets, node->tx_success_data_packets));
	report_l32(stream, "Percentage of RX pkt in TWT session",
		   twt_share(node->twt_rx_packets, node->rx_data_packets));
	fputc('\n', stream);

	// The switch is shared by the whole library rather than kept per node, and the block follows
	// the blank line that closes the ordinary report.
	if (display_mesh_stats)
		mesh_block(stream, node);
	return 0;
}

} /* namespace norvis */
