/*
 * Gathering at radio, VAP and node level in both driver modes: record
 * offsets, derived sums, parameters, averages and driver failures.
 */
#include <errno.h>
#include <netlink/attr.h>
#include <sys/socket.h>
#include <unistd.h>

#include "fixture.hpp"
#include "norvis_internal.h"

using namespace nvt;

namespace {

// Sets up a simulated radio wifi0 with one VAP ath0, fills in driver records, parameters and
// stations, runs a request through the fixture's collector and compares the result tree with
// values worked out from those inputs. The Gather tests run once per driver mode, so they share
// their expected values and branch on the mode only where the command, the error text or the error
// code differs. Inputs have to be in place before the request, which has delivered its result when
// it returns. The fixture keeps the trees until the test ends, so an earlier result stays readable
// after a later request. The last tests call library functions directly on objects they build
// themselves.
const sim::Mac RADIO_MAC = {0x00, 0x03, 0x7f, 0, 0, 1};
// The radio tests give ath1 this address too, so two VAPs there share one MAC and differ by
// interface name only.
const sim::Mac VAP_MAC = {0x02, 0x03, 0x7f, 0, 0, 1};

// The test parameter goes to radio(), which turns it into the phy80211 flag; everything else about
// the device is the same in both modes.
class Gather : public Device, public testing::WithParamInterface<Mode> {
protected:
	void SetUp() override
	{
		// Has to come first: the base SetUp empties the router and would drop interfaces added
		// before it.
		Device::SetUp();
		// Some tests keep using these pointers after vap() has added ath1, so the router must not
		// move its existing interfaces when it gains one.
		w0_ = &radio("wifi0", RADIO_MAC, GetParam());
		a0_ = &vap("ath0", "wifi0", VAP_MAC);
	}
	// The cast relies on the result object starting with its stats_hdr. A null result stays null
	// through the cast, which is why callers assert before reading fields.
	vaplevel_stats *gather_vap()
	{
		return as<vaplevel_stats>(request(STATS_LEVEL_VAP, "ath0"));
	}
	radiolevel_stats *gather_radio()
	{
		return as<radiolevel_stats>(request(STATS_LEVEL_RADIO, "wifi0"));
	}
	// Passes an empty interface name, so the station is looked up by MAC alone. With `cap` set,
	// stdout and stderr of the request are captured.
	nodelevel_stats *gather_node(const sim::Mac &m, Captured *cap = nullptr)
	{
		return as<nodelevel_stats>(request(STATS_LEVEL_NODE, "", &m, cap));
	}
	sim::Iface *w0_ = nullptr;
	// Belongs to the router; must not be used once a test has removed ath0.
	sim::Iface *a0_ = nullptr;
};

/*
 * Every offset of the VAP record holds its own offset as value, so a field read
 * from a wrong offset shows.  U = 1024, M = 1392.
 */
TEST_P(Gather, VapRecordOffsetsAndSums)
{
	Rec rec(1612);
	const size_t u64s[] = {216, 240, 248, 456, 464, 472, 480, 488, 496, 520, 528, 536, 544,
			       552, 560, 568, 576, 592, 656, 768, 776, 784, 808, 816, 824, 832,
			       840, 848, 856, 864, 888, 896, 920, 944, 960, 976, 984};
	for (size_t o : u64s)
		rec.u64(o, o);
	// These five counters are 32 bits wide in the record. The four bytes after each stay zero.
	for (size_t o : {408, 416, 424, 440, 448})
		rec.u32(o, static_cast<uint32_t>(o));
	// Offsets relative to a block start; the same list serves the blocks at U and M.
	const size_t blk[] = {0,   8,   16,  24,  32,  40,  56,  64,  72,  80,  88,  96,  104, 112,
			      120, 128, 144, 152, 160, 168, 184, 192, 200, 208, 240, 264, 288, 304};
	for (size_t n : blk) {
		rec.u64(1024 + n, 1024 + n);
		// The second block is cut short by the end of the record: 1392 + 208 + 8 = 1608 still
		// fits, 1392 + 240 + 8 = 1640 does not. The last four entries therefore exist only in the
		// first block, as 1264, 1288, 1312 and 1328.
		if (1392 + n + 8 <= 1612)
			rec.u64(1392 + n, 1392 + n);
	}
	a0_->records[223] = rec;
	a0_->set_param(200, 706, 11);
	a0_->set_param(200, 707, 12);
	a0_->set_param(200, 708, 13);
	a0_->set_param(200, 709, 0xfffffffe); /* -2, sign-extended */
	a0_->set_param(200, 260, 0x101);      /* low byte 1 */
	a0_->set_param(200, 261, 0x10020);    /* low 16 bits 0x20 */

	vaplevel_stats *v = gather_vap();
	ASSERT_NE(v, nullptr);
	// Expected sum of one counter over both blocks: UM(40) is 1064 + 1432 = 2496. A field taken
	// from one block only, or from two different offsets, gives another number.
	auto UM = [](size_t n) { return uint64_t{1024 + n} + 1392 + n; };
	EXPECT_EQ(v->tx_data_packets, UM(0));
	EXPECT_EQ(v->tx_data_bytes, UM(40));
	EXPECT_EQ(v->tx_data_payload_bytes, UM(56));
	EXPECT_EQ(v->rx_data_payload_bytes, UM(64));
	for (size_t i = 0; i < 4; i++) {
		EXPECT_EQ(v->tx_data_packets_ac[i], UM(72 + 8 * i));
		EXPECT_EQ(v->rx_data_packets_ac[i], UM(104 + 8 * i));
	}
	// From here the fields come from a single block: unicast counters from U, multicast and
	// broadcast ones from M. For example 1424 is M + 32 and 1208 is U + 184.
	EXPECT_EQ(v->tx_ucast_data_packets, 1024u);
	EXPECT_EQ(v->rx_ucast_data_packets, 1032u);
	EXPECT_EQ(v->tx_mbcast_data_packets, 1392u);
	EXPECT_EQ(v->rx_mbcast_data_packets, 1400u);
	EXPECT_EQ(v->tx_bcast_data_packets, 1408u);
	EXPECT_EQ(v->tx_bcast_data_bytes, 1416u);
	EXPECT_EQ(v->rx_bcast_data_packets, 1424u);
	EXPECT_EQ(v->last_tx_rate_ucast, 1208u);
	EXPECT_EQ(v->last_tx_rate_mcast, 1576u);
	EXPECT_EQ(v->last_tx_rate_mcs_ucast, 1216u);
	EXPECT_EQ(v->last_tx_rate_mcs_mcast, 1584u);
	EXPECT_EQ(v->retries, 1224u);
	EXPECT_EQ(v->tx_eapol_packets, 1232u);

	// Two single fields (944, 960), the pair at block offset 152 (1176, 1544) and two fields found
	// in the first block only (1312, 1328), together 7264.
	const uint64_t micerr = 944 + 960 + 1176 + 1544 + 1312 + 1328;
	const uint64_t decrypt = 1168 + 1536;
	EXPECT_EQ(v->rx_micerr, micerr);
	EXPECT_EQ(v->rx_decrypterr, decrypt);
	// The pairs at block offsets 144 (1168, 1536) and 152 (1176, 1544) are added again although
	// `decrypt` and `micerr` already contain them. The total is 25152; dropping the repeats would
	// change the reported value.
	EXPECT_EQ(v->rx_err, micerr + decrypt + 1168 + 1536 + 1176 + 1544 + 1184 + 1552 + 1264 +
				     1288 + 520 + 592 + 656 + 888 + 896 + 920);
	// 1192 and 1560 are the pair at block offset 168; 216 is host_discard, which is also reported
	// by itself below.
	EXPECT_EQ(v->tx_dropped, 1192u + 1560u + 216u);
	EXPECT_EQ(v->host_discard, 216u);
	EXPECT_EQ(v->tx_failures, 240u);
	EXPECT_EQ(v->beacons_swba, 248u);
	EXPECT_EQ(v->offchan_tx_mgmt, 408u);
	EXPECT_EQ(v->offchan_tx_data, 416u);
	EXPECT_EQ(v->offchan_tx_failed, 424u);
	EXPECT_EQ(v->beacon_success, 440u);
	EXPECT_EQ(v->beacon_failed, 448u);
	EXPECT_EQ(v->conn_refuse_radio_limit, 456u);
	EXPECT_EQ(v->conn_refuse_vap_limit, 464u);
	EXPECT_EQ(v->auth_attempts, 472u);
	EXPECT_EQ(v->auth_success, 480u);
	EXPECT_EQ(v->mlme_authorize_attempts, 488u);
	EXPECT_EQ(v->mlme_authorize_success, 496u);
	EXPECT_EQ(v->peer_delete_req, 528u);
	EXPECT_EQ(v->peer_delete_resp, 536u);
	EXPECT_EQ(v->peer_delete_all_req, 544u);
	EXPECT_EQ(v->peer_delete_all_resp, 552u);
	EXPECT_EQ(v->probe_req_drops, 560u);
	EXPECT_EQ(v->oob_probe_reqs, 568u);
	EXPECT_EQ(v->wildcard_probe_req_drops, 576u);
	EXPECT_EQ(v->tx_offer_data_packets, 768u);
	EXPECT_EQ(v->tx_offer_data_bytes, 776u);
	EXPECT_EQ(v->tx_mgmt_failures, 784u);
	// Unlike tx_data_packets, the receive totals are read from fields of their own and not summed
	// over the two blocks.
	EXPECT_EQ(v->rx_data_packets, 808u);
	EXPECT_EQ(v->rx_data_bytes, 816u);
	EXPECT_EQ(v->fils_frames_sent, 824u);
	EXPECT_EQ(v->fils_frames_sent_fail, 832u);
	EXPECT_EQ(v->unsolicited_prb_resp_success, 840u);
	EXPECT_EQ(v->unsolicited_prb_resp_failed, 848u);
	EXPECT_EQ(v->prb_resp_20tu_status, 856u);
	EXPECT_EQ(v->prb_resp_20tu_interval, 864u);
	EXPECT_EQ(v->rx_pnerr, 888u);
	// Equal to the record's values only because ath0 has no stations here; node counts are added
	// on top, as VapAveragesOverNodes shows.
	EXPECT_EQ(v->tx_mgmt_packets, 976u);
	EXPECT_EQ(v->rx_mgmt_packets, 984u);
	/* Never written by gathering. */
	EXPECT_EQ(v->rx_dropped, 0u);
	EXPECT_EQ(v->ema_group_id, 0);
	EXPECT_EQ(v->ie_overflow, 0u);
	EXPECT_EQ(v->eapol_m1_count, 0);
	/* Parameters. */
	EXPECT_EQ(v->profile_periodicity, 11u);
	EXPECT_EQ(v->active_vaps, 12u);
	EXPECT_EQ(v->tx_vap_id, 13u);
	EXPECT_EQ(v->fils_enable, -2);
	EXPECT_EQ(v->chan_util_enab, 1);
	EXPECT_EQ(v->chan_util, 0x20);
	/* No nodes: no averages. */
	EXPECT_EQ(v->txrx_rate_available, 0);
	EXPECT_EQ(v->avg_tx_rate, 0u);
	EXPECT_EQ(v->last_per, 0u);

	/* The request: 1612 bytes by generic 223 or ioctl 0x89F2 on ath0. */
	if (GetParam() == Mode::vendor) {
		// Exactly one command is expected, so a repeated query for the same VAP fails the test
		// too.
		auto sent = r().log({sim::Kind::generic, 223});
		ASSERT_EQ(sent.size(), 1u);
		EXPECT_EQ(sent[0].ifname, "ath0");
		EXPECT_EQ(sent[0].data.size(), 1612u);
	} else {
		EXPECT_EQ(r().log({sim::Kind::ioctl, 0x89F2, "ath0"}).size(), 1u);
	}
}

TEST_P(Gather, VapRecordExamples)
{
	/* rx_err counts decryption errors twice; tx_dropped includes host_discard. */
	a0_->records[223] = Rec(1612).u64(1024 + 144, 5);
	// The 5 sits at 1168, which feeds rx_decrypterr and enters rx_err a second time directly: 5 +
	// 5 = 10.
	vaplevel_stats *v = gather_vap();
	ASSERT_NE(v, nullptr);
	EXPECT_EQ(v->rx_decrypterr, 5u);
	EXPECT_EQ(v->rx_err, 10u);

	// Assigning a new Rec replaces the whole record, so the 5 of the previous case is gone.
	a0_->records[223] = Rec(1612).u64(216, 7);
	v = gather_vap();
	ASSERT_NE(v, nullptr);
	EXPECT_EQ(v->host_discard, 7u);
	EXPECT_EQ(v->tx_dropped, 7u);

	/* 64-bit sums wrap. */
	a0_->records[223] = Rec(1612).u64(1024, UINT64_MAX).u64(1392, 2);
	v = gather_vap();
	ASSERT_NE(v, nullptr);
	// 2^64 - 1 + 2 leaves 1 modulo 2^64; the sum does not saturate.
	EXPECT_EQ(v->tx_data_packets, 1u);
}

TEST_P(Gather, ChanUtilReadOnlyWhenEnabled)
{
	a0_->set_param(200, 260, 0x100); /* low byte 0 */
	// A value that would show up in chan_util if the parameter were read in spite of the zero low
	// byte above.
	a0_->set_param(200, 261, 99);
	vaplevel_stats *v = gather_vap();
	ASSERT_NE(v, nullptr);
	EXPECT_EQ(v->chan_util_enab, 0);
	EXPECT_EQ(v->chan_util, 0);
	// A chan_util of 0 could also mean that the answer was thrown away; the log shows that the
	// parameter was not asked for at all.
	for (const sim::Command &c : r().log())
		EXPECT_NE(c.param, 261);
}

/* Node folds: rates 1000 and 2001 -> 1500; last_per 70000 contributes 4464. */
TEST_P(Gather, VapAveragesOverNodes)
{
	Rec e1 = sta_entry(sta_mac(1));
	// In a station entry, offset 100 holds the transmit rate and 204 the receive rate. The
	// averages truncate: (1000 + 2001) / 2 = 1500 and (10 + 21) / 2 = 15.
	e1.u32(100, 1000).u32(204, 10);
	Rec e2 = sta_entry(sta_mac(2));
	e2.u32(100, 2001).u32(204, 21);
	station(*a0_, sta_mac(1), e1,
		sta_stats().u64(104, 70000).u32(40, 3).u32(12, 4).u64(432, 1));
	station(*a0_, sta_mac(2), e2, sta_stats().u64(104, 4).u32(40, 5).u64(456, 9));
	a0_->records[223] = Rec(1612).u64(976, 100).u64(984, 200);

	vaplevel_stats *v = gather_vap();
	ASSERT_NE(v, nullptr);
	EXPECT_EQ(v->txrx_rate_available, 1);
	EXPECT_EQ(v->avg_tx_rate, 1500u);
	EXPECT_EQ(v->avg_rx_rate, 15u);
	// Only the low 16 bits of a node's last_per count: 70000 - 65536 = 4464, and (4464 + 4) / 2 =
	// 2234.
	EXPECT_EQ(v->last_per, (4464u + 4u) / 2);
	// The VAP record's count plus both nodes' counts: 100 + 3 + 5 = 108. The receive side gets 200
	// + 4, as the second station has no value at offset 12.
	EXPECT_EQ(v->tx_mgmt_packets, 108u);
	EXPECT_EQ(v->rx_mgmt_packets, 204u);
	EXPECT_EQ(v->excessive_retries_ac[0], 1u);
	// Offset 456 is 432 + 3 * 8, the fourth access category.
	EXPECT_EQ(v->excessive_retries_ac[3], 9u);
	for (stats_hdr *n : children(&v->hdr))
		EXPECT_EQ(n->gathered, 0); /* only the result is marked */
}

/* A failing VAP statistics request: record fields 0, parameters and node sums still there. */
TEST_P(Gather, FailingVapRequestLeavesZeros)
{
	// Nonzero values in the record, so that zeros in the result prove it was not used.
	a0_->records[223] = Rec(1612).u64(216, 7).u64(808, 8);
	if (GetParam() == Mode::vendor)
		r().fail({sim::Kind::generic, 223}, sim::ALWAYS);
	else
		r().fail({sim::Kind::ioctl, 0x89F2}, sim::ALWAYS);
	a0_->set_param(200, 707, 5);
	Rec e = sta_entry(sta_mac(1));
	e.u32(100, 6000);
	station(*a0_, sta_mac(1), e, sta_stats().u32(40, 3));

	Captured cap;
	auto *v = as<vaplevel_stats>(request(STATS_LEVEL_VAP, "ath0", nullptr, &cap));
	ASSERT_NE(v, nullptr);
	// The number in the ioctl message is the request code in decimal: 0x89F2 = 35314.
	EXPECT_EQ(cap.err, GetParam() == Mode::vendor ? "Couldn't send NL command\n"
						      : "send command failed: 35314 \n");
	EXPECT_EQ(v->host_discard, 0u);
	EXPECT_EQ(v->rx_data_packets, 0u);
	EXPECT_EQ(v->active_vaps, 5u);
	EXPECT_EQ(v->avg_tx_rate, 6000u);
	// Comes from the station's record alone, since the VAP's own count at 976 was not obtained.
	EXPECT_EQ(v->tx_mgmt_packets, 3u);
}

/* Node record offsets: each listed offset holds its offset as value. */
TEST_P(Gather, NodeRecordOffsetsAndSums)
{
	Rec st = sta_stats();
	const size_t u32s[] = {12,  20,  24,  28,   32,   36,   40,   44,   52,   72,
			       76,  80,  88,  92,   132,  136,  164,  168,  240,  244,
			       248, 280, 320, 324,  336,  340,  344,  348,  552,  556,
			       572, 576, 580, 1528, 1532, 1536, 1544, 1548, 1552, 1556};
	for (size_t o : u32s)
		st.u32(o, static_cast<uint32_t>(o));
	const size_t u64s[] = {96,  104, 256, 264, 464, 472, 480, 488,
			       496, 504, 512, 520, 528, 536, 544};
	for (size_t o : u64s)
		st.u64(o, o);
	for (size_t i = 0; i < 4; i++) {
		st.u64(176 + 8 * i, 176 + 8 * i);
		st.u64(208 + 8 * i, 208 + 8 * i);
		st.u64(432 + 8 * i, 432 + 8 * i);
	}
	// Negative values, to check that the per-chain readings keep their sign.
	for (size_t i = 0; i < 8; i++)
		st.put<int32_t>(392 + 4 * i, -100 - static_cast<int32_t>(i));
	// The four arrays lie back to back: 584 + 16 * 4 = 648, 648 + 102 * 4 = 1056, 1056 + 64 = 1120
	// and 1120 + 408 = 1528, where the twt fields begin. An array length that is off by one reads
	// a neighbour's value.
	for (size_t i = 0; i < 16; i++) {
		st.u32(584 + 4 * i, static_cast<uint32_t>(584 + 4 * i));
		st.u32(1056 + 4 * i, static_cast<uint32_t>(1056 + 4 * i));
	}
	for (size_t i = 0; i < 102; i++) {
		st.u32(648 + 4 * i, static_cast<uint32_t>(648 + 4 * i));
		st.u32(1120 + 4 * i, static_cast<uint32_t>(1120 + 4 * i));
	}
	// The three 32-bit values are wider than a byte on purpose: the node keeps only the low byte,
	// so 0x1ab becomes 0xab, 0x2cd becomes 0xcd and 0x3ef becomes 0xef.
	st.u8(8, 0x58).u32(284, 0x1ab).u32(560, 0x2cd).u32(564, 0x3ef);
	st.u16(1540, 0x1540).u8(1542, 0x05).put<int32_t>(1564, -95);

	Rec e = sta_entry(sta_mac(1));
	// A zero at offset 100 makes the library derive the rate from the rate bytes at 52, with byte
	// 96 as index: 52 + 2 = 54, masked to 22, times 500 = 11000. The neighbours 0x82 and 0x84
	// would give 1000 and 2000, so a wrong index shows.
	e.u32(100, 0).u8(96, 2).u8(52, 0x82).u8(53, 0x84).u8(54,
							     0x96); /* 0x96 & 0x7f = 22 -> 11000 */
	e.u16(200, 0x1234).u32(204, 777).u8(236, 3).u32(240, 0xabcdef01);
	station(*a0_, sta_mac(1), e, st);
	// More than one byte wide; ppdu_rate_enab is expected to hold the low byte, 1.
	w0_->set_param(200, RADIO_PARAM | 114, 0x101);

	nodelevel_stats *n = gather_node(sta_mac(1));
	ASSERT_NE(n, nullptr);
	EXPECT_EQ(n->rx_mgmt_rssi, 0x58);
	EXPECT_EQ(n->rx_mgmt_packets, 12u);
	EXPECT_EQ(n->rx_pnerr, 36u);
	EXPECT_EQ(n->tx_mgmt_packets, 40u);
	EXPECT_EQ(n->tx_failed, 44u);
	EXPECT_EQ(n->last_mgmt_rx_rate, 52u);
	EXPECT_EQ(n->host_discard, 72u);
	EXPECT_EQ(n->rx_decrypterr, 76u);
	EXPECT_EQ(n->rx_data_packets, 80u);
	EXPECT_EQ(n->rx_ucast_data_packets, 88u);
	EXPECT_EQ(n->rx_mcast_data_packets, 92u);
	EXPECT_EQ(n->rx_data_bytes, 96u);
	EXPECT_EQ(n->last_per, 104u);
	EXPECT_EQ(n->tx_data_packets, 164u);
	EXPECT_EQ(n->tx_success_data_packets, 168u);
	for (size_t i = 0; i < 4; i++) {
		EXPECT_EQ(n->tx_data_packets_ac[i], 176 + 8 * i);
		EXPECT_EQ(n->rx_data_packets_ac[i], 208 + 8 * i);
		EXPECT_EQ(n->excessive_retries_ac[i], 432 + 8 * i);
	}
	EXPECT_EQ(n->tx_success_ucast_data_packets, 240u);
	EXPECT_EQ(n->tx_success_mcast_data_packets, 244u);
	EXPECT_EQ(n->tx_success_bcast_data_packets, 248u);
	EXPECT_EQ(n->tx_data_bytes, 256u);
	EXPECT_EQ(n->tx_success_data_bytes, 264u);
	EXPECT_EQ(n->ack_rssi, 0xab);
	EXPECT_EQ(n->last_tx_rate, 320u);
	EXPECT_EQ(n->last_rx_rate, 324u);
	EXPECT_EQ(n->tx_bytes_last_sec, 336u);
	EXPECT_EQ(n->tx_packets_last_sec, 340u);
	EXPECT_EQ(n->rx_bytes_last_sec, 344u);
	EXPECT_EQ(n->rx_packets_last_sec, 348u);
	for (size_t i = 0; i < 8; i++)
		EXPECT_EQ(n->ack_rssi_chain[i], -100 - static_cast<int32_t>(i));
	EXPECT_EQ(n->rx_ucast_data_bytes, 464u);
	EXPECT_EQ(n->rx_mcast_data_bytes, 472u);
	EXPECT_EQ(n->tx_success_ucast_data_bytes, 480u);
	EXPECT_EQ(n->tx_success_mcast_data_bytes, 488u);
	EXPECT_EQ(n->tx_success_bcast_data_bytes, 496u);
	EXPECT_EQ(n->rx_mpdu_count, 504u);
	EXPECT_EQ(n->rx_ppdu_count, 512u);
	EXPECT_EQ(n->rx_retry_count, 520u);
	EXPECT_EQ(n->tx_mpdu_success_count, 528u);
	EXPECT_EQ(n->tx_ppdu_count, 536u);
	EXPECT_EQ(n->tx_mpdu_tried_count, 544u);
	EXPECT_EQ(n->avg_ppdu_tx_rate, 552u);
	EXPECT_EQ(n->avg_ppdu_rx_rate, 556u);
	EXPECT_EQ(n->rx_rssi, 0xcd);
	EXPECT_EQ(n->rx_avg_rssi, 0xef);
	EXPECT_EQ(n->msdu_tx_failed_retry, 572u);
	EXPECT_EQ(n->msdu_tx_retry, 576u);
	EXPECT_EQ(n->msdu_tx_multiple_retry, 580u);
	for (size_t i = 0; i < 16; i++) {
		EXPECT_EQ(n->tx_ofdma[i], static_cast<int32_t>(584 + 4 * i));
		EXPECT_EQ(n->rx_ofdma[i], static_cast<int32_t>(1056 + 4 * i));
	}
	for (size_t i = 0; i < 102; i++) {
		EXPECT_EQ(n->tx_mcs[i], static_cast<int32_t>(648 + 4 * i));
		EXPECT_EQ(n->rx_mcs[i], static_cast<int32_t>(1120 + 4 * i));
	}
	EXPECT_EQ(n->twt_tx_packets, 1528u);
	EXPECT_EQ(n->twt_rx_packets, 1532u);
	EXPECT_EQ(n->twt_event_type, 1536u);
	EXPECT_EQ(n->twt_flow_id, 0x1540);
	EXPECT_EQ(n->twt_flags, 0x05);
	EXPECT_EQ(n->twt_dialog_id, 1544u);
	EXPECT_EQ(n->twt_wake_duration, 1548u);
	EXPECT_EQ(n->twt_wake_interval, 1552u);
	EXPECT_EQ(n->twt_sp_offset, 1556u);
	EXPECT_EQ(n->noise_floor, -95);
	// 132 + 24 + 28 = 184, and this whole sum goes into rx_err, giving 484. Here the decryption
	// errors (76) are counted once, unlike at VAP level.
	EXPECT_EQ(n->rx_micerr, 132u + 24 + 28);
	EXPECT_EQ(n->rx_err, 36u + 32 + 20 + 76 + 136 + (132 + 24 + 28));
	EXPECT_EQ(n->tx_dropped, 72u + 280);
	// Packets sent plus failed ones: 164 + 44 = 208, while tx_data_packets stays at 164.
	EXPECT_EQ(n->packets_queued, 164u + 44);
	/* From the station-information entry and the radio parameter. */
	EXPECT_EQ(n->avg_tx_rate, 11000u);
	EXPECT_EQ(n->avg_rx_rate, 777u);
	EXPECT_EQ(n->ht_caps, 0x1234u);
	EXPECT_EQ(n->vht_caps, 0xabcdef01u);
	EXPECT_EQ(n->chan_width, 3);
	EXPECT_EQ(n->ppdu_rate_enab, 1);
	EXPECT_EQ(memcmp(n->macaddr, sta_mac(1).data(), 6), 0);

	/*
	 * The request carries the station's MAC in its first 6 bytes; the radio parameter is 114|0x1000.
	 */
	if (GetParam() == Mode::vendor) {
		auto sent = r().log({sim::Kind::generic, 224});
		ASSERT_EQ(sent.size(), 1u);
		EXPECT_EQ(sent[0].ifname, "ath0");
		ASSERT_GE(sent[0].data.size(), 6u);
		EXPECT_EQ(memcmp(sent[0].data.data(), sta_mac(1).data(), 6), 0);
		auto p = r().log({sim::Kind::getparam, RADIO_PARAM | 114});
		ASSERT_EQ(p.size(), 1u);
		EXPECT_EQ(p[0].ifname, "wifi0");
		EXPECT_EQ(p[0].cmd, 200);
	} else {
		auto sent = r().log({sim::Kind::ioctl, 0x89F5});
		ASSERT_EQ(sent.size(), 1u);
		EXPECT_STREQ(reinterpret_cast<const char *>(sent[0].data.data()), "ath0");
		uint16_t size;
		// The size follows a 16-byte name and a pointer, so its offset is 20 or 24 depending on
		// the pointer size of the build. It is copied out because the logged data is a plain byte
		// buffer.
		memcpy(&size, sent[0].data.data() + 16 + sizeof(void *), 2);
		EXPECT_EQ(size, 1576);
		auto p = r().log({sim::Kind::ioctl, 0x8BE1, "wifi0"});
		ASSERT_EQ(p.size(), 1u);
		EXPECT_EQ(p[0].param, RADIO_PARAM | 114);
	}
}

TEST_P(Gather, NodeSumsPast32Bits)
{
	// One case is a station record, the 64-bit node field to look at and the value wanted in it.
	// The record fields are 32 bits wide, so a sum formed before widening would wrap: UINT32_MAX +
	// 1 would give 0 instead of 2^32.
	struct Case {
		Rec st;
		uint64_t nodelevel_stats::*field;
		uint64_t want;
	} cases[] = {
		{sta_stats().u32(24, UINT32_MAX).u32(28, 1), &nodelevel_stats::rx_micerr,
		 1ull << 32},
		{sta_stats().u32(24, UINT32_MAX).u32(28, 1), &nodelevel_stats::rx_err, 1ull << 32},
		{sta_stats().u32(36, 1).u32(32, 2).u32(20, 3).u32(76, 4).u32(136, 5).u32(24, 6),
		 &nodelevel_stats::rx_err, 21},
		{sta_stats().u32(164, UINT32_MAX).u32(44, 1), &nodelevel_stats::packets_queued,
		 1ull << 32},
		{sta_stats().u32(164, UINT32_MAX).u32(44, 1), &nodelevel_stats::tx_data_packets,
		 UINT32_MAX},
		{sta_stats().u32(72, UINT32_MAX).u32(280, 2), &nodelevel_stats::tx_dropped,
		 (1ull << 32) + 1},
		{sta_stats().u32(72, UINT32_MAX).u32(280, 2), &nodelevel_stats::host_discard,
		 UINT32_MAX},
	};
	// The station is added once and only its statistics are swapped in the loop; calling station()
	// again would append a second entry with the same MAC.
	station(*a0_, sta_mac(1), sta_entry(sta_mac(1)), sta_stats());
	for (const Case &c : cases) {
		a0_->station_stats[sta_mac(1)] = c.st;
		nodelevel_stats *n = gather_node(sta_mac(1));
		ASSERT_NE(n, nullptr);
		EXPECT_EQ(n->*c.field, c.want);
	}
	// Three bits of the flags byte are kept: 0xff becomes 7.
	a0_->station_stats[sta_mac(1)] = sta_stats().u8(1542, 0xff);
	nodelevel_stats *n = gather_node(sta_mac(1));
	ASSERT_NE(n, nullptr);
	EXPECT_EQ(n->twt_flags, 7);
}

/*
 * A failing station request: -5 (vendor) or -1 (ioctl), the tree goes; at VAP level only ppdu set.
 */
TEST_P(Gather, FailingStationRequest)
{
	station(*a0_, sta_mac(1), sta_entry(sta_mac(1)), sta_stats().u32(80, 9));
	w0_->set_param(200, RADIO_PARAM | 114, 1);
	if (GetParam() == Mode::vendor)
		r().fail({sim::Kind::generic, 224}, sim::ALWAYS);
	else
		r().fail({sim::Kind::ioctl, 0x89F5}, sim::ALWAYS);
	Captured cap;
	// request() still expects a return value of 0 and one callback, so the failure reaches the
	// caller as a null result and not as an error code.
	EXPECT_EQ(gather_node(sta_mac(1), &cap), nullptr);
	/* perror's text is the C library's own. */
	EXPECT_EQ(cap.err, GetParam() == Mode::vendor ? std::string("Couldn't send NL command\n")
						      : std::string("IEEE80211_IOCTL_STA_STATS: ") +
								strerror(EIO) + "\n");
	// The failure is still armed for this second request. At VAP level the node stays in the tree
	// with its statistics at zero.
	vaplevel_stats *v = gather_vap();
	ASSERT_NE(v, nullptr);
	auto *n = as<nodelevel_stats>(v->hdr.child);
	ASSERT_NE(n, nullptr);
	// Comes from the radio's parameter 114 and so does not depend on the failed station request.
	EXPECT_EQ(n->ppdu_rate_enab, 1);
	EXPECT_EQ(n->rx_data_packets, 0u);
	EXPECT_EQ(n->avg_tx_rate, 0u);
	EXPECT_EQ(v->txrx_rate_available, 1); /* still counted */
}

/* Radio format 1/2 record: each offset holds its offset as value. */
TEST_P(Gather, RadioFormat12Record)
{
	// Both formats use the same 336-byte layout; only the handling of parameter 89 differs.
	for (int32_t format : {1, 2}) {
		Rec rec(336);
		// Offset 0 cannot hold its own offset as a telling value. A nonzero beacon count also
		// keeps the VAPs' beacons from being added.
		rec.u64(0, 1000);
		for (size_t o : {12, 16, 20, 24, 56, 68, 132, 136, 140, 144, 148, 152, 156, 304,
				 320, 324, 328, 332})
			rec.u32(o, static_cast<uint32_t>(o));
		// 0x1c4 is stored as its low byte 0xc4, and the noise floor at 104 is a signed 16-bit
		// value.
		rec.u32(32, 0x1c4).u8(93, 93).u8(94, 94).put<int16_t>(104, -92);
		w0_->records[219] = rec;
		w0_->results[220] = format;
		w0_->set_param(200, RADIO_PARAM | 89, 0x163); /* low byte 0x63 */
		radiolevel_stats *rd = gather_radio();
		ASSERT_NE(rd, nullptr);
		EXPECT_EQ(rd->stats_format, format);
		/*
		 * The VAP (no stations, zero record) adds nothing but replaces total_per with its last_per 0.
		 */
		EXPECT_EQ(rd->tx_beacon_frames, 1000u);
		EXPECT_EQ(rd->tx_mgmt_frames, 12u);
		// Sum of two record fields, 16 + 20.
		EXPECT_EQ(rd->rx_mgmt_frames, 36u);
		EXPECT_EQ(rd->rx_ctl_frames, 24u);
		EXPECT_EQ(rd->rx_rssi, 0xc4);
		// The field at 152 is used twice: within this sum and alone as phy_err_cnt.
		EXPECT_EQ(rd->rx_phyerr, 56u + 152u);
		EXPECT_EQ(rd->tx_ctl_frames, 68u);
		EXPECT_EQ(rd->self_bss_util, 93);
		EXPECT_EQ(rd->obss_util, 94);
		EXPECT_EQ(rd->chan_nf, -92);
		EXPECT_EQ(rd->rx_mgmt_frames_rssi_drop, 132u);
		EXPECT_EQ(rd->tx_frame_cnt, 136u);
		EXPECT_EQ(rd->rx_frame_cnt, 140u);
		EXPECT_EQ(rd->rx_clear_cnt, 144u);
		EXPECT_EQ(rd->cycle_cnt, 148u);
		EXPECT_EQ(rd->phy_err_cnt, 152u);
		EXPECT_EQ(rd->chan_tx_pwr, 156u);
		EXPECT_EQ(rd->rx_crcerr, 304u);
		EXPECT_EQ(rd->rnr_created_vaps, 320u);
		EXPECT_EQ(rd->rnr_active_vaps, 324u);
		EXPECT_EQ(rd->rnr_count, 328u);
		EXPECT_EQ(rd->soc_6ghz_status, 332u);
		EXPECT_EQ(rd->total_per, 0);
		EXPECT_EQ(rd->thrput_enab, 0);
		EXPECT_EQ(rd->prdic_per_enab, 0);
		/* Parameter 89 is read for format 1 only. */
		size_t p89 = 0;
		for (const sim::Command &c : r().log())
			p89 += c.param == (RADIO_PARAM | 89);
		EXPECT_EQ(p89, format == 1 ? 1u : 0u) << format;
		// Without this the second round would still see the parameter read of format 1 and its
		// count would not be 0.
		r().clear_log();
	}
}

/* A radio without VAPs keeps total_per from parameter 89 (formats 0 and 1). */
TEST_P(Gather, RadioWithoutVapsKeepsParameter89)
{
	r().remove("ath0");
	w0_->results[220] = 1;
	w0_->records[219] = Rec(336);
	w0_->set_param(200, RADIO_PARAM | 89, 0x163);
	radiolevel_stats *rd = gather_radio();
	ASSERT_NE(rd, nullptr);
	// Low byte of 0x163. No VAP is left whose last_per could replace it.
	EXPECT_EQ(rd->total_per, 0x63);
	EXPECT_EQ(rd->chan_util_enab, 0);
	EXPECT_EQ(rd->txrx_rate_available, 0);
}

/* Format 0: twelve 376-byte blocks; W - X - Y - Z wraps in 64 bits.  Extended record from 220. */
TEST_P(Gather, RadioFormat0)
{
	// 12 * 376 = 4512, so the blocks fill the record exactly.
	Rec rec(4512);
	for (size_t b = 0; b < 12; b++) {
		size_t o = b * 376;
		rec.u64(o + 48, b + 1);
		// Each block yields 100 - 10 - 20 - 30 = 40 receive errors.
		rec.u64(o + 64, 100).u64(o + 160, 10).u64(o + 168, 20).u64(o + 312, 30);
	}
	rec.u64(64, 0); /* block 0: 0 - 60 wraps */
	w0_->records[219] = rec;
	w0_->results[220] = 0;
	w0_->records[220] =
		Rec(5272).u32(24, 24).u32(60, 60).u32(72, 0).u8(340, 34).u8(341, 35).u8(2407, 207);
	a0_->records[223] = Rec(1612).u32(440, 7).u32(448, 8).u64(976, 1).u64(984, 2);
	sim::Iface &a1 = vap("ath1", "wifi0", VAP_MAC);
	a1.records[223] = Rec(1612).u32(440, 70).u32(448, 80);

	radiolevel_stats *rd = gather_radio();
	ASSERT_NE(rd, nullptr);
	EXPECT_EQ(rd->stats_format, 0);
	EXPECT_EQ(rd->rx_crcerr, 78u); /* 1 + ... + 12 */
	// Block 0 contributes 2^64 - 60, and adding the other eleven blocks' 440 wraps back to 380.
	// The wrapped block does no harm as long as the whole sum stays in 64 bits.
	EXPECT_EQ(rd->rx_phyerr, 11 * 40u - 60u);
	// The management counts of the extended record plus those of ath0; ath1 has none.
	EXPECT_EQ(rd->tx_mgmt_frames, 24u + 1u);
	EXPECT_EQ(rd->rx_mgmt_frames, 60u + 2u);
	EXPECT_EQ(rd->self_bss_util, 34);
	EXPECT_EQ(rd->obss_util, 35);
	EXPECT_EQ(rd->rx_rssi, 207);
	/* The radio's own beacon count is 0: the VAPs' beacons make it up. */
	EXPECT_EQ(rd->tx_beacon_frames, 7u + 8u + 70u + 80u);

	/* With a beacon count of its own the VAPs' are not added. */
	w0_->records[220] = Rec(5272).u32(72, 5);
	rd = gather_radio();
	ASSERT_NE(rd, nullptr);
	EXPECT_EQ(rd->tx_beacon_frames, 5u);
}

/* An unknown format (3, or no answer): no radio record; counters from the VAPs only. */
TEST_P(Gather, RadioUnknownFormatSumsVaps)
{
	w0_->results[220] = 3;
	// The 9 would appear as rx_crcerr if this record were read despite the format.
	w0_->records[219] = Rec(336).u32(304, 9);
	a0_->records[223] = Rec(1612).u64(808, 3).u64(456, 4).u64(1024 + 144, 1);
	sim::Iface &a1 = vap("ath1", "wifi0", VAP_MAC);
	a1.records[223] = Rec(1612).u64(808, 5);
	a0_->set_param(200, 260, 1);
	a0_->set_param(200, 261, 40);
	a1.set_param(200, 260, 0);
	station(*a0_, sta_mac(1), sta_entry(sta_mac(1)).u32(100, 100), sta_stats().u64(104, 3));
	station(a1, sta_mac(2), sta_entry(sta_mac(2)).u32(100, 300), sta_stats().u64(104, 4));
	/* EMA slot 0 takes the last VAP's values. */
	a0_->set_param(200, 707, 2);
	a1.set_param(200, 707, 6);

	radiolevel_stats *rd = gather_radio();
	ASSERT_NE(rd, nullptr);
	EXPECT_EQ(rd->stats_format, 3);
	EXPECT_EQ(rd->rx_crcerr, 0u);
	EXPECT_EQ(rd->rx_phyerr, 0u);
	EXPECT_EQ(rd->rx_data_packets, 8u);
	EXPECT_EQ(rd->conn_refuse_radio_limit, 4u);
	EXPECT_EQ(rd->rx_decrypterr, 1u);
	// ath0's single decryption error already counts twice in its own rx_err, and the radio sums
	// the VAPs' values.
	EXPECT_EQ(rd->rx_err, 2u);
	EXPECT_EQ(rd->chan_util_enab, 1);
	// ath1 has the feature off and is left out of the divisor; dividing by both VAPs would give
	// 20.
	EXPECT_EQ(rd->chan_util, 40); /* averaged over the VAPs that report it */
	EXPECT_EQ(rd->txrx_rate_available, 1);
	// Mean of the two VAP averages, (100 + 300) / 2.
	EXPECT_EQ(rd->avg_tx_rate, 200u);
	EXPECT_EQ(rd->total_per, 3); /* (3 + 4) / 2 */
	EXPECT_EQ(rd->active_vaps[0], 6u);
	EXPECT_EQ(rd->ema_enab, 0);
	/* No parameter 89 for format 3. */
	for (const sim::Command &c : r().log())
		EXPECT_NE(c.param, RADIO_PARAM | 89);
}

/* Format query: the 16-byte request record by 220 / 0x89F0, preset -1. */
TEST_P(Gather, RadioFormatQuery)
{
	w0_->results[220] = 3;
	ASSERT_NE(gather_radio(), nullptr);
	// The record contains a pointer, so its length and the place of the result depend on the
	// build: result at 8 of 16 bytes with 4-byte pointers, at 16 of 24 with 8-byte ones.
	const size_t REQ_LEN = sizeof(void *) == 4 ? 16 : 24;
	const size_t REQ_RESULT = sizeof(void *) == 4 ? 8 : 16;
	std::vector<sim::Command> q = GetParam() == Mode::vendor
					      ? r().log({sim::Kind::generic, 220})
					      : r().log({sim::Kind::ioctl, 0x89F0});
	ASSERT_EQ(q.size(), 1u);
	EXPECT_EQ(q[0].ifname, "wifi0");
	if (GetParam() == Mode::vendor) {
		ASSERT_EQ(q[0].data.size(), REQ_LEN);
		uint32_t size;
		int32_t preset;
		memcpy(&size, q[0].data.data(), 4);
		memcpy(&preset, q[0].data.data() + REQ_RESULT, 4);
		EXPECT_EQ(size, 81696u);
		// A value that matches no known format, so a driver that leaves the field alone is not
		// taken for format 0.
		EXPECT_EQ(preset, -1);
	}
}

/* A failing vendor format query yields -5: its low byte 251 is no format. */
TEST_P(Gather, FailedFormatQueryReadsNoRecord)
{
	if (GetParam() == Mode::vendor)
		r().fail({sim::Kind::generic, 220}, sim::ALWAYS);
	else
		r().fail({sim::Kind::ioctl, 0x89F0}, sim::ALWAYS);
	radiolevel_stats *rd = gather_radio();
	ASSERT_NE(rd, nullptr);
	// The format is kept as one byte: -5 becomes 256 - 5 = 251 and -1 becomes 255. Neither is 0, 1
	// or 2, so no radio record is requested.
	EXPECT_EQ(rd->stats_format, GetParam() == Mode::vendor ? 251 : 255);
	EXPECT_TRUE(r().log({sim::Kind::generic, 219}).empty());
	EXPECT_TRUE(r().log({sim::Kind::ioctl, 0x89FB}).empty());
}

// mode_name calls every value other than vendor "ioctl". A third mode needs a name of its own
// there, because GoogleTest requires unique names within a suite.
INSTANTIATE_TEST_SUITE_P(Modes, Gather, testing::Values(Mode::vendor, Mode::ioctl), mode_name);

/* ioctl mode: a failing parameter ioctl is reported and answered with -5; the host lives on. */
class IoctlParams : public Device {};

TEST_F(IoctlParams, FailingParameterIoctlDoesNotEndTheProcess)
{
	radio("wifi0", RADIO_MAC, Mode::ioctl);
	sim::Iface &v = vap("ath0", "wifi0", VAP_MAC);
	// vap() has given this parameter a value; with the key gone the simulated ioctl has nothing to
	// answer and fails.
	v.params.erase({200, 709});
	Captured cap;
	auto *vp = as<vaplevel_stats>(request(STATS_LEVEL_VAP, "ath0", nullptr, &cap));
	ASSERT_NE(vp, nullptr);
	EXPECT_EQ(vp->fils_enable, -5);
	// Only the end of the message is matched, as the text in front of it is not fixed here.
	EXPECT_NE(cap.err.find(": unable to send comamnd\n"), std::string::npos) << cap.err;
}

/*
 * The VAP vanishes after discovery (parent file, two socket ioctls, station
 * list): its record and parameter ioctls fail, and the request still returns.
 */
TEST_F(IoctlParams, VapVanishesBetweenDiscoveryAndQuery)
{
	radio("wifi0", RADIO_MAC, Mode::ioctl);
	vap("ath0", "wifi0", VAP_MAC).set_param(200, 706, 4);
	// The 4 covers the discovery steps named above, 1 + 2 + 1. If discovery gains or loses an
	// access to ath0, this count has to follow, or the VAP disappears at another stage.
	r().vanish_after("ath0", 4);
	Captured cap;
	auto *vp = as<vaplevel_stats>(request(STATS_LEVEL_VAP, "ath0", nullptr, &cap));
	ASSERT_NE(vp, nullptr);
	// The error code -5 is stored like an answer, so it appears in each field's own width:
	// 4294967291 in 32 bits and 251 in the 8-bit chan_util_enab.
	EXPECT_EQ(vp->profile_periodicity, static_cast<uint32_t>(-5));
	EXPECT_EQ(vp->fils_enable, -5);
	EXPECT_EQ(vp->chan_util_enab, static_cast<uint8_t>(-5));
	EXPECT_EQ(vp->host_discard, 0u);
	EXPECT_NE(cap.err.find("send command failed: 35314 \n"), std::string::npos) << cap.err;
	EXPECT_NE(cap.err.find(": unable to send comamnd\n"), std::string::npos) << cap.err;
}

TEST_F(IoctlParams, RadioParameterNumber)
{
	sim::Iface &w = radio("wifi0", RADIO_MAC, Mode::ioctl);
	// 0x1059 is 0x1000 | 89: the reader is called with 89 and must add the radio flag itself.
	w.set_param(200, 0x1059, 42);
	// No request runs in this test, so the mode flag and the socket that the ioctl path uses are
	// set by hand.
	norvis::cfg80211_enabled = 0;
	norvis_sock_ctx.sock = socket(AF_INET, SOCK_DGRAM, 0);
	ASSERT_GE(norvis_sock_ctx.sock, 0);
	EXPECT_EQ(norvis::get_radio_priv_int_param("wifi0", 89), 42);
	testing::internal::CaptureStderr();
	// The name has 16 characters, which leaves no room for the terminating zero in a 16-byte
	// interface name. It is refused and not cut short.
	EXPECT_EQ(norvis::get_radio_priv_int_param("sixteen-chars-xx", 89), -1);
	EXPECT_EQ(norvis::get_vap_priv_int_param("sixteen-chars-xx", 616), -1);
	EXPECT_EQ(norvis::send_driver_command("sixteen-chars-xx", nullptr, 0, 223, 0x89F2), -1);
	EXPECT_EQ(testing::internal::GetCapturedStderr(),
		  "Error creating ifname \n"
		  "norvis: Error - get_vap_priv_int_param(): 1312 Error creating ifname \n"
		  "Error creating ifname \n");
	auto sent = r().log({sim::Kind::ioctl, 0x8BE1});
	// Only the valid call reached the driver; the refused names caused no parameter ioctl.
	ASSERT_EQ(sent.size(), 1u);
	EXPECT_EQ(sent[0].param, 0x1059);
	close(norvis_sock_ctx.sock);
	// The context is global to the process, so the closed descriptor must not stay in it for later
	// tests.
	norvis_sock_ctx.sock = 0;
}

/* The exported rate accumulators work from the station-information entries only. */
TEST(Accumulate, RatesFromEntries)
{
	// All objects live on the stack and are merely linked together, so this tree must not be
	// handed to norvis_destroy.
	radiolevel_stats radio = {};
	vaplevel_stats v1 = {}, v2 = {}, v3 = {};
	nodelevel_stats n1 = {}, n2 = {}, n3 = {};
	norvis::stats_append_child(&radio.hdr, &v1.hdr);
	norvis::stats_append_child(&radio.hdr, &v2.hdr);
	norvis::stats_append_child(&radio.hdr, &v3.hdr);
	norvis::stats_append_child(&v1.hdr, &n1.hdr);
	norvis::stats_append_child(&v2.hdr, &n2.hdr);
	norvis::stats_append_child(&v2.hdr, &n3.hdr);
	// Copies a fixed 440 bytes, the default length of sta_entry; a shorter entry would be read
	// past its end.
	auto entry = [](nodelevel_stats &n, Rec e) { memcpy(n.sta_info, e.b.data(), 440); };
	entry(n1, sta_entry(sta_mac(1))
			  .u32(100, 0)
			  .u8(96, 2)
			  .u8(52, 0x82)
			  .u8(53, 0x84)
			  .u8(54, 0x96)
			  .u32(204, 5));
	entry(n2, sta_entry(sta_mac(2)).u32(100, 1000).u32(204, 7));
	entry(n3, sta_entry(sta_mac(3)).u32(100, 2001).u32(204, 8));
	v3.avg_tx_rate = 123; /* no nodes: left as it is */
	v1.txrx_rate_available = 0;

	vaplevel_accumulate_txrx_rate(&v1);
	EXPECT_EQ(n1.avg_tx_rate, 11000u);
	EXPECT_EQ(v1.avg_tx_rate, 11000u);
	EXPECT_EQ(v1.avg_rx_rate, 5u);
	// The accumulator computes rates only and does not raise the flag, even though v1 has a node
	// with a rate.
	EXPECT_EQ(v1.txrx_rate_available, 0);

	radiolevel_accumulate_txrx_rate(&radio);
	EXPECT_EQ(v2.avg_tx_rate, 1500u);
	EXPECT_EQ(v2.avg_rx_rate, 7u);
	EXPECT_EQ(v3.avg_tx_rate, 123u);
	// The radio adds up the VAP averages, 12623 here, where a radio-level request reports their
	// mean. The untouched 123 of v3 is part of the sum.
	EXPECT_EQ(radio.avg_tx_rate, 11000u + 1500u + 123u);
	EXPECT_EQ(radio.avg_rx_rate, 5u + 7u);

	radiolevel_stats empty = {};
	empty.avg_tx_rate = 9;
	radiolevel_accumulate_txrx_rate(&empty);
	// A radio without VAPs is set to 0, whereas a VAP without nodes keeps its old value.
	EXPECT_EQ(empty.avg_tx_rate, 0u);
}

TEST(ParseParam, AttributeOneOrInvalid)
{
	/* nlattr: 16-bit length (header + payload), 16-bit type, payload padded to 4. */
	auto attr = [](uint16_t type, uint32_t v) {
		Rec a(8);
		a.u16(0, 8).u16(2, type).u32(4, v);
		return a.b;
	};
	// Type 2 comes first, so the parser has to step over it to find type 1. The buffer must
	// outlive the parse, as the descriptor only points into it.
	sim::Bytes two = attr(2, 5);
	sim::Bytes one = attr(1, 0xdeadbeef);
	two.insert(two.end(), one.begin(), one.end());
	int32_t value = 0;
	wifi_cmd_desc d = {};
	d.data = &value;
	d.vendor_attrs = two.data();
	d.vendor_attrs_len = two.size();
	cfg80211_parse_param(&d);
	EXPECT_EQ(static_cast<uint32_t>(value), 0xdeadbeefu);

	sim::Bytes only2 = attr(2, 5);
	d.vendor_attrs = only2.data();
	d.vendor_attrs_len = only2.size();
	testing::internal::CaptureStderr();
	cfg80211_parse_param(&d);
	EXPECT_EQ(testing::internal::GetCapturedStderr(),
		  "\n Invalid value. Failed to get the value form driver!");
	// -22 is -EINVAL on Linux. It replaces the value left by the first parse, so a missing
	// attribute cannot pass for the earlier answer.
	EXPECT_EQ(value, -22);
	// Type 3 is NLA_U32 in netlink, matching the 32-bit payload built above; entry 0 is left
	// unspecified.
	EXPECT_EQ(wlan_cfg80211_get_params_policy[1].type, 3);
	EXPECT_EQ(wlan_cfg80211_get_params_policy[0].type, 0);
}

} /* namespace */
