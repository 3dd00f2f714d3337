/*
 * VAP report: the VAP's counters with the derived multicast, dropped and
 * errored totals and, when asked, the reports of its stations.
 */
#include "report_internal.h"

namespace norvis {

namespace {

constexpr const char *VAP_UNAVAILABLE = "<NO STA/AP>";

/* The multicast share of a multicast-and-broadcast total; a total below the
   broadcast count is printed unchanged. */
uint64_t multicast_only(uint64_t mbcast, uint64_t bcast)
{
	return mbcast < bcast ? mbcast : mbcast - bcast;
}

/* The runs of value lines, in report order, between the computed ones. */
constexpr line_spec VAP_HEAD_LINES[] = {
	{FORM_L64, "Tx Data Packets", REPORT_FIELD(vaplevel_stats, tx_data_packets)},
	{FORM_L64, "Tx Data Bytes", REPORT_FIELD(vaplevel_stats, tx_data_bytes)},
	{FORM_L64, "Tx Offer Data Packets", REPORT_FIELD(vaplevel_stats, tx_offer_data_packets)},
	{FORM_L64, "Tx Offer Data Bytes", REPORT_FIELD(vaplevel_stats, tx_offer_data_bytes)},
	{FORM_L64, "Tx Data Payload Bytes", REPORT_FIELD(vaplevel_stats, tx_data_payload_bytes)},
	{FORM_L64, "Tx Eapol Packets", REPORT_FIELD(vaplevel_stats, tx_eapol_packets)},
	{FORM_L64, "Rx Data Packets", REPORT_FIELD(vaplevel_stats, rx_data_packets)},
	{FORM_L64, "Rx Data Bytes", REPORT_FIELD(vaplevel_stats, rx_data_bytes)},
	{FORM_L64, "Rx Data Payload Bytes", REPORT_FIELD(vaplevel_stats, rx_data_payload_bytes)},
	{FORM_HEADING, "Tx Data Packets per AC:\n", 0, 0},
	{FORM_AC, "", REPORT_FIELD(vaplevel_stats, tx_data_packets_ac)},
	{FORM_HEADING, "Rx Data Packets per AC:\n", 0, 0},
	{FORM_AC, "", REPORT_FIELD(vaplevel_stats, rx_data_packets_ac)},
	{FORM_L64, "Tx Unicast Data Packets", REPORT_FIELD(vaplevel_stats, tx_ucast_data_packets)},
	{FORM_L64, "Rx Unicast Data Packets", REPORT_FIELD(vaplevel_stats, rx_ucast_data_packets)},
	{FORM_L64, "Tx Multi/Broadcast Data Packets",
	 REPORT_FIELD(vaplevel_stats, tx_mbcast_data_packets)},
	{FORM_L64, "Rx Multi/Broadcast Data Packets",
	 REPORT_FIELD(vaplevel_stats, rx_mbcast_data_packets)},
	{FORM_L64, "Last Packet Error Rate(PER)", REPORT_FIELD(vaplevel_stats, last_per)},
};
constexpr line_spec VAP_BCAST_TX_LINES[] = {
	{FORM_L64, "Tx Broadcast Data Packets",
	 REPORT_FIELD(vaplevel_stats, tx_bcast_data_packets)},
	{FORM_L64, "Tx Broadcast Data Bytes", REPORT_FIELD(vaplevel_stats, tx_bcast_data_bytes)},
};
constexpr line_spec VAP_BCAST_RX_LINES[] = {
	{FORM_L64, "Rx Broadcast Data Packets",
	 REPORT_FIELD(vaplevel_stats, rx_bcast_data_packets)},
};
constexpr line_spec VAP_TAIL_LINES[] = {
	{FORM_L64, "Rx errors", REPORT_FIELD(vaplevel_stats, rx_err)},
	{FORM_L64, "Rx Dropped", REPORT_FIELD(vaplevel_stats, rx_dropped)},
	{FORM_L64, "Tx failures", REPORT_FIELD(vaplevel_stats, tx_failures)},
	{FORM_L64, "Tx Dropped", REPORT_FIELD(vaplevel_stats, tx_dropped)},
	{FORM_L64, "Tx Mgmt Failures", REPORT_FIELD(vaplevel_stats, tx_mgmt_failures)},
	{FORM_L64, "Host Discard", REPORT_FIELD(vaplevel_stats, host_discard)},
	{FORM_L64, "Rx MIC Errors", REPORT_FIELD(vaplevel_stats, rx_micerr)},
	{FORM_L64, "Rx PN Errors", REPORT_FIELD(vaplevel_stats, rx_pnerr)},
	{FORM_L64, "Last Tx rate for unicast Packets       ",
	 REPORT_FIELD(vaplevel_stats, last_tx_rate_ucast)},
	{FORM_L64, "Last Tx rate for unicast Packets(mcs)  ",
	 REPORT_FIELD(vaplevel_stats, last_tx_rate_mcs_ucast)},
	{FORM_L64, "Last Tx rate for multicast Packets     ",
	 REPORT_FIELD(vaplevel_stats, last_tx_rate_mcast)},
	{FORM_L64, "Last Tx rate for multicast Packets(mcs)",
	 REPORT_FIELD(vaplevel_stats, last_tx_rate_mcs_mcast)},
	{FORM_L32, "Total number of offchan TX mgmt frames",
	 REPORT_FIELD(vaplevel_stats, offchan_tx_mgmt)},
	{FORM_L32, "Total number of offchan TX data frames",
	 REPORT_FIELD(vaplevel_stats, offchan_tx_data)},
	{FORM_L32, "Number of failed offchan TX frames",
	 REPORT_FIELD(vaplevel_stats, offchan_tx_failed)},
	{FORM_L64, "Total beacons sent to fw in SWBA intr",
	 REPORT_FIELD(vaplevel_stats, beacons_swba)},
	{FORM_L64, "Retries", REPORT_FIELD(vaplevel_stats, retries)},
	{FORM_L64, "Tx Mgmt Packets", REPORT_FIELD(vaplevel_stats, tx_mgmt_packets)},
	{FORM_L64, "Rx Mgmt Packets", REPORT_FIELD(vaplevel_stats, rx_mgmt_packets)},
	{FORM_L64, "Connections refuse Radio limit",
	 REPORT_FIELD(vaplevel_stats, conn_refuse_radio_limit)},
	{FORM_L64, "Connections refuse Vap limit",
	 REPORT_FIELD(vaplevel_stats, conn_refuse_vap_limit)},
	{FORM_L64, "802.11 Auth Attempts", REPORT_FIELD(vaplevel_stats, auth_attempts)},
	{FORM_L64, "802.11 Auth Success", REPORT_FIELD(vaplevel_stats, auth_success)},
	{FORM_L64, "MLME Authorize Attempts",
	 REPORT_FIELD(vaplevel_stats, mlme_authorize_attempts)},
	{FORM_L64, "MLME Authorize Success", REPORT_FIELD(vaplevel_stats, mlme_authorize_success)},
	{FORM_L64, "Peer delete req", REPORT_FIELD(vaplevel_stats, peer_delete_req)},
	{FORM_L64, "Peer delete resp", REPORT_FIELD(vaplevel_stats, peer_delete_resp)},
	{FORM_L64, "Peer delete all req", REPORT_FIELD(vaplevel_stats, peer_delete_all_req)},
	{FORM_L64, "Peer delete all resp", REPORT_FIELD(vaplevel_stats, peer_delete_all_resp)},
	{FORM_HEADING, "Excessive retries per AC:\n", 0, 0},
	{FORM_AC, "", REPORT_FIELD(vaplevel_stats, excessive_retries_ac)},
	{FORM_L64, "Beacon success", REPORT_FIELD(vaplevel_stats, beacon_success)},
	{FORM_L64, "Beacon failed", REPORT_FIELD(vaplevel_stats, beacon_failed)},
	{FORM_L64, "Probe request drops", REPORT_FIELD(vaplevel_stats, probe_req_drops)},
	{FORM_L64, "OOB probe requests", REPORT_FIELD(vaplevel_stats, oob_probe_reqs)},
	{FORM_L64, "Wildcard probe requests drops",
	 REPORT_FIELD(vaplevel_stats, wildcard_probe_req_drops)},
	{FORM_L64, "FILS enable", REPORT_FIELD(vaplevel_stats, fils_enable)},
	{FORM_L64, "FILS frames sent", REPORT_FIELD(vaplevel_stats, fils_frames_sent)},
	{FORM_L64, "FILS frames sent fail", REPORT_FIELD(vaplevel_stats, fils_frames_sent_fail)},
	{FORM_HEADING, "6GHz stats:\n", 0, 0},
	{FORM_L64, " unsolicited probe response success",
	 REPORT_FIELD(vaplevel_stats, unsolicited_prb_resp_success)},
	{FORM_L64, " unsolicited probe response failed",
	 REPORT_FIELD(vaplevel_stats, unsolicited_prb_resp_failed)},
	{FORM_L64, " 20TU probe response status",
	 REPORT_FIELD(vaplevel_stats, prb_resp_20tu_status)},
	{FORM_L64, " 20TU probe response interval",
	 REPORT_FIELD(vaplevel_stats, prb_resp_20tu_interval)},
	{FORM_L64, "Non-Tx Profile rollback count when ema_ext enabled",
	 REPORT_FIELD(vaplevel_stats, non_tx_profile_rollback)},
	{FORM_L64, "IE Overflow count for Tx/Non-Tx VAP Beacon resource overflow",
	 REPORT_FIELD(vaplevel_stats, ie_overflow)},
	{FORM_L64, "Total number of dpp offchan tx mgmt frames queued",
	 REPORT_FIELD(vaplevel_stats, dpp_offchan_tx_queued)},
	{FORM_L64, "Total number of dpp offchan tx mgmt frames completed",
	 REPORT_FIELD(vaplevel_stats, dpp_offchan_tx_completed)},
	{FORM_L16, "TX/RX EAPOL M1 Packet Count", REPORT_FIELD(vaplevel_stats, eapol_m1_count)},
	{FORM_L16, "TX/RX EAPOL M2 Packet Count", REPORT_FIELD(vaplevel_stats, eapol_m2_count)},
	{FORM_L16, "TX/RX EAPOL M3 Packet Count", REPORT_FIELD(vaplevel_stats, eapol_m3_count)},
	{FORM_L16, "TX/RX EAPOL M4 Packet Count", REPORT_FIELD(vaplevel_stats, eapol_m4_count)},
};
REPORT_TABLE(VAP_HEAD, VAP_HEAD_LINES);
REPORT_TABLE(VAP_BCAST_TX, VAP_BCAST_TX_LINES);
REPORT_TABLE(VAP_BCAST_RX, VAP_BCAST_RX_LINES);
REPORT_TABLE(VAP_TAIL, VAP_TAIL_LINES);

} /* namespace */

int vaplevel_display_stats(FILE *stream, vaplevel_stats *vap, int recursive)
{
	NORVIS_ASSERT(vap != nullptr, "vapstats != NULL", 2488, "vaplevel_display_stats");

	const radiolevel_stats *radio = reinterpret_cast<const radiolevel_stats *>(vap->hdr.parent);
	fprintf(stream, "VAP Level Stats: %.*s (under radio %.*s)\n", REPORT_IFNAME_MAX,
		vap->ifname, REPORT_IFNAME_MAX, radio->ifname);
	report_lines(stream, vap, VAP_HEAD);
	report_or_text(stream, report_l32, "Average Tx Rate (kbps)", vap->txrx_rate_available,
		       vap->avg_tx_rate, VAP_UNAVAILABLE);
	report_or_text(stream, report_l32, "Average Rx Rate (kbps)", vap->txrx_rate_available,
		       vap->avg_rx_rate, VAP_UNAVAILABLE);
	report_l64(stream, "Tx multicast Data Packets",
		   multicast_only(vap->tx_mbcast_data_packets, vap->tx_bcast_data_packets));
	report_lines(stream, vap, VAP_BCAST_TX);
	report_l64(stream, "Rx multicast Data Packets",
		   multicast_only(vap->rx_mbcast_data_packets, vap->rx_bcast_data_packets));
	report_lines(stream, vap, VAP_BCAST_RX);
	report_l64(stream, "Packets Dropped", vap->tx_dropped + vap->rx_dropped);
	report_l64(stream, "Packets Errored", vap->rx_err + vap->tx_failures);
	report_lines(stream, vap, VAP_TAIL);
	fputc('\n', stream);

	if (recursive) {
		for (stats_hdr *node = vap->hdr.child; node != NULL; node = node->next)
			nodelevel_display_stats(stream, reinterpret_cast<nodelevel_stats *>(node));
	}
	return 0;
}

} /* namespace norvis */
