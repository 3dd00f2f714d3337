/*
 * VAP-level gathering: the VAP's statistics record and parameters, then its
 * nodes, whose rates, error rate, management and retry counts are folded in.
 */
#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include "norvis_internal.h"

namespace norvis {

namespace {

/* Sum of the 64-bit record values at the given offsets, wrapping. */
template <size_t N> uint64_t sum_at(const uint8_t *rec, const size_t (&offs)[N])
{
	uint64_t s = 0;
	for (size_t off : offs)
		s += load_u64(rec, off);
	return s;
}

void take_record(vaplevel_stats *vap, const uint8_t *r)
{
	// The record holds a unicast and a multicast block with the same layout. These helpers read
	// the 64-bit value at one offset from the first, from the second, or from both added together.
	auto u = [r](size_t n) { return load_u64(r, VAP_UCAST + n); };
	auto m = [r](size_t n) { return load_u64(r, VAP_MCAST + n); };
	auto both = [&](size_t n) { return u(n) + m(n); };

	vap->tx_data_packets = both(VAP_BLK_TX_DATA_PACKETS);
	vap->tx_data_bytes = both(VAP_BLK_TX_DATA_BYTES);
	vap->tx_data_payload_bytes = both(VAP_BLK_TX_DATA_PAYLOAD_BYTES);
	vap->rx_data_payload_bytes = both(VAP_BLK_RX_DATA_PAYLOAD_BYTES);
	for (size_t i = 0; i < 4; i++) {
		// The four counters lie next to each other, 8 bytes apart, so index 2 reads 16 bytes past
		// the first one.
		vap->tx_data_packets_ac[i] = both(VAP_BLK_TX_DATA_PACKETS_AC + 8 * i);
		vap->rx_data_packets_ac[i] = both(VAP_BLK_RX_DATA_PACKETS_AC + 8 * i);
	}
	// The same offset was read from both blocks for the total above, so transmitted packets equal
	// the unicast part plus the multicast and broadcast part.
	vap->tx_ucast_data_packets = u(VAP_BLK_TX_DATA_PACKETS);
	vap->rx_ucast_data_packets = u(VAP_BLK_RX_DATA_PACKETS);
	vap->tx_mbcast_data_packets = m(VAP_BLK_TX_DATA_PACKETS);
	vap->rx_mbcast_data_packets = m(VAP_BLK_RX_DATA_PACKETS);
	// Broadcast frames are counted in the multicast block alone. The VAP report subtracts them
	// from the combined count to show pure multicast: 50 combined with 20 broadcast prints 30.
	vap->tx_bcast_data_packets = m(VAP_BLK_TX_BCAST_DATA_PACKETS);
	vap->tx_bcast_data_bytes = m(VAP_BLK_TX_BCAST_DATA_BYTES);
	vap->rx_bcast_data_packets = m(VAP_BLK_RX_BCAST_DATA_PACKETS);
	vap->last_tx_rate_ucast = u(VAP_BLK_LAST_TX_RATE);
	vap->last_tx_rate_mcast = m(VAP_BLK_LAST_TX_RATE);
	vap->last_tx_rate_mcs_ucast = u(VAP_BLK_LAST_TX_RATE_MCS);
	vap->last_tx_rate_mcs_mcast = m(VAP_BLK_LAST_TX_RATE_MCS);
	vap->retries = u(VAP_BLK_RETRIES);
	vap->tx_eapol_packets = u(VAP_BLK_TX_EAPOL);

	// These two fields must be set before the error total, which reads them back.
	vap->rx_micerr = sum_at(r, VAP_RX_MICERR_TERMS);
	vap->rx_decrypterr = both(VAP_BLK_DECRYPTERR);
	/* Decryption errors and the MIC terms of both blocks count twice, as the driver's totals do. */
	vap->rx_err = vap->rx_micerr + vap->rx_decrypterr + sum_at(r, VAP_RX_ERR_TERMS);
	// Host discards are part of the dropped total and are also kept on their own below, so adding
	// the two fields would count them twice.
	vap->tx_dropped = both(VAP_BLK_TX_DROPPED) + load_u64(r, VAP_HOST_DISCARD);

	vap->host_discard = load_u64(r, VAP_HOST_DISCARD);
	vap->tx_failures = load_u64(r, VAP_TX_FAILURES);
	vap->beacons_swba = load_u64(r, VAP_BEACONS_SWBA);
	// These counters are 32 bits wide in the record, unlike their neighbours; a 64-bit load would
	// take in the bytes that follow.
	vap->offchan_tx_mgmt = load_u32(r, VAP_OFFCHAN_TX_MGMT);
	vap->offchan_tx_data = load_u32(r, VAP_OFFCHAN_TX_DATA);
	vap->offchan_tx_failed = load_u32(r, VAP_OFFCHAN_TX_FAILED);
	vap->beacon_success = load_u32(r, VAP_BEACON_SUCCESS);
	vap->beacon_failed = load_u32(r, VAP_BEACON_FAILED);
	vap->conn_refuse_radio_limit = load_u64(r, VAP_CONN_REFUSE_RADIO_LIMIT);
	vap->conn_refuse_vap_limit = load_u64(r, VAP_CONN_REFUSE_VAP_LIMIT);
	vap->auth_attempts = load_u64(r, VAP_AUTH_ATTEMPTS);
	vap->auth_success = load_u64(r, VAP_AUTH_SUCCESS);
	vap->mlme_authorize_attempts = load_u64(r, VAP_MLME_AUTHORIZE_ATTEMPTS);
	vap->mlme_authorize_success = load_u64(r, VAP_MLME_AUTHORIZE_SUCCESS);
	vap->peer_delete_req = load_u64(r, VAP_PEER_DELETE_REQ);
	vap->peer_delete_resp = load_u64(r, VAP_PEER_DELETE_RESP);
	vap->peer_delete_all_req = load_u64(r, VAP_PEER_DELETE_ALL_REQ);
	vap->peer_delete_all_resp = load_u64(r, VAP_PEER_DELETE_ALL_RESP);
	vap->probe_req_drops = load_u64(r, VAP_PROBE_REQ_DROPS);
	vap->oob_probe_reqs = load_u64(r, VAP_OOB_PROBE_REQS);
	vap->wildcard_probe_req_drops = load_u64(r, VAP_WILDCARD_PROBE_REQ_DROPS);
	vap->tx_offer_data_packets = load_u64(r, VAP_TX_OFFER_DATA_PACKETS);
	vap->tx_offer_data_bytes = load_u64(r, VAP_TX_OFFER_DATA_BYTES);
	vap->tx_mgmt_failures = load_u64(r, VAP_TX_MGMT_FAILURES);
	// The received totals come from fields of their own in the record, not from adding the two
	// blocks as the transmitted totals do.
	vap->rx_data_packets = load_u64(r, VAP_RX_DATA_PACKETS);
	vap->rx_data_bytes = load_u64(r, VAP_RX_DATA_BYTES);
	vap->fils_frames_sent = load_u64(r, VAP_FILS_FRAMES_SENT);
	vap->fils_frames_sent_fail = load_u64(r, VAP_FILS_FRAMES_SENT_FAIL);
	vap->unsolicited_prb_resp_success = load_u64(r, VAP_UNSOLICITED_PRB_RESP_SUCCESS);
	vap->unsolicited_prb_resp_failed = load_u64(r, VAP_UNSOLICITED_PRB_RESP_FAILED);
	vap->prb_resp_20tu_status = load_u64(r, VAP_PRB_RESP_20TU_STATUS);
	vap->prb_resp_20tu_interval = load_u64(r, VAP_PRB_RESP_20TU_INTERVAL);
	vap->rx_pnerr = load_u64(r, VAP_RX_PNERR);
	// The record supplies only the starting values of the management counts; vaplevel_gather_stats
	// adds the stations' counts to them later.
	vap->tx_mgmt_packets = load_u64(r, VAP_TX_MGMT_PACKETS);
	vap->rx_mgmt_packets = load_u64(r, VAP_RX_MGMT_PACKETS);
}

// Reads the settings that are not in the statistics record, one driver query per value, by
// interface name.
void read_params(vaplevel_stats *vap)
{
	auto param = [vap](int p) { return get_vap_priv_int_param(vap->ifname, p); };
	vap->profile_periodicity = static_cast<uint32_t>(param(PARAM_PROFILE_PERIODICITY));
	vap->active_vaps = static_cast<uint32_t>(param(PARAM_ACTIVE_VAPS));
	vap->tx_vap_id = static_cast<uint32_t>(param(PARAM_TX_VAP_ID));
	vap->fils_enable = param(PARAM_FILS_ENABLE);
	vap->chan_util_enab = static_cast<uint8_t>(param(PARAM_CHAN_UTIL_ENAB));
	// The utilization is queried only when its flag is on; otherwise the field keeps the value it
	// had.
	if (vap->chan_util_enab)
		vap->chan_util = static_cast<uint16_t>(param(PARAM_CHAN_UTIL));
}

} /* namespace */

int vaplevel_gather_stats(int sock, vaplevel_stats *vap, int recursive)
{
	(void)recursive; /* the whole subtree is always gathered */
	NORVIS_ASSERT(vap != nullptr, "vapstats != NULL", 2273, "vaplevel_gather_stats");
	// The buffer starts zeroed, so any part of the record that the driver does not fill reads as
	// 0.
	auto *rec = static_cast<uint8_t *>(calloc(1, VAP_STATS_LEN));
	if (!rec)
		return -ENOMEM;
	scope_exit free_rec([rec] { free(rec); });
	// The name is handed on as a C string, so it must have its terminator inside the field. This
	// is checked before the first driver call.
	if (strnlen(vap->ifname, sizeof vap->ifname) >= sizeof vap->ifname) {
		fprintf(stderr, NORVIS_IFNAME_ERR, "vaplevel_gather_stats", 2295);
		return OTHER_FAILURE;
	}

	send_driver_command(vap->ifname, rec, VAP_STATS_LEN, GENERIC_VAP_STATS, IOCTL_VAP_STATS);
	// The record must be taken before the station loop, because it assigns the management counts
	// that the loop then adds to.
	take_record(vap, rec);
	read_params(vap);

	rate_sum rates;
	uint16_t per_sum = 0;
	for (stats_hdr *h = vap->hdr.child; h; h = h->next) {
		auto *node = reinterpret_cast<nodelevel_stats *>(h);
		nodelevel_gather_stats(sock, node);
		// One station is enough to make the VAP's rates available, which is what lets its report
		// print numbers instead of the placeholder.
		vap->txrx_rate_available = 1;
		rates.add(node);
		per_sum = static_cast<uint16_t>(per_sum + static_cast<uint16_t>(node->last_per));
		// Retries are added to whatever the VAP already holds and do not come from the record, so
		// gathering the same tree again would count them twice.
		for (int i = 0; i < 4; i++)
			vap->excessive_retries_ac[i] += node->excessive_retries_ac[i];
		vap->tx_mgmt_packets += node->tx_mgmt_packets;
		vap->rx_mgmt_packets += node->rx_mgmt_packets;
	}
	// A VAP without stations is still a success. Its record values stand, the averages are left
	// untouched, and the division below is not reached with a zero count.
	if (!rates.count)
		return 0;
	if (vap->txrx_rate_available)
		rates.store_mean(vap);
	// The mean is rounded down: stations at 3 and 4 give 7 / 2 = 3.
	vap->last_per = static_cast<uint16_t>(per_sum / rates.count);
	return 0;
}

} /* namespace norvis */

using namespace norvis;

// Recomputes the VAP's average rates from the station entries already held in the tree, without
// asking the driver. Each station's own averages are overwritten on the way.
NORVIS_EXPORT void vaplevel_accumulate_txrx_rate(vaplevel_stats *vap)
{
	rate_sum rates;
	for (stats_hdr *h = vap->hdr.child; h; h = h->next) {
		auto *node = reinterpret_cast<nodelevel_stats *>(h);
		// The station's averages must be refreshed before the node is added, so that the sum is
		// built from the new values.
		node->avg_tx_rate = sta_info_tx_rate(node);
		node->avg_rx_rate = load_u32(node->sta_info, STA_INFO_RX_RATE);
		rates.add(node);
	}
	rates.store_mean(vap);
}
