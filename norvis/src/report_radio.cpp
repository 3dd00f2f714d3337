/*
 * Radio report: the radio's own counters, its EMA/MBSSID group block and,
 * when asked, the reports of its VAPs.
 */
#include "report_lines.h"

namespace norvis {

namespace {

constexpr const char *RADIO_UNAVAILABLE = "<DISABLED>";
// Upper bound for the group index into the per-group arrays of the radio.
constexpr uint32_t EMA_GROUP_SLOTS = 9;
constexpr uint32_t TX_VAP_ID_DISABLED = 255;

REPORT_TABLE(RADIO_HEAD, RADIO_HEAD_LINES);
REPORT_TABLE(RADIO_BODY, RADIO_BODY_LINES);
REPORT_TABLE(RADIO_TAIL, RADIO_TAIL_LINES);

void radio_group_block(FILE *stream, const radiolevel_stats *radio)
{
	// With EMA off, slot 0 holds the one count that is shown, and neither the periodicity nor the
	// transmitting VAP is printed.
	if (!radio->ema_enab) {
		report_l32(stream, "Number of Active Vaps", radio->active_vaps[0]);
		return;
	}
	// The group count is held to the slot count before it is used as an index, so a count of 12
	// prints groups 0 to 8.
	for (uint32_t g = 0; g < radio->ema_group_count && g < EMA_GROUP_SLOTS; g++) {
		// The heading is left out for a single group, where there is nothing to tell apart.
		if (radio->ema_group_count != 1)
			fprintf(stream, "EMA/MBSSID stats for group id:%d -------\n",
				static_cast<int>(g));
		// A periodicity of 0 stands for no value and prints the placeholder text, as the reserved
		// VAP id does below.
		report_or_text(stream, report_l32, "Current profile periodicity",
			       radio->profile_periodicity[g] != 0, radio->profile_periodicity[g],
			       RADIO_UNAVAILABLE);
		report_l32(stream, "Number of Active Vaps", radio->active_vaps[g]);
		report_or_text(stream, report_l32, "TX Vap ID",
			       radio->tx_vap_id[g] != TX_VAP_ID_DISABLED, radio->tx_vap_id[g],
			       RADIO_UNAVAILABLE);
	}
}

} /* namespace */

int radiolevel_display_stats(FILE *stream, radiolevel_stats *radio, int recursive)
{
	NORVIS_ASSERT(radio != nullptr, "radiostats != NULL", 2125, "radiolevel_display_stats");

	fprintf(stream, "Radio Level Stats: %.*s\n", REPORT_IFNAME_MAX, radio->ifname);
	report_lines(stream, radio, RADIO_HEAD);
	// The flag decides between the number and the placeholder, so a real utilization of 0 stays
	// distinct from one that was not measured.
	report_or_text(stream, report_l16, "Channel Utilization (0-255)", radio->chan_util_enab,
		       radio->chan_util, RADIO_UNAVAILABLE);
	report_lines(stream, radio, RADIO_BODY);

	radio_group_block(stream, radio);

	report_or_text(stream, report_l32, "Throughput (kbps)", radio->thrput_enab, radio->thrput,
		       RADIO_UNAVAILABLE);
	report_or_text(stream, report_l8, "PER over configured period (%)", radio->prdic_per_enab,
		       radio->prdic_per, RADIO_UNAVAILABLE);
	report_lines(stream, radio, RADIO_TAIL);
	fputc('\n', stream);

	// VAPs are printed in list order with recursion on, so each one is followed by its stations.
	if (recursive) {
		for (stats_hdr *vap = radio->hdr.child; vap != NULL; vap = vap->next)
			vaplevel_display_stats(stream, reinterpret_cast<vaplevel_stats *>(vap), 1);
	}
	return 0;
}

} /* namespace norvis */
