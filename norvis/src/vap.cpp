/*
 * VAP-level gathering: the VAP's statistics record and parameters, then its
 * nodes, whose rates, error rate, management and retry counts are folded in.
 */
#include <stdlib.h>
#include <string.h>

#include "norvis_internal.h"

namespace norvis {

namespace {

constexpr int CMD_VAP_STATS = 223;
constexpr unsigned long IOCTL_VAP_STATS = 0x89F2;
constexpr size_t U = 1024; /* unicast block */
constexpr size_t M = 1392; /* multicast block */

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
	auto both = [r](size_t n) { return load_u64(r, U + n) + load_u64(r, M + n); };

	vap->tx_data_packets = both(0);
	vap->tx_data_bytes = both(40);
	vap->tx_data_payload_bytes = both(56);
	vap->rx_data_payload_bytes = both(64);
	for (size_t i = 0; i < 4; i++) {
		vap->tx_data_packets_ac[i] = both(72 + 8 * i);
		vap->rx_data_packets_ac[i] = both(104 + 8 * i);
	}
	vap->tx_ucast_data_packets = load_u64(r, U + 0);
	vap->rx_ucast_data_packets = load_u64(r, U + 8);
	vap->tx_mbcast_data_packets = load_u64(r, M + 0);
	vap->rx_mbcast_data_packets = load_u64(r, M + 8);
	vap->tx_bcast_data_packets = load_u64(r, M + 16);
	vap->tx_bcast_data_bytes = load_u64(r, M + 24);
	vap->rx_bcast_data_packets = load_u64(r, M + 32);
	vap->last_tx_rate_ucast = load_u64(r, U + 184);
	vap->last_tx_rate_mcast = load_u64(r, M + 184);
	vap->last_tx_rate_mcs_ucast = load_u64(r, U + 192);
	vap->last_tx_rate_mcs_mcast = load_u64(r, M + 192);
	vap->retries = load_u64(r, U + 200);
	vap->tx_eapol_packets = load_u64(r, U + 208);

	vap->rx_micerr = sum_at(r, {944, 960, U + 152, M + 152, U + 288, U + 304});
	vap->rx_decrypterr = both(144);
	/* Decryption errors and the +152 values of both blocks count twice, as the driver's totals do. */
	vap->rx_err = vap->rx_micerr + vap->rx_decrypterr +
		      sum_at(r, {U + 144, M + 144, U + 152, M + 152, U + 160, M + 160, U + 240,
				 U + 264, 520, 592, 656, 888, 896, 920});
	vap->tx_dropped = both(168) + load_u64(r, 216);

	vap->host_discard = load_u64(r, 216);
	vap->tx_failures = load_u64(r, 240);
	vap->beacons_swba = load_u64(r, 248);
	vap->offchan_tx_mgmt = load_u32(r, 408);
	vap->offchan_tx_data = load_u32(r, 416);
	vap->offchan_tx_failed = load_u32(r, 424);
	vap->beacon_success = load_u32(r, 440);
	vap->beacon_failed = load_u32(r, 448);
	vap->conn_refuse_radio_limit = load_u64(r, 456);
	vap->conn_refuse_vap_limit = load_u64(r, 464);
	vap->auth_attempts = load_u64(r, 472);
	vap->auth_success = load_u64(r, 480);
	vap->mlme_authorize_attempts = load_u64(r, 488);
	vap->mlme_authorize_success = load_u64(r, 496);
	vap->peer_delete_req = load_u64(r, 528);
	vap->peer_delete_resp = load_u64(r, 536);
	vap->peer_delete_all_req = load_u64(r, 544);
	vap->peer_delete_all_resp = load_u64(r, 552);
	vap->probe_req_drops = load_u64(r, 560);
	vap->oob_probe_reqs = load_u64(r, 568);
	vap->wildcard_probe_req_drops = load_u64(r, 576);
	vap->tx_offer_data_packets = load_u64(r, 768);
	vap->tx_offer_data_bytes = load_u64(r, 776);
	vap->tx_mgmt_failures = load_u64(r, 784);
	vap->rx_data_packets = load_u64(r, 808);
	vap->rx_data_bytes = load_u64(r, 816);
	vap->fils_frames_sent = load_u64(r, 824);
	vap->fils_frames_sent_fail = load_u64(r, 832);
	vap->unsolicited_prb_resp_success = load_u64(r, 840);
	vap->unsolicited_prb_resp_failed = load_u64(r, 848);
	vap->prb_resp_20tu_status = load_u64(r, 856);
	vap->prb_resp_20tu_interval = load_u64(r, 864);
	vap->rx_pnerr = load_u64(r, 888);
	vap->tx_mgmt_packets = load_u64(r, 976);
	vap->rx_mgmt_packets = load_u64(r, 984);
}

void read_params(vaplevel_stats *vap)
{
	vap->profile_periodicity = static_cast<uint32_t>(get_vap_priv_int_param(vap->ifname, 706));
	vap->active_vaps = static_cast<uint32_t>(get_vap_priv_int_param(vap->ifname, 707));
	vap->tx_vap_id = static_cast<uint32_t>(get_vap_priv_int_param(vap->ifname, 708));
	vap->fils_enable = get_vap_priv_int_param(vap->ifname, 709);
	vap->chan_util_enab = static_cast<uint8_t>(get_vap_priv_int_param(vap->ifname, 260));
	if (vap->chan_util_enab)
		vap->chan_util = static_cast<uint16_t>(get_vap_priv_int_param(vap->ifname, 261));
}

} // namespace

int vaplevel_gather_stats(int sock, vaplevel_stats *vap, int recursive)
{
	(void)recursive; /* the whole subtree is always gathered */
	NORVIS_ASSERT(vap != nullptr, "vapstats != NULL", 2273, "vaplevel_gather_stats");
	auto *rec = static_cast<uint8_t *>(calloc(1, VAP_STATS_LEN));
	if (!rec)
		return -12;
	scope_exit free_rec([rec] { free(rec); });
	if (strnlen(vap->ifname, sizeof vap->ifname) >= sizeof vap->ifname) {
		fprintf(stderr, NORVIS_IFNAME_ERR, "vaplevel_gather_stats", 2295);
		return -1;
	}

	send_driver_command(vap->ifname, rec, VAP_STATS_LEN, CMD_VAP_STATS, IOCTL_VAP_STATS);
	take_record(vap, rec);
	read_params(vap);

	rate_sum rates;
	uint16_t per_sum = 0;
	for (stats_hdr *h = vap->hdr.child; h; h = h->next) {
		auto *node = reinterpret_cast<nodelevel_stats *>(h);
		nodelevel_gather_stats(sock, node);
		vap->txrx_rate_available = 1;
		rates.add(node);
		per_sum = static_cast<uint16_t>(per_sum + static_cast<uint16_t>(node->last_per));
		for (int i = 0; i < 4; i++)
			vap->excessive_retries_ac[i] += node->excessive_retries_ac[i];
		vap->tx_mgmt_packets += node->tx_mgmt_packets;
		vap->rx_mgmt_packets += node->rx_mgmt_packets;
	}
	if (!rates.count)
		return 0;
	if (vap->txrx_rate_available)
		rates.store_mean(vap);
	vap->last_per = static_cast<uint16_t>(per_sum / rates.count);
	return 0;
}

} // namespace norvis

using namespace norvis;

NORVIS_EXPORT void vaplevel_accumulate_txrx_rate(vaplevel_stats *vap)
{
	rate_sum rates;
	for (stats_hdr *h = vap->hdr.child; h; h = h->next) {
		auto *node = reinterpret_cast<nodelevel_stats *>(h);
		node->avg_tx_rate = sta_info_tx_rate(node);
		node->avg_rx_rate = load_u32(node->sta_info, 204);
		rates.add(node);
	}
	rates.store_mean(vap);
}
