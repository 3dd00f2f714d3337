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

} /* namespace */

int vaplevel_display_stats(FILE *stream, vaplevel_stats *vap, int recursive)
{
	NORVIS_ASSERT(vap != nullptr, "vapstats != NULL", 2488, "vaplevel_display_stats");

	const radiolevel_stats *radio = reinterpret_cast<const radiolevel_stats *>(vap->hdr.parent);
	fprintf(stream, "VAP Level Stats: %.*s (under radio %.*s)\n", REPORT_IFNAME_MAX,
		vap->ifname, REPORT_IFNAME_MAX, radio->ifname);
	report_l64(stream, "Tx Data Packets", vap->tx_data_packets);
	report_l64(stream, "Tx Data Bytes", vap->tx_data_bytes);
	report_l64(stream, "Tx Offer Data Packets", vap->tx_offer_data_packets);
	report_l64(stream, "Tx Offer Data Bytes", vap->tx_offer_data_bytes);
	report_l64(stream, "Tx Data Payload Bytes", vap->tx_data_payload_bytes);
	report_l64(stream, "Tx Eapol Packets", vap->tx_eapol_packets);
	report_l64(stream, "Rx Data Packets", vap->rx_data_packets);
	report_l64(stream, "Rx Data Bytes", vap->rx_data_bytes);
	report_l64(stream, "Rx Data Payload Bytes", vap->rx_data_payload_bytes);
	fputs("Tx Data Packets per AC:\n", stream);
	report_ac_lines(stream, vap->tx_data_packets_ac);
	fputs("Rx Data Packets per AC:\n", stream);
	report_ac_lines(stream, vap->rx_data_packets_ac);
	report_l64(stream, "Tx Unicast Data Packets", vap->tx_ucast_data_packets);
	report_l64(stream, "Rx Unicast Data Packets", vap->rx_ucast_data_packets);
	report_l64(stream, "Tx Multi/Broadcast Data Packets", vap->tx_mbcast_data_packets);
	report_l64(stream, "Rx Multi/Broadcast Data Packets", vap->rx_mbcast_data_packets);
	report_l64(stream, "Last Packet Error Rate(PER)", vap->last_per);
	report_or_text(stream, report_l32, "Average Tx Rate (kbps)", vap->txrx_rate_available,
		       vap->avg_tx_rate, VAP_UNAVAILABLE);
	report_or_text(stream, report_l32, "Average Rx Rate (kbps)", vap->txrx_rate_available,
		       vap->avg_rx_rate, VAP_UNAVAILABLE);
	report_l64(stream, "Tx multicast Data Packets",
		   multicast_only(vap->tx_mbcast_data_packets, vap->tx_bcast_data_packets));
	report_l64(stream, "Tx Broadcast Data Packets", vap->tx_bcast_data_packets);
	report_l64(stream, "Tx Broadcast Data Bytes", vap->tx_bcast_data_bytes);
	report_l64(stream, "Rx multicast Data Packets",
		   multicast_only(vap->rx_mbcast_data_packets, vap->rx_bcast_data_packets));
	report_l64(stream, "Rx Broadcast Data Packets", vap->rx_bcast_data_packets);
	report_l64(stream, "Packets Dropped", vap->tx_dropped + vap->rx_dropped);
	report_l64(stream, "Packets Errored", vap->rx_err + vap->tx_failures);
	report_l64(stream, "Rx errors", vap->rx_err);
	report_l64(stream, "Rx Dropped", vap->rx_dropped);
	report_l64(stream, "Tx failures", vap->tx_failures);
	report_l64(stream, "Tx Dropped", vap->tx_dropped);
	report_l64(stream, "Tx Mgmt Failures", vap->tx_mgmt_failures);
	report_l64(stream, "Host Discard", vap->host_discard);
	report_l64(stream, "Rx MIC Errors", vap->rx_micerr);
	report_l64(stream, "Rx PN Errors", vap->rx_pnerr);
	report_l64(stream, "Last Tx rate for unicast Packets       ", vap->last_tx_rate_ucast);
	report_l64(stream, "Last Tx rate for unicast Packets(mcs)  ", vap->last_tx_rate_mcs_ucast);
	report_l64(stream, "Last Tx rate for multicast Packets     ", vap->last_tx_rate_mcast);
	report_l64(stream, "Last Tx rate for multicast Packets(mcs)", vap->last_tx_rate_mcs_mcast);
	report_l32(stream, "Total number of offchan TX mgmt frames", vap->offchan_tx_mgmt);
	report_l32(stream, "Total number of offchan TX data frames", vap->offchan_tx_data);
	report_l32(stream, "Number of failed offchan TX frames", vap->offchan_tx_failed);
	report_l64(stream, "Total beacons sent to fw in SWBA intr", vap->beacons_swba);
	report_l64(stream, "Retries", vap->retries);
	report_l64(stream, "Tx Mgmt Packets", vap->tx_mgmt_packets);
	report_l64(stream, "Rx Mgmt Packets", vap->rx_mgmt_packets);
	report_connection_totals(stream, vap);
	report_l64(stream, "Peer delete req", vap->peer_delete_req);
	report_l64(stream, "Peer delete resp", vap->peer_delete_resp);
	report_l64(stream, "Peer delete all req", vap->peer_delete_all_req);
	report_l64(stream, "Peer delete all resp", vap->peer_delete_all_resp);
	fputs("Excessive retries per AC:\n", stream);
	report_ac_lines(stream, vap->excessive_retries_ac);
	report_l64(stream, "Beacon success", vap->beacon_success);
	report_l64(stream, "Beacon failed", vap->beacon_failed);
	report_l64(stream, "Probe request drops", vap->probe_req_drops);
	report_l64(stream, "OOB probe requests", vap->oob_probe_reqs);
	report_l64(stream, "Wildcard probe requests drops", vap->wildcard_probe_req_drops);
	report_l64(stream, "FILS enable", static_cast<uint64_t>(vap->fils_enable));
	report_l64(stream, "FILS frames sent", vap->fils_frames_sent);
	report_l64(stream, "FILS frames sent fail", vap->fils_frames_sent_fail);
	fputs("6GHz stats:\n", stream);
	report_l64(stream, " unsolicited probe response success",
		   vap->unsolicited_prb_resp_success);
	report_l64(stream, " unsolicited probe response failed", vap->unsolicited_prb_resp_failed);
	report_l64(stream, " 20TU probe response status", vap->prb_resp_20tu_status);
	report_l64(stream, " 20TU probe response interval", vap->prb_resp_20tu_interval);
	report_l64(stream, "Non-Tx Profile rollback count when ema_ext enabled",
		   vap->non_tx_profile_rollback);
	report_l64(stream, "IE Overflow count for Tx/Non-Tx VAP Beacon resource overflow",
		   vap->ie_overflow);
	report_l64(stream, "Total number of dpp offchan tx mgmt frames queued",
		   vap->dpp_offchan_tx_queued);
	report_l64(stream, "Total number of dpp offchan tx mgmt frames completed",
		   vap->dpp_offchan_tx_completed);
	report_l16(stream, "TX/RX EAPOL M1 Packet Count", vap->eapol_m1_count);
	report_l16(stream, "TX/RX EAPOL M2 Packet Count", vap->eapol_m2_count);
	report_l16(stream, "TX/RX EAPOL M3 Packet Count", vap->eapol_m3_count);
	report_l16(stream, "TX/RX EAPOL M4 Packet Count", vap->eapol_m4_count);
	fputc('\n', stream);

	if (recursive) {
		for (stats_hdr *node = vap->hdr.child; node != NULL; node = node->next)
			nodelevel_display_stats(stream, reinterpret_cast<nodelevel_stats *>(node));
	}
	return 0;
}

} /* namespace norvis */
