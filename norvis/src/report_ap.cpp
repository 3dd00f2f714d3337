/*
 * AP report: totals and averages over every radio of the access point and,
 * when asked, the report of each radio and everything below it.
 */
#include "report_lines.h"

namespace norvis {

namespace {

constexpr const char *AP_DISABLED = "<DISABLED>";
constexpr const char *AP_NO_STATION = "<NO STA>";

REPORT_TABLE(AP_DATA, AP_DATA_LINES);
REPORT_TABLE(AP_ERRORS, AP_ERROR_LINES);

// Runs of plain fields alternate with lines that depend on a flag, which a packed table cannot
// express; the order of the calls is the order of the report. Total PER has no flag and is printed
// as it stands.
void ap_totals(FILE *stream, const aplevel_stats *ap)
{
	report_lines(stream, ap, AP_DATA);
	report_or_text(stream, report_l16, "Resource Utilization (0-255)", ap->res_util_enab,
		       ap->res_util, AP_DISABLED);
	// Both rates hang on the one flag, so they show numbers or the AP_NO_STATION text together.
	report_or_text(stream, report_l32, "Average Tx Rate (kbps)", ap->txrx_rate_available,
		       ap->avg_tx_rate, AP_NO_STATION);
	report_or_text(stream, report_l32, "Average Rx Rate (kbps)", ap->txrx_rate_available,
		       ap->avg_rx_rate, AP_NO_STATION);
	report_lines(stream, ap, AP_ERRORS);
	report_or_text(stream, report_l32, "Throughput (kbps)", ap->thrput_enab, ap->thrput,
		       AP_DISABLED);
	report_l8(stream, "Total PER (%)", ap->total_per);
	report_or_text(stream, report_l8, "PER over configured period (%)", ap->prdic_per_enab,
		       ap->prdic_per, AP_DISABLED);
	fputc('\n', stream);
}

} /* namespace */

int aplevel_display_stats(FILE *stream, aplevel_stats *ap, int recursive)
{
	fputs("AP Level Stats:\n\n", stream);
	if (ap->hdr.child == NULL)
		fputs("WLAN stats:\nNo radio interfaces found\n\n", stream);
	else
		ap_totals(stream, ap);

	// With no radios the loop has nothing to visit, so the report ends after the notice above.
	if (recursive) {
		for (stats_hdr *radio = ap->hdr.child; radio != NULL; radio = radio->next)
			radiolevel_display_stats(stream,
						 reinterpret_cast<radiolevel_stats *>(radio), 1);
	}
	return 0;
}

} /* namespace norvis */
