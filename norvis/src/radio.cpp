/*
 * Radio-level gathering: the radio's own statistics record in the format the
 * driver reports, then its VAPs, whose counters are added into the radio.
 */
#include <stdlib.h>
#include <string.h>

#include "norvis_internal.h"

namespace norvis {

namespace {

/* Format query: the driver's statistics format for the radio (vendor: the result; ioctl: the record). */
int query_format(radiolevel_stats *radio, uint8_t *work)
{
	stats_request req = {static_cast<uint32_t>(RADIO_WORK_LEN), work, INDIRECT_RESULT_PRESET,
			     0};
	int ret = send_driver_command(radio->ifname, &req, sizeof req, GENERIC_RADIO_INDIRECT,
				      IOCTL_INDIRECT);
	// The query answers in one of two ways: with cfg80211_enabled set the format is the return
	// value of the command, otherwise it is the result member of req after the call, and ret goes
	// unused.
	return cfg80211_enabled ? ret : req.result;
}

// Two records pass through the same buffer one after the other, so the blocks of the first must be
// summed before the second clears it. The error counts are added to what the radio already holds,
// while the fields of the second record are assigned.
void read_format0(radiolevel_stats *radio, uint8_t *buf)
{
	memset(buf, 0, FMT0_LEN);
	send_driver_command(radio->ifname, buf, FMT0_LEN, GENERIC_RADIO_STATS, IOCTL_RADIO_STATS);
	for (size_t b = 0; b < FMT0_BLOCKS; b++) {
		size_t o = b * FMT0_BLOCK_LEN;
		radio->rx_crcerr += load_u64(buf, o + FMT0_CRCERR);
		// Each block adds its W count less its X, Y and Z counts: 100, 10, 5 and 3 add 82.
		radio->rx_phyerr +=
			load_u64(buf, o + FMT0_PHYERR_W) - load_u64(buf, o + FMT0_PHYERR_X) -
			load_u64(buf, o + FMT0_PHYERR_Y) - load_u64(buf, o + FMT0_PHYERR_Z);
	}

	memset(buf, 0, FMT0_EXT_LEN);
	stats_request req = {static_cast<uint32_t>(FMT0_EXT_LEN), buf, 0, 0};
	send_driver_command(radio->ifname, &req, sizeof req, GENERIC_RADIO_INDIRECT,
			    IOCTL_INDIRECT);
	radio->tx_mgmt_frames = load_u32(buf, FMT0_EXT_TX_MGMT);
	radio->rx_mgmt_frames = load_u32(buf, FMT0_EXT_RX_MGMT);
	radio->tx_beacon_frames = load_u32(buf, FMT0_EXT_TX_BEACON);
	radio->self_bss_util = load_u8(buf, FMT0_EXT_SELF_BSS_UTIL);
	radio->obss_util = load_u8(buf, FMT0_EXT_OBSS_UTIL);
	radio->rx_rssi = load_u8(buf, FMT0_EXT_RX_RSSI);
}

// One record supplies everything here and each field is assigned, so this has to run before
// add_vap_counters, which adds the VAPs' management frames on top of the two counts stored here.
void read_format12(radiolevel_stats *radio, uint8_t *buf)
{
	memset(buf, 0, FMT12_LEN);
	send_driver_command(radio->ifname, buf, FMT12_LEN, GENERIC_RADIO_STATS, IOCTL_RADIO_STATS);
	radio->tx_beacon_frames = load_u64(buf, FMT12_TX_BEACON);
	radio->tx_mgmt_frames = load_u32(buf, FMT12_TX_MGMT);
	// Widening the first operand makes the sum 64-bit: 4000000000 and 500000000 give 4500000000,
	// where a 32-bit sum would wrap to 205032704.
	radio->rx_mgmt_frames =
		uint64_t{load_u32(buf, FMT12_RX_MGMT_A)} + load_u32(buf, FMT12_RX_MGMT_B);
	radio->rx_ctl_frames = load_u32(buf, FMT12_RX_CTL);
	radio->rx_rssi = static_cast<uint8_t>(load_u32(buf, FMT12_RX_RSSI));
	radio->rx_phyerr =
		uint64_t{load_u32(buf, FMT12_RX_PHYERR_A)} + load_u32(buf, FMT12_PHY_ERR_CNT);
	radio->tx_ctl_frames = load_u32(buf, FMT12_TX_CTL);
	radio->self_bss_util = load_u8(buf, FMT12_SELF_BSS_UTIL);
	radio->obss_util = load_u8(buf, FMT12_OBSS_UTIL);
	radio->chan_nf = load_s16(buf, FMT12_CHAN_NF);
	radio->rx_mgmt_frames_rssi_drop = load_u32(buf, FMT12_RX_MGMT_RSSI_DROP);
	radio->tx_frame_cnt = load_u32(buf, FMT12_TX_FRAME_CNT);
	radio->rx_frame_cnt = load_u32(buf, FMT12_RX_FRAME_CNT);
	radio->rx_clear_cnt = load_u32(buf, FMT12_RX_CLEAR_CNT);
	radio->cycle_cnt = load_u32(buf, FMT12_CYCLE_CNT);
	radio->phy_err_cnt = load_u32(buf, FMT12_PHY_ERR_CNT);
	radio->chan_tx_pwr = load_u32(buf, FMT12_CHAN_TX_PWR);
	radio->rx_crcerr = load_u32(buf, FMT12_RX_CRCERR);
	radio->rnr_created_vaps = load_u32(buf, FMT12_RNR_CREATED_VAPS);
	radio->rnr_active_vaps = load_u32(buf, FMT12_RNR_ACTIVE_VAPS);
	radio->rnr_count = load_u32(buf, FMT12_RNR_COUNT);
	radio->soc_6ghz_status = load_u32(buf, FMT12_SOC_6GHZ_STATUS);
}

void add_vap_counters(radiolevel_stats *radio, const vaplevel_stats *vap)
{
	radio->tx_data_packets += vap->tx_data_packets;
	radio->tx_data_bytes += vap->tx_data_bytes;
	radio->rx_data_packets += vap->rx_data_packets;
	radio->rx_data_bytes += vap->rx_data_bytes;
	radio->tx_ucast_data_packets += vap->tx_ucast_data_packets;
	radio->tx_mbcast_data_packets += vap->tx_mbcast_data_packets;
	for (int i = 0; i < 4; i++) {
		radio->tx_data_packets_ac[i] += vap->tx_data_packets_ac[i];
		radio->rx_data_packets_ac[i] += vap->rx_data_packets_ac[i];
	}
	radio->rx_micerr += vap->rx_micerr;
	radio->rx_decrypterr += vap->rx_decrypterr;
	radio->rx_pnerr += vap->rx_pnerr;
	radio->rx_err += vap->rx_err;
	radio->tx_dropped += vap->tx_dropped;
	radio->tx_failures += vap->tx_failures;
	radio->conn_refuse_radio_limit += vap->conn_refuse_radio_limit;
	radio->conn_refuse_vap_limit += vap->conn_refuse_vap_limit;
	radio->auth_attempts += vap->auth_attempts;
	radio->auth_success += vap->auth_success;
	radio->mlme_authorize_attempts += vap->mlme_authorize_attempts;
	radio->mlme_authorize_success += vap->mlme_authorize_success;
	radio->tx_mgmt_frames += vap->tx_mgmt_packets;
	radio->rx_mgmt_frames += vap->rx_mgmt_packets;
}

/* The radio's own record, in the format the driver reports, and its total PER. */
void read_radio_record(radiolevel_stats *radio, uint8_t *work)
{
	// The format is narrowed to 8 bits before it is compared, so a return of -1 is stored as 255.
	// A value that matches none of the three formats reads no record and leaves the counters as
	// they were.
	radio->stats_format = static_cast<uint8_t>(query_format(radio, work));
	/* The work buffer is reused for the radio record; it is larger than every format. */
	if (radio->stats_format == RADIO_FORMAT_0)
		read_format0(radio, work);
	else if (radio->stats_format == RADIO_FORMAT_1 || radio->stats_format == RADIO_FORMAT_2)
		read_format12(radio, work);

	radio->thrput_enab = 0;
	radio->prdic_per_enab = 0;
	// A starting value: gather_vaps replaces it with the mean over the VAPs when the radio has
	// any.
	if (radio->stats_format == RADIO_FORMAT_0 || radio->stats_format == RADIO_FORMAT_1)
		radio->total_per = static_cast<uint8_t>(
			get_radio_priv_int_param(radio->ifname, PARAM_TOTAL_PER));
}

/* Gathers each VAP and folds its counters, utilisation, rates and PER into the radio. */
void gather_vaps(int sock, radiolevel_stats *radio, int recursive)
{
	// Taken before the loop, because the loop itself raises tx_beacon_frames. With a radio count
	// of 0 and VAPs that sent 10 and 20 beacons the result is 30; testing the live field instead
	// would stop at 10.
	const uint64_t own_beacons = radio->tx_beacon_frames;
	uint32_t util_sum = 0;
	uint16_t util_count = 0;
	rate_sum rates;
	uint16_t per_sum = 0, vap_count = 0;
	for (stats_hdr *h = radio->hdr.child; h; h = h->next) {
		auto *vap = reinterpret_cast<vaplevel_stats *>(h);
		vaplevel_gather_stats(sock, vap, recursive);

		uint8_t g = vap->ema_group_id;
		// Bounds the index into the per-group arrays; VAPs with a higher id are skipped. When
		// several VAPs carry one id, the values of the last in the list remain.
		if (g < 9) {
			radio->profile_periodicity[g] = vap->profile_periodicity;
			radio->active_vaps[g] = vap->active_vaps;
			radio->tx_vap_id[g] = vap->tx_vap_id;
		}
		add_vap_counters(radio, vap);
		if (own_beacons == 0)
			radio->tx_beacon_frames +=
				uint64_t{vap->beacon_success} + vap->beacon_failed;
		radio->chan_util_enab |= vap->chan_util_enab;
		// Only VAPs that report utilisation enter the mean: 100 and 50 beside a disabled VAP give
		// 75, not 50.
		if (vap->chan_util_enab) {
			util_sum += vap->chan_util;
			util_count++;
		}
		if (vap->txrx_rate_available) {
			radio->txrx_rate_available = 1;
			rates.add(vap);
		}
		per_sum = static_cast<uint16_t>(per_sum + static_cast<uint16_t>(vap->last_per));
		vap_count++;
	}
	// Guards the divisions by vap_count; without VAPs the PER from read_radio_record stands. The
	// PER mean takes in each VAP, so 10, 0 and 5 give 5.
	if (vap_count) {
		if (radio->chan_util_enab && util_count)
			radio->chan_util = static_cast<uint16_t>(util_sum / util_count);
		if (radio->txrx_rate_available)
			rates.store_mean(radio);
		radio->total_per = static_cast<uint8_t>(per_sum / vap_count);
	}
}

} /* namespace */

// The radio's own record is read first, since the VAP pass adds to its counters and tests its
// beacon count. The return value reports the allocation only; the results of the driver commands
// do not reach it.
int radiolevel_gather_stats(int sock, radiolevel_stats *radio, int recursive)
{
	NORVIS_ASSERT(radio != nullptr, "radiostats != NULL", 1823, "radiolevel_gather_stats");
	auto *work = static_cast<uint8_t *>(calloc(1, RADIO_WORK_LEN));
	if (!work) {
		printf("ERROR!! %s:%d Failed to allocate memory\n", "radiolevel_gather_stats",
		       1839);
		return OTHER_FAILURE;
	}
	scope_exit free_work([work] { free(work); });
	read_radio_record(radio, work);
	gather_vaps(sock, radio, recursive);
	return 0;
}

} /* namespace norvis */

using namespace norvis;

// The radio's rate is the sum of its VAPs' averages, not their mean: 300000 and 200000 store
// 500000. Each VAP accumulates its own rate before it is read here, and a radio without VAPs
// stores 0.
NORVIS_EXPORT void radiolevel_accumulate_txrx_rate(radiolevel_stats *radio)
{
	uint64_t tx = 0, rx = 0;
	for (stats_hdr *h = radio->hdr.child; h; h = h->next) {
		auto *vap = reinterpret_cast<vaplevel_stats *>(h);
		vaplevel_accumulate_txrx_rate(vap);
		tx += vap->avg_tx_rate;
		rx += vap->avg_rx_rate;
	}
	radio->avg_tx_rate = static_cast<uint32_t>(tx);
	radio->avg_rx_rate = static_cast<uint32_t>(rx);
}
