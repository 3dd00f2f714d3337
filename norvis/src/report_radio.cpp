/*
 * Radio report: the radio's own counters, its EMA/MBSSID group block and,
 * when asked, the reports of its VAPs.
 */
#include "report_internal.h"

namespace norvis {

namespace {

constexpr const char *RADIO_UNAVAILABLE = "<DISABLED>";
constexpr uint32_t EMA_GROUP_SLOTS = 9;
constexpr uint32_t TX_VAP_ID_DISABLED = 255;

void radio_group_block(FILE *stream, const radiolevel_stats *radio)
{
	if (!radio->ema_enab) {
		report_l32(stream, "Number of Active Vaps", radio->active_vaps[0]);
		return;
	}
	for (uint32_t g = 0; g < radio->ema_group_count && g < EMA_GROUP_SLOTS; g++) {
		if (radio->ema_group_count != 1)
			fprintf(stream, "EMA/MBSSID stats for group id:%d -------\n",
				static_cast<int>(g));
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
	report_data_totals(stream, radio);
	fputs("Tx Data Packets per AC:\n", stream);
	report_ac_lines(stream, radio->tx_data_packets_ac);
	fputs("Rx Data Packets per AC:\n", stream);
	report_ac_lines(stream, radio->rx_data_packets_ac);
	report_or_text(stream, report_l16, "Channel Utilization (0-255)", radio->chan_util_enab,
		       radio->chan_util, RADIO_UNAVAILABLE);
	report_l64(stream, "Tx Beacon Frames", radio->tx_beacon_frames);
	report_l64(stream, "Tx Mgmt Frames", radio->tx_mgmt_frames);
	report_l64(stream, "Rx Mgmt Frames", radio->rx_mgmt_frames);
	report_l64(stream, "Rx Mgmt Frames dropped(RSSI too low)", radio->rx_mgmt_frames_rssi_drop);
	report_l64(stream, "Tx Ctl Frames", radio->tx_ctl_frames);
	report_l64(stream, "Rx Ctl Frames", radio->rx_ctl_frames);
	report_l8(stream, "Rx RSSI", radio->rx_rssi);
	report_error_totals(stream, radio);
	report_connection_totals(stream, radio);
	report_l8(stream, "Self BSS chan util", radio->self_bss_util);
	report_l8(stream, "OBSS chan util", radio->obss_util);
	fputs("brixon_cycle_counts:\n", stream);
	report_ls16(stream, "brixon_cycle_cnt: Chan NF (BDF averaged NF_dBm)", radio->chan_nf);
	report_l32(stream, "brixon_cycle_cnt: Tx Frame Cnt", radio->tx_frame_cnt);
	report_l32(stream, "brixon_cycle_cnt: Rx Frame Cnt", radio->rx_frame_cnt);
	report_l32(stream, "brixon_cycle_cnt: Rx Clear Cnt", radio->rx_clear_cnt);
	report_l32(stream, "brixon_cycle_cnt: Cycle Cnt", radio->cycle_cnt);
	report_l32(stream, "brixon_cycle_cnt: Phy Err Cnt", radio->phy_err_cnt);
	report_l32(stream, "brixon_cycle_cnt: Chan Tx Pwr", radio->chan_tx_pwr);

	radio_group_block(stream, radio);

	report_or_text(stream, report_l32, "Throughput (kbps)", radio->thrput_enab, radio->thrput,
		       RADIO_UNAVAILABLE);
	report_or_text(stream, report_l8, "PER over configured period (%)", radio->prdic_per_enab,
		       radio->prdic_per, RADIO_UNAVAILABLE);
	report_l8(stream, "Total PER (%)", radio->total_per);
	fputs("Co-located RNR stats:\n", stream);
	report_l32(stream, " Created vap:", radio->rnr_created_vaps);
	report_l32(stream, " Active vap:", radio->rnr_active_vaps);
	report_l32(stream, " RNR count:", radio->rnr_count);
	report_l32(stream, " 6GHz SoC status:", radio->soc_6ghz_status);
	fputc('\n', stream);

	if (recursive) {
		for (stats_hdr *vap = radio->hdr.child; vap != NULL; vap = vap->next)
			vaplevel_display_stats(stream, reinterpret_cast<vaplevel_stats *>(vap), 1);
	}
	return 0;
}

} /* namespace norvis */
