/*
 * VAP report: the VAP's counters with the derived multicast, dropped and
 * errored totals and, when asked, the reports of its stations.
 */
#include "report_lines.h"

namespace norvis {

namespace {

constexpr const char *VAP_UNAVAILABLE = "<NO STA/AP>";

/* The multicast share of a multicast-and-broadcast total; a total below the
   broadcast count is printed unchanged. */
uint64_t multicast_only(uint64_t mbcast, uint64_t bcast)
{
	return mbcast < bcast ? mbcast : mbcast - bcast;
}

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
