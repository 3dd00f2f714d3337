/*
 * AP report: totals and averages over every radio of the access point and,
 * when asked, the report of each radio and everything below it.
 */
#include "report_internal.h"

namespace norvis
{

namespace
{

constexpr const char *ap_disabled = "<DISABLED>";
constexpr const char *ap_no_station = "<NO STA>";

void ap_totals(FILE *stream, const aplevel_stats *ap)
{
	fputs("WLAN Stats:\n", stream);
	report_l64(stream, "Tx Data Packets", ap->tx_data_packets);
	report_l64(stream, "Tx Data Bytes", ap->tx_data_bytes);
	report_l64(stream, "Rx Data Packets", ap->rx_data_packets);
	report_l64(stream, "Rx Data Bytes", ap->rx_data_bytes);
	report_l64(stream, "Tx Unicast Data Packets", ap->tx_ucast_data_packets);
	report_l64(stream, "Tx Multi/Broadcast Data Packets", ap->tx_mbcast_data_packets);
	if (ap->res_util_enab)
		report_l16(stream, "Resource Utilization (0-255)", ap->res_util);
	else
		report_ltxt(stream, "Resource Utilization (0-255)", ap_disabled);
	if (ap->txrx_rate_available) {
		report_l32(stream, "Average Tx Rate (kbps)", ap->avg_tx_rate);
		report_l32(stream, "Average Rx Rate (kbps)", ap->avg_rx_rate);
	} else {
		report_ltxt(stream, "Average Tx Rate (kbps)", ap_no_station);
		report_ltxt(stream, "Average Rx Rate (kbps)", ap_no_station);
	}
	report_l64(stream, "Rx PHY errors", ap->rx_phyerr);
	report_l64(stream, "Rx CRC errors", ap->rx_crcerr);
	report_l64(stream, "Rx MIC errors", ap->rx_micerr);
	report_l64(stream, "Rx Decryption errors", ap->rx_decrypterr);
	report_l64(stream, "Rx PN errors", ap->rx_pnerr);
	report_l64(stream, "Rx errors", ap->rx_err);
	report_l64(stream, "Tx failures", ap->tx_failures);
	report_l64(stream, "Tx Dropped", ap->tx_dropped);
	if (ap->thrput_enab)
		report_l32(stream, "Throughput (kbps)", ap->thrput);
	else
		report_ltxt(stream, "Throughput (kbps)", ap_disabled);
	report_l8(stream, "Total PER (%)", ap->total_per);
	if (ap->prdic_per_enab)
		report_l8(stream, "PER over configured period (%)", ap->prdic_per);
	else
		report_ltxt(stream, "PER over configured period (%)", ap_disabled);
	fputc('\n', stream);
}

} // namespace

int aplevel_display_stats(FILE *stream, aplevel_stats *ap, int recursive)
{
	fputs("AP Level Stats:\n\n", stream);
	if (ap->hdr.child == NULL)
		fputs("WLAN stats:\nNo radio interfaces found\n\n", stream);
	else
		ap_totals(stream, ap);

	if (recursive) {
		for (stats_hdr *radio = ap->hdr.child; radio != NULL; radio = radio->next)
			radiolevel_display_stats(stream,
			                         reinterpret_cast<radiolevel_stats *>(radio), 1);
	}
	return 0;
}

} // namespace norvis
