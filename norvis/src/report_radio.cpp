/*
 * Radio report: the radio's own counters, its EMA/MBSSID group block and,
 * when asked, the reports of its VAPs.
 */
#include "report_internal.h"

namespace norvis
{

namespace
{

constexpr const char *radio_unavailable = "<DISABLED>";
constexpr uint32_t ema_group_slots = 9;
constexpr uint32_t tx_vap_id_disabled = 255;

void radio_group_block(FILE *stream, const radiolevel_stats *radio)
{
	if (!radio->ema_enab) {
		report_l32(stream, "Number of Active Vaps", radio->active_vaps[0]);
		return;
	}
	for (uint32_t g = 0; g < radio->ema_group_count && g < ema_group_slots; g++) {
		if (radio->ema_group_count != 1)
			fprintf(stream, "EMA/MBSSID stats for group id:%d -------\n",
			        static_cast<int>(g));
		if (radio->profile_periodicity[g] != 0)
			report_l32(stream, "Current profile periodicity",
			           radio->profile_periodicity[g]);
		else
			report_ltxt(stream, "Current profile periodicity", radio_unavailable);
		report_l32(stream, "Number of Active Vaps", radio->active_vaps[g]);
		if (radio->tx_vap_id[g] != tx_vap_id_disabled)
			report_l32(stream, "TX Vap ID", radio->tx_vap_id[g]);
		else
			report_ltxt(stream, "TX Vap ID", radio_unavailable);
	}
}

} // namespace

int radiolevel_display_stats(FILE *stream, radiolevel_stats *radio, int recursive)
{
	NORVIS_ASSERT(radio != NULL, "radiostats != NULL", 2125, "radiolevel_display_stats");

	fprintf(stream, "Radio Level Stats: %.*s\n", REPORT_IFNAME_MAX, radio->ifname);
	report_l64(stream, "Tx Data Packets", radio->tx_data_packets);
	report_l64(stream, "Tx Data Bytes", radio->tx_data_bytes);
	report_l64(stream, "Rx Data Packets", radio->rx_data_packets);
	report_l64(stream, "Rx Data Bytes", radio->rx_data_bytes);
	report_l64(stream, "Tx Unicast Data Packets", radio->tx_ucast_data_packets);
	report_l64(stream, "Tx Multi/Broadcast Data Packets", radio->tx_mbcast_data_packets);
	fputs("Tx Data Packets per AC:\n", stream);
	report_ac_lines(stream, radio->tx_data_packets_ac);
	fputs("Rx Data Packets per AC:\n", stream);
	report_ac_lines(stream, radio->rx_data_packets_ac);
	if (radio->chan_util_enab)
		report_l16(stream, "Channel Utilization (0-255)", radio->chan_util);
	else
		report_ltxt(stream, "Channel Utilization (0-255)", radio_unavailable);
	report_l64(stream, "Tx Beacon Frames", radio->tx_beacon_frames);
	report_l64(stream, "Tx Mgmt Frames", radio->tx_mgmt_frames);
	report_l64(stream, "Rx Mgmt Frames", radio->rx_mgmt_frames);
	report_l64(stream, "Rx Mgmt Frames dropped(RSSI too low)", radio->rx_mgmt_frames_rssi_drop);
	report_l64(stream, "Tx Ctl Frames", radio->tx_ctl_frames);
	report_l64(stream, "Rx Ctl Frames", radio->rx_ctl_frames);
	report_l8(stream, "Rx RSSI", radio->rx_rssi);
	report_l64(stream, "Rx PHY errors", radio->rx_phyerr);
	report_l64(stream, "Rx CRC errors", radio->rx_crcerr);
	report_l64(stream, "Rx MIC errors", radio->rx_micerr);
	report_l64(stream, "Rx Decryption errors", radio->rx_decrypterr);
	report_l64(stream, "Rx PN errors", radio->rx_pnerr);
	report_l64(stream, "Rx errors", radio->rx_err);
	report_l64(stream, "Tx failures", radio->tx_failures);
	report_l64(stream, "Tx Dropped", radio->tx_dropped);
	report_l64(stream, "Connections refuse Radio limit", radio->conn_refuse_radio_limit);
	report_l64(stream, "Connections refuse Vap limit", radio->conn_refuse_vap_limit);
	report_l64(stream, "802.11 Auth Attempts", radio->auth_attempts);
	report_l64(stream, "802.11 Auth Success", radio->auth_success);
	report_l64(stream, "MLME Authorize Attempts", radio->mlme_authorize_attempts);
	report_l64(stream, "MLME Authorize Success", radio->mlme_authorize_success);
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

	if (radio->thrput_enab)
		report_l32(stream, "Throughput (kbps)", radio->thrput);
	else
		report_ltxt(stream, "Throughput (kbps)", radio_unavailable);
	if (radio->prdic_per_enab)
		report_l8(stream, "PER over configured period (%)", radio->prdic_per);
	else
		report_ltxt(stream, "PER over configured period (%)", radio_unavailable);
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

} // namespace norvis
