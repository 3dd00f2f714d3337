/*
 * Text reports of the AP, radio, VAP and node objects, and the name tables.
 *
 * The trees here are built directly: the reports print host-readable
 * objects, so the test fills their fields and compares the output with
 * golden files written from the report tables.
 */
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <fstream>
#include <functional>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "fixture.hpp"
#include "norvis.h"
#include "report_internal.h"

namespace {

// Runs the callback against an in-memory stream. buf and len are only settled once the stream is
// flushed or closed, so fclose must come before the string is built. The buffer comes from malloc
// and is freed here after the copy; building the string from len keeps a stray NUL byte visible to
// the comparison.
std::string capture(const std::function<void(FILE *)> &print)
{
	char *buf = nullptr;
	size_t len = 0;
	FILE *f = open_memstream(&buf, &len);
	EXPECT_NE(f, nullptr);
	print(f);
	fclose(f);
	std::string text(buf, len);
	free(buf);
	return text;
}

// Reads the file in binary mode so that the comparison is byte for byte. A file that cannot be
// opened records a non-fatal failure with its name and yields an empty string, so the caller's
// comparison still runs.
std::string golden(const std::string &name)
{
	std::ifstream in(std::string(NORVIS_GOLDEN_DIR) + "/" + name, std::ios::binary);
	EXPECT_TRUE(in.good()) << name;
	std::ostringstream s;
	s << in.rdbuf();
	return s.str();
}

// Joins the files in the order given with nothing between them, so each golden file must carry its
// own blank lines and final newline.
std::string goldens(std::initializer_list<const char *> names)
{
	std::string text;
	for (const char *n : names)
		text += golden(n);
	return text;
}

/* First line of `text` that starts with `prefix`, without its newline; "" if none. */
std::string line_starting(const std::string &text, const std::string &prefix)
{
	std::istringstream in(text);
	// rfind with position 0 can match at the start of the line only, which makes it a starts-with
	// test that does not search the rest of the line.
	for (std::string line; std::getline(in, line);)
		if (line.rfind(prefix, 0) == 0)
			return line;
	return "";
}

// Takes void * so that one helper serves the four object types. The cast is right only while hdr
// is the first member of each of them, because the object's address is used as the header's
// address.
std::string print_obj(void *obj, int recursive)
{
	return capture([&](FILE *f) { norvis_print(f, static_cast<stats_hdr *>(obj), recursive); });
}

// Adds child at the tail of the parent's list. slot ends on the empty pointer to fill:
// parent->child for a first child, otherwise the last sibling's next. Adding ath1 after ath0 fills
// ath0's next and sets ath1's prev to ath0; a first child gets a null prev. child->next is left
// alone, so it must already be null.
void append(stats_hdr *parent, stats_hdr *child)
{
	child->parent = parent;
	stats_hdr **slot = &parent->child;
	stats_hdr *last = nullptr;
	while (*slot) {
		last = *slot;
		slot = &last->next;
	}
	child->prev = last;
	*slot = child;
}

/* Assigns start, start + 1, ... to the fields in the order given. */
template <class... F> void fill_sequence(uint64_t start, F &...fields)
{
	((fields = static_cast<F>(start++)), ...);
}

// Copies as many bytes as the list holds without checking room, so a station address needs a list
// of exactly six.
void set_mac(uint8_t *mac, std::initializer_list<uint8_t> bytes)
{
	size_t i = 0;
	for (uint8_t b : bytes)
		mac[i++] = b;
}

// Gives a byte view of sta_info, so that the tests can place values at fixed byte offsets whatever
// the element type of the array is.
uint8_t *sta_info_bytes(nodelevel_stats &n) { return reinterpret_cast<uint8_t *>(n.sta_info); }

/*
 * An AP with one radio (wifi0), two VAPs (ath0 with two stations, ath1
 * with none).  The values match the golden files.
 */
struct ReportTree {
	// The braces zero every object, which append needs for its null links and the reports for
	// fields that no fill function sets. The links hold the addresses of these members, so a copy
	// of the tree would still point into the original; build a new one instead.
	aplevel_stats ap{};
	radiolevel_stats radio{};
	vaplevel_stats ath0{}, ath1{};
	nodelevel_stats node_a{}, node_b{};

	// The order of the append calls is the order of the printed sections: ath0 with node_a and
	// node_b, then ath1. The file lists in the golden tests depend on it.
	ReportTree()
	{
		ap.hdr.type = STATS_LEVEL_AP;
		radio.hdr.type = STATS_LEVEL_RADIO;
		ath0.hdr.type = ath1.hdr.type = STATS_LEVEL_VAP;
		node_a.hdr.type = node_b.hdr.type = STATS_LEVEL_NODE;
		append(&ap.hdr, &radio.hdr);
		append(&radio.hdr, &ath0.hdr);
		append(&radio.hdr, &ath1.hdr);
		append(&ath0.hdr, &node_a.hdr);
		append(&ath0.hdr, &node_b.hdr);
		fill_ap();
		fill_radio();
		fill_ath0();
		fill_ath1();
		fill_node_a();
		fill_node_b();
	}

	void fill_ap()
	{
		// Consecutive numbers give each field its own value, so two swapped lines in a report show
		// up as a mismatch. Reordering the arguments changes the values and breaks the golden
		// files.
		fill_sequence(1101, ap.tx_data_packets, ap.tx_data_bytes, ap.rx_data_packets,
			      ap.rx_data_bytes, ap.tx_ucast_data_packets,
			      ap.tx_mbcast_data_packets);
		// Replaces the 1102 from the sequence with a value above 4294967295, so a byte count cut
		// to 32 bits would not match. It has to follow fill_sequence.
		ap.tx_data_bytes = 5000001102ull;
		ap.txrx_rate_available = 1;
		ap.avg_tx_rate = 1107;
		ap.avg_rx_rate = 1108;
		ap.res_util_enab = 1;
		ap.res_util = 75;
		// thrput is the ninth field and gets 1117. Its enable flag, like that of prdic_per below,
		// stays 0 here; the availability tests switch the flags on and then expect 1117 and 9.
		fill_sequence(1109, ap.rx_phyerr, ap.rx_crcerr, ap.rx_micerr, ap.rx_decrypterr,
			      ap.rx_pnerr, ap.rx_err, ap.tx_dropped, ap.tx_failures, ap.thrput);
		ap.total_per = 3;
		ap.prdic_per = 9;
	}

	void fill_radio()
	{
		strcpy(radio.ifname, "wifi0");
		fill_sequence(2001, radio.tx_data_packets, radio.tx_data_bytes,
			      radio.rx_data_packets, radio.rx_data_bytes,
			      radio.tx_ucast_data_packets, radio.tx_mbcast_data_packets);
		// Above the 32-bit range, as for the AP, and likewise set after the sequence that would
		// leave 2002 here.
		radio.tx_data_bytes = 6000002002ull;
		fill_sequence(2011, radio.tx_data_packets_ac[0], radio.tx_data_packets_ac[1],
			      radio.tx_data_packets_ac[2], radio.tx_data_packets_ac[3]);
		fill_sequence(2021, radio.rx_data_packets_ac[0], radio.rx_data_packets_ac[1],
			      radio.rx_data_packets_ac[2], radio.rx_data_packets_ac[3]);
		fill_sequence(2031, radio.tx_beacon_frames, radio.tx_mgmt_frames,
			      radio.rx_mgmt_frames, radio.rx_mgmt_frames_rssi_drop,
			      radio.avg_tx_rate, radio.avg_rx_rate);
		radio.txrx_rate_available = 1;
		radio.rx_rssi = 45;
		radio.chan_util_enab = 1;
		radio.chan_util = 180;
		radio.total_per = 3;
		fill_sequence(2041, radio.rx_phyerr, radio.rx_crcerr, radio.rx_micerr,
			      radio.rx_decrypterr, radio.rx_pnerr, radio.rx_err, radio.tx_dropped,
			      radio.tx_failures);
		// thrput ends this run with 2059, the number the availability test expects once
		// thrput_enab is set.
		fill_sequence(2051, radio.rx_ctl_frames, radio.tx_ctl_frames,
			      radio.conn_refuse_radio_limit, radio.conn_refuse_vap_limit,
			      radio.auth_attempts, radio.auth_success,
			      radio.mlme_authorize_attempts, radio.mlme_authorize_success,
			      radio.thrput);
		radio.prdic_per = 7;
		radio.self_bss_util = 21;
		radio.obss_util = 22;
		radio.stats_format = 1;
		radio.chan_nf = -95;
		fill_sequence(2061, radio.tx_frame_cnt, radio.rx_frame_cnt, radio.rx_clear_cnt,
			      radio.cycle_cnt, radio.phy_err_cnt, radio.chan_tx_pwr);
		// ema_enab stays 0 in this tree; the EMA test switches it on and overwrites these slots
		// itself.
		radio.active_vaps[0] = 2;
		radio.active_vaps[1] = 5;
		for (uint32_t &id : radio.tx_vap_id)
			id = 255;
		fill_sequence(2071, radio.rnr_created_vaps, radio.rnr_active_vaps, radio.rnr_count,
			      radio.soc_6ghz_status);
	}

	void fill_ath0()
	{
		vaplevel_stats &v = ath0;
		strcpy(v.ifname, "ath0");
		fill_sequence(3001, v.tx_data_packets, v.tx_data_bytes, v.tx_data_payload_bytes,
			      v.rx_data_packets, v.rx_data_bytes, v.rx_data_payload_bytes,
			      v.tx_ucast_data_packets, v.rx_ucast_data_packets,
			      v.tx_bcast_data_bytes, v.avg_tx_rate, v.avg_rx_rate, v.rx_micerr,
			      v.rx_pnerr, v.rx_err, v.tx_failures, v.tx_dropped, v.host_discard,
			      v.rx_dropped, v.last_tx_rate_ucast, v.last_tx_rate_mcast,
			      v.last_tx_rate_mcs_ucast, v.last_tx_rate_mcs_mcast,
			      v.tx_offer_data_packets, v.tx_offer_data_bytes, v.tx_mgmt_failures,
			      v.last_per, v.offchan_tx_mgmt, v.offchan_tx_data, v.beacons_swba,
			      v.retries, v.tx_mgmt_packets, v.rx_mgmt_packets, v.beacon_success,
			      v.beacon_failed, v.conn_refuse_radio_limit, v.conn_refuse_vap_limit,
			      v.auth_attempts, v.auth_success, v.mlme_authorize_attempts,
			      v.mlme_authorize_success, v.tx_eapol_packets, v.peer_delete_req,
			      v.peer_delete_resp, v.peer_delete_all_req, v.peer_delete_all_resp,
			      v.probe_req_drops, v.oob_probe_reqs, v.wildcard_probe_req_drops,
			      v.offchan_tx_failed, v.fils_frames_sent, v.fils_frames_sent_fail,
			      v.unsolicited_prb_resp_success, v.unsolicited_prb_resp_failed,
			      v.prb_resp_20tu_status, v.prb_resp_20tu_interval,
			      v.non_tx_profile_rollback, v.ie_overflow, v.dpp_offchan_tx_queued,
			      v.dpp_offchan_tx_completed, v.eapol_m1_count, v.eapol_m2_count,
			      v.eapol_m3_count, v.eapol_m4_count);
		v.tx_data_bytes = 7000003002ull;
		for (int i = 0; i < 4; i++) {
			v.tx_data_packets_ac[i] = 3101 + i;
			v.rx_data_packets_ac[i] = 3111 + i;
			v.excessive_retries_ac[i] = 3121 + i;
		}
		// The transmit total lies above its broadcast part (10 over 4) and the receive total below
		// it (3 under 5). fill_ath1 turns both round, so the derived multicast lines are covered
		// in both orders for each direction.
		v.tx_mbcast_data_packets = 10;
		v.tx_bcast_data_packets = 4;
		v.rx_mbcast_data_packets = 3;
		v.rx_bcast_data_packets = 5;
		v.txrx_rate_available = 1;
		v.fils_enable = -5;
	}

	/* No stations; the derived lines wrap or fall back to the total. */
	void fill_ath1()
	{
		vaplevel_stats &v = ath1;
		strcpy(v.ifname, "ath1");
		v.tx_mbcast_data_packets = 10;
		v.tx_bcast_data_packets = 11;
		v.rx_mbcast_data_packets = 5;
		v.rx_bcast_data_packets = 3;
		// txrx_rate_available stays 0, so these rates are present but the report is expected to
		// show its text for a missing station or AP instead.
		v.avg_tx_rate = 1500;
		v.avg_rx_rate = 2500;
		// The dropped and errored lines are sums of two 64-bit counters, and both wrap here:
		// UINT64_MAX + 2 gives 1, and (UINT64_MAX - 2) + 3 gives 0.
		v.tx_dropped = UINT64_MAX;
		v.rx_dropped = 2;
		v.rx_err = UINT64_MAX - 2;
		v.tx_failures = 3;
	}

	void fill_node_a()
	{
		nodelevel_stats &n = node_a;
		set_mac(n.macaddr, {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e});
		// Some of these fields are overwritten further down, such as tx_success_data_packets and
		// rx_data_packets, so this call has to stay ahead of those assignments.
		fill_sequence(
			4001, n.tx_data_packets, n.tx_data_bytes, n.tx_success_data_packets,
			n.tx_success_data_bytes, n.rx_data_packets, n.rx_data_bytes,
			n.tx_bytes_last_sec, n.tx_packets_last_sec, n.rx_bytes_last_sec,
			n.rx_packets_last_sec, n.rx_ucast_data_packets, n.rx_ucast_data_bytes,
			n.rx_mcast_data_packets, n.rx_mcast_data_bytes,
			n.tx_success_ucast_data_packets, n.tx_success_ucast_data_bytes,
			n.tx_success_mcast_data_packets, n.tx_success_mcast_data_bytes,
			n.tx_success_bcast_data_packets, n.tx_success_bcast_data_bytes, n.last_per,
			n.avg_tx_rate, n.avg_rx_rate, n.host_discard, n.rx_micerr, n.rx_decrypterr,
			n.rx_pnerr, n.rx_err, n.tx_dropped, n.packets_queued, n.tx_failed,
			n.last_tx_rate, n.last_rx_rate, n.last_mgmt_rx_rate, n.rx_mpdu_count,
			n.rx_ppdu_count, n.rx_retry_count, n.tx_mpdu_success_count, n.tx_ppdu_count,
			n.tx_mpdu_tried_count, n.tx_mgmt_packets, n.rx_mgmt_packets,
			n.avg_ppdu_tx_rate, n.avg_ppdu_rx_rate, n.msdu_tx_failed_retry,
			n.msdu_tx_retry, n.msdu_tx_multiple_retry, n.twt_event_type, n.twt_flow_id,
			n.twt_dialog_id, n.twt_wake_duration, n.twt_wake_interval, n.twt_sp_offset);
		for (int i = 0; i < 4; i++) {
			n.tx_data_packets_ac[i] = 4101 + i;
			n.rx_data_packets_ac[i] = 4111 + i;
			n.excessive_retries_ac[i] = 4121 + i;
		}
		// The index runs over all 102 rate rows. Receive counts are negative from row 1 on, which
		// fixes how the report prints a signed count.
		for (int k = 0; k < 102; k++) {
			n.tx_mcs[k] =
				100 + k; /* invalid rows hold counts too; they stay unprinted */
			n.rx_mcs[k] = -k;
		}
		n.tx_mcs[3] = 7; /* "OFDM 6 Mbps " */
		for (int i = 0; i < 16; i++)
			n.tx_ofdma[i] = 10 * i;
		n.rx_rssi = 50;
		n.rx_avg_rssi = 51;
		n.ack_rssi = 44;
		n.rx_mgmt_rssi = 53;
		// Code 4 prints as 160, the same text as code 3. The two capability words below each
		// supply one half of the stbc line: the HT bit gives tx(1) and the VHT bit gives rx(1).
		n.chan_width = 4;
		n.ht_caps = 0x0080;
		n.vht_caps = 0x0400;
		// -128 marks a chain without a value. Chains 0 and 2 then get one, which leaves a gap at
		// chain 1, so a report that stops at the first missing chain would not match.
		for (int32_t &c : n.ack_rssi_chain)
			c = -128;
		n.ack_rssi_chain[0] = -60;
		n.ack_rssi_chain[2] = -70;
		n.noise_floor = -95;
		n.ppdu_rate_enab = 1;
		// Replaces the 4003 from the sequence to give round shares: 50 of 100 packets is 50
		// percent, and 1 of 3 received packets is 33 after integer division.
		n.tx_success_data_packets = 100;
		n.twt_tx_packets = 50;
		n.rx_data_packets = 3;
		n.twt_rx_packets = 1;
		n.twt_flags = 5;
		uint8_t *info = sta_info_bytes(n);
		// 300 is 0x012c, so the low byte 0x2c goes to offset 106 and the high byte 1 to 107. This
		// spells out little-endian order, so the golden file holds on such hosts only.
		info[106] = 300 & 0xff; /* association id 300, host byte order */
		info[107] = 300 >> 8;
		info[212] = 41; /* PHY mode */
		info[232] = 0x43;
		info[233] = 0x21;
		info[234] = 1;
	}

	/* Every count 0, no chain value, an unknown width, a PHY mode past the table. */
	void fill_node_b()
	{
		// Most fields keep the zeros of the initialiser; what is set below picks fallback paths.
		// The TWT counts stand over totals of 0 and must give 0 percent rather than divide by
		// zero, and the PPDU rates of 9 stay unprinted because ppdu_rate_enab is 0.
		nodelevel_stats &n = node_b;
		set_mac(n.macaddr, {0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff});
		n.chan_width = 5;
		for (int32_t &c : n.ack_rssi_chain)
			c = -128;
		n.twt_tx_packets = 5;
		n.twt_rx_packets = 6;
		n.avg_ppdu_tx_rate = 9;
		n.avg_ppdu_rx_rate = 9;
		uint8_t *info = sta_info_bytes(n);
		info[212] = 44;
		info[232] = 0xf0;
	}
};

// display_mesh_stats is a global that the report code reads, so it is cleared after each test,
// even one that returned early from a fatal assertion. Each test gets a fixture of its own, and so
// a fresh tree that it may change freely.
class Report : public ::testing::Test {
protected:
	void TearDown() override { display_mesh_stats = 0; }
	std::unique_ptr<ReportTree> tree = std::make_unique<ReportTree>();
};

// One row of the golden test. object picks the part of the tree to print and returns void *
// because the levels have different types; files lists the golden files whose concatenation is the
// expected output.
struct SectionCase {
	const char *what;
	void *(*object)(ReportTree &);
	int recursive;
	std::vector<const char *> files;
};

// Checks each level alone and with its subtree. A recursive print goes depth first, so the
// stations of ath0 come before ath1. Without recursion an object prints its own section only, and
// for a station both modes give the same text.
TEST_F(Report, SectionsMatchGoldenFilesRecursiveAndNot)
{
	const SectionCase cases[] = {
		{"ap", [](ReportTree &t) -> void * { return &t.ap; }, 0, {"ap.txt"}},
		{"ap recursive",
		 [](ReportTree &t) -> void * { return &t.ap; },
		 1,
		 {"ap.txt", "radio_wifi0.txt", "vap_ath0.txt", "node_a.txt", "node_b.txt",
		  "vap_ath1.txt"}},
		{"radio", [](ReportTree &t) -> void * { return &t.radio; }, 0, {"radio_wifi0.txt"}},
		{"radio recursive",
		 [](ReportTree &t) -> void * { return &t.radio; },
		 1,
		 {"radio_wifi0.txt", "vap_ath0.txt", "node_a.txt", "node_b.txt", "vap_ath1.txt"}},
		{"vap", [](ReportTree &t) -> void * { return &t.ath0; }, 0, {"vap_ath0.txt"}},
		{"vap recursive",
		 [](ReportTree &t) -> void * { return &t.ath0; },
		 1,
		 {"vap_ath0.txt", "node_a.txt", "node_b.txt"}},
		{"vap without stations",
		 [](ReportTree &t) -> void * { return &t.ath1; },
		 1,
		 {"vap_ath1.txt"}},
		{"node", [](ReportTree &t) -> void * { return &t.node_a; }, 0, {"node_a.txt"}},
		{"node recursive",
		 [](ReportTree &t) -> void * { return &t.node_a; },
		 1,
		 {"node_a.txt"}},
		{"node with zero counts",
		 [](ReportTree &t) -> void * { return &t.node_b; },
		 0,
		 {"node_b.txt"}},
	};
	// All cases share one tree, so this also relies on printing leaving the objects unchanged.
	for (const SectionCase &c : cases) {
		std::string expected;
		for (const char *f : c.files)
			expected += golden(f);
		EXPECT_EQ(print_obj(c.object(*tree), c.recursive), expected) << c.what;
	}
}

// The AP has no child, and both modes must print the same short text. The count of 99 would show
// up in the output if the ordinary section were still printed.
TEST_F(Report, ApWithoutRadiosSaysSoRecursiveOrNot)
{
	aplevel_stats ap{};
	ap.hdr.type = STATS_LEVEL_AP;
	ap.tx_data_packets = 99; /* not printed without radios */
	for (int recursive : {0, 1})
		EXPECT_EQ(print_obj(&ap, recursive), golden("ap_empty.txt")) << recursive;
}

// The switch takes effect at print time, so one tree serves both settings. In a recursive print
// each mesh block comes directly after its own station instead of being collected at the end.
TEST_F(Report, MeshBlockFollowsEveryNodeWhenSwitchedOn)
{
	display_mesh_stats = 1;
	EXPECT_EQ(print_obj(&tree->node_a, 0), goldens({"node_a.txt", "node_a_mesh.txt"}));
	EXPECT_EQ(print_obj(&tree->ath0, 1),
		  goldens({"vap_ath0.txt", "node_a.txt", "node_a_mesh.txt", "node_b.txt",
			   "node_b_mesh.txt"}));
	display_mesh_stats = 0;
	EXPECT_EQ(print_obj(&tree->node_a, 0), golden("node_a.txt"));
}

/* The lines between the cycle counters and the throughput line. */
std::string group_block(const std::string &report)
{
	size_t from = report.find("brixon_cycle_cnt: Chan Tx Pwr");
	// Moves past the end of the transmit power line, so the block starts on the next line. Were
	// the heading absent, both searches would give npos, the sum would wrap to 0 and the result
	// would start at the top of the report, which fails the comparison visibly.
	from = report.find('\n', from) + 1;
	return report.substr(from, report.find("Throughput (kbps)") - from);
}

// Varies the group count on one radio object and compares only the lines between the counters and
// the throughput. Slots past the count hold other numbers, so printing one group too many changes
// the text.
TEST_F(Report, EmaGroupBlockVariants)
{
	radiolevel_stats &r = tree->radio;
	r.ema_enab = 1;
	r.ema_group_count = 1;
	r.profile_periodicity[0] = 0;
	r.active_vaps[0] = 4;
	r.tx_vap_id[0] = 255;
	for (int g = 1; g < 9; g++) {
		r.profile_periodicity[g] = 8;
		r.active_vaps[g] = 9;
		r.tx_vap_id[g] = 1;
	}
	EXPECT_EQ(group_block(print_obj(&r, 0)), golden("ema_one_group.txt"));

	// Groups 0 to 2 take their values from the three arrays and slots 3 to 8 are filled with 9.
	// Each step rewrites the slots it needs, because the object still holds the previous step's
	// values.
	r.ema_group_count = 3;
	const uint32_t periodicity[] = {2, 0, 4}, active[] = {3, 5, 7}, tx_id[] = {0, 255, 6};
	for (int g = 0; g < 9; g++) {
		r.profile_periodicity[g] = g < 3 ? periodicity[g] : 9;
		r.active_vaps[g] = g < 3 ? active[g] : 9;
		r.tx_vap_id[g] = g < 3 ? tx_id[g] : 9;
	}
	EXPECT_EQ(group_block(print_obj(&r, 0)), golden("ema_three_groups.txt"));

	r.ema_group_count = 0;
	EXPECT_EQ(group_block(print_obj(&r, 0)), "");

	/* Never more groups than slots. */
	r.ema_group_count = 12;
	// With a count of 12 and nine slots, the last heading must be group 8; going on to group 9
	// would read past the arrays.
	const std::string block = group_block(print_obj(&r, 0));
	EXPECT_NE(block.find("EMA/MBSSID stats for group id:8 -------\n"), std::string::npos);
	EXPECT_EQ(block.find("group id:9"), std::string::npos);
}

// One changed tree and one expected line. change is a std::function because node_change returns
// closures that carry values, while object can stay a plain function pointer. An empty expected
// text means that no line may start with prefix.
struct LineCase {
	const char *what;
	std::function<void(ReportTree &)> change;
	void *(*object)(ReportTree &);
	const char *prefix;
	std::string expected;
};

void *ap_of(ReportTree &t) { return &t.ap; }
void *radio_of(ReportTree &t) { return &t.radio; }
void *vap_of(ReportTree &t) { return &t.ath0; }
void *node_of(ReportTree &t) { return &t.node_a; }

// Builds a new tree for each case, so no change carries over to the next. The print is not
// recursive, which keeps a child's line with the same prefix, such as a throughput line, from
// being mistaken for the object's own.
void check_lines(const std::vector<LineCase> &cases)
{
	for (const LineCase &c : cases) {
		ReportTree tree;
		c.change(tree);
		const std::string text = print_obj(c.object(tree), 0);
		EXPECT_EQ(line_starting(text, c.prefix), c.expected) << c.what;
	}
}

// Each case flips one flag on the filled tree. Switching a value on must show the number that the
// fill functions stored, and switching it off must show the text in angle brackets.
TEST(ReportLines, AvailabilityFlagsSelectValueOrText)
{
	check_lines({
		{"AP utilisation off", [](ReportTree &t) { t.ap.res_util_enab = 0; }, ap_of,
		 "Resource Utilization", "Resource Utilization (0-255)    = <DISABLED>"},
		{"AP without stations", [](ReportTree &t) { t.ap.txrx_rate_available = 0; }, ap_of,
		 "Average Rx Rate", "Average Rx Rate (kbps)          = <NO STA>"},
		{"AP throughput on", [](ReportTree &t) { t.ap.thrput_enab = 1; }, ap_of,
		 "Throughput", "Throughput (kbps)               = 1117"},
		{"AP periodic PER on", [](ReportTree &t) { t.ap.prdic_per_enab = 1; }, ap_of,
		 "PER over", "PER over configured period (%)  = 9"},
		{"radio utilisation off", [](ReportTree &t) { t.radio.chan_util_enab = 0; },
		 radio_of, "Channel Utilization", "Channel Utilization (0-255)     = <DISABLED>"},
		{"radio throughput on", [](ReportTree &t) { t.radio.thrput_enab = 1; }, radio_of,
		 "Throughput", "Throughput (kbps)               = 2059"},
		{"radio periodic PER on", [](ReportTree &t) { t.radio.prdic_per_enab = 1; },
		 radio_of, "PER over", "PER over configured period (%)  = 7"},
		{"VAP rates off", [](ReportTree &t) { t.ath0.txrx_rate_available = 0; }, vap_of,
		 "Average Tx Rate", "Average Tx Rate (kbps)          = <NO STA/AP>"},
	});
}

// The noise floor is expected to be cut to a signed 16-bit value: 70000 - 65536 = 4464, and -32769
// + 65536 = 32767. The errored total is UINT64_MAX + 1, which wraps to 0.
TEST(ReportLines, DerivedAndNarrowedValues)
{
	check_lines({
		{"noise floor past 16 bits", [](ReportTree &t) { t.radio.chan_nf = 70000; },
		 radio_of, "brixon_cycle_cnt: Chan NF",
		 "brixon_cycle_cnt: Chan NF (BDF averaged NF_dBm) = 4464"},
		{"noise floor below -32768", [](ReportTree &t) { t.radio.chan_nf = -32769; },
		 radio_of, "brixon_cycle_cnt: Chan NF",
		 "brixon_cycle_cnt: Chan NF (BDF averaged NF_dBm) = 32767"},
		{"equal multicast and broadcast",
		 [](ReportTree &t) {
			 t.ath0.rx_mbcast_data_packets = t.ath0.rx_bcast_data_packets = 8;
		 },
		 vap_of, "Rx multicast", "Rx multicast Data Packets       = 0"},
		{"errored total wraps",
		 [](ReportTree &t) {
			 t.ath0.rx_err = UINT64_MAX;
			 t.ath0.tx_failures = 1;
		 },
		 vap_of, "Packets Errored", "Packets Errored                 = 0"},
	});
}

/* Node lines chosen by a code or derived from two fields. */
std::function<void(ReportTree &)> node_change(void (*f)(nodelevel_stats &, uint64_t, uint64_t),
					      uint64_t a, uint64_t b = 0)
{
	// Captures by value because the closure outlives this call. It changes node_a only, so the
	// cases built with it print through node_of.
	return [=](ReportTree &t) { f(t.node_a, a, b); };
}

// The unnamed last parameter is there to match the signature node_change expects; the cast keeps
// codes up to 255 intact.
void set_width(nodelevel_stats &n, uint64_t code, uint64_t)
{
	n.chan_width = static_cast<uint8_t>(code);
}
// Sets both words on every call, which clears the bits fill_node_a left there; otherwise a case
// for one word would still see the other.
void set_caps(nodelevel_stats &n, uint64_t ht, uint64_t vht)
{
	n.ht_caps = static_cast<uint32_t>(ht);
	n.vht_caps = static_cast<uint32_t>(vht);
}
// Sets the part and the whole of the transmit percentage. The expected share is 100 * twt / total
// without a fraction: 1 of 3 gives 33, 250 of 100 gives 250 because nothing caps it, and a total
// of 0 gives 0.
void set_twt_tx(nodelevel_stats &n, uint64_t twt, uint64_t total)
{
	n.twt_tx_packets = twt;
	n.tx_success_data_packets = total;
}
// The receive share is taken against rx_data_packets, so 3 of 4 gives 75.
void set_twt_rx(nodelevel_stats &n, uint64_t twt, uint64_t total)
{
	n.twt_rx_packets = twt;
	n.rx_data_packets = total;
}
// Writes both bytes in host order at the offset where fill_node_a puts its mode. memcpy avoids any
// alignment demand on the byte offset.
void set_phymode(nodelevel_stats &n, uint64_t mode, uint64_t)
{
	const uint16_t m = static_cast<uint16_t>(mode);
	memcpy(sta_info_bytes(n) + 212, &m, sizeof m);
}

// Covers the width codes, the capability bits one at a time and the percentages. The transmit bit
// is 0x0080 in either word, while bit 10 counts as receive in the VHT word but not in the HT word,
// which the case with 0x0400 and 0x0800 checks.
TEST(ReportLines, NodeBandwidthStbcAndTwt)
{
	const char *bw = "Band Width                      = ";
	const char *stbc = "stbc                            ";
	check_lines({
		{"width 0", node_change(set_width, 0), node_of, "Band Width",
		 std::string(bw) + "20"},
		{"width 1", node_change(set_width, 1), node_of, "Band Width",
		 std::string(bw) + "40"},
		{"width 2", node_change(set_width, 2), node_of, "Band Width",
		 std::string(bw) + "80"},
		{"width 3", node_change(set_width, 3), node_of, "Band Width",
		 std::string(bw) + "160"},
		{"width 4", node_change(set_width, 4), node_of, "Band Width",
		 std::string(bw) + "160"},
		{"width 5", node_change(set_width, 5), node_of, "Band Width",
		 "Band Width: Unknown"},
		{"width 255", node_change(set_width, 255), node_of, "Band Width",
		 "Band Width: Unknown"},
		{"no stbc", node_change(set_caps, 0, 0), node_of, "stbc",
		 std::string(stbc) + "tx(0) rx(0)"},
		{"ht tx", node_change(set_caps, 0x0080, 0), node_of, "stbc",
		 std::string(stbc) + "tx(1) rx(0)"},
		{"vht tx", node_change(set_caps, 0, 0x0080), node_of, "stbc",
		 std::string(stbc) + "tx(1) rx(0)"},
		{"ht rx bit 8", node_change(set_caps, 0x0100, 0), node_of, "stbc",
		 std::string(stbc) + "tx(0) rx(1)"},
		{"ht rx bit 9", node_change(set_caps, 0x0200, 0), node_of, "stbc",
		 std::string(stbc) + "tx(0) rx(1)"},
		{"vht rx bit 8", node_change(set_caps, 0, 0x0100), node_of, "stbc",
		 std::string(stbc) + "tx(0) rx(1)"},
		{"vht rx bit 10", node_change(set_caps, 0, 0x0400), node_of, "stbc",
		 std::string(stbc) + "tx(0) rx(1)"},
		{"bits outside", node_change(set_caps, 0x0400, 0x0800), node_of, "stbc",
		 std::string(stbc) + "tx(0) rx(0)"},
		{"twt half", node_change(set_twt_tx, 50, 100), node_of, "Percentage of TX",
		 "Percentage of TX pkt in TWT session = 50"},
		{"twt third", node_change(set_twt_tx, 1, 3), node_of, "Percentage of TX",
		 "Percentage of TX pkt in TWT session = 33"},
		{"twt above total", node_change(set_twt_tx, 250, 100), node_of, "Percentage of TX",
		 "Percentage of TX pkt in TWT session = 250"},
		{"twt of nothing", node_change(set_twt_tx, 7, 0), node_of, "Percentage of TX",
		 "Percentage of TX pkt in TWT session = 0"},
		{"twt rx", node_change(set_twt_rx, 3, 4), node_of, "Percentage of RX",
		 "Percentage of RX pkt in TWT session = 75"},
		{"ppdu rates left out", [](ReportTree &t) { t.node_a.ppdu_rate_enab = 0; }, node_of,
		 "Avg ppdu", ""},
		{"twt trigger", [](ReportTree &t) { t.node_a.twt_flags = 0x02; }, node_of,
		 "TWT Trigger", "TWT Trigger                     = 1"},
	});
}

TEST(NameTables, PhyModeNamesAndOutOfRangeModes)
{
	// 44 names for modes 0 to 43 and a null entry at 44. A mode added to the table moves that end,
	// and the cases for 43 and 44 below have to move with it.
	static_assert(sizeof ieee80211_phymode_str / sizeof ieee80211_phymode_str[0] == 45);
	EXPECT_STREQ(ieee80211_phymode_str[0], "IEEE80211_MODE_AUTO");
	EXPECT_STREQ(ieee80211_phymode_str[21], "IEEE80211_MODE_11AC_VHT80_80");
	EXPECT_STREQ(ieee80211_phymode_str[22], "IEEE80211_MODE_11AXA_HE20");
	EXPECT_STREQ(ieee80211_phymode_str[43], "IEEE80211_MODE_11BEA_EHT320");
	EXPECT_EQ(ieee80211_phymode_str[44], nullptr);

	// The hardware mode line is checked with the mesh switch on. This test has no fixture to
	// restore the global, so it is cleared by hand at the end; check_lines records only non-fatal
	// failures, so that line is still reached.
	display_mesh_stats = 1;
	check_lines({
		{"auto", node_change(set_phymode, 0), node_of, "HW mode",
		 "HW mode: IEEE80211_MODE_AUTO "},
		{"11b", node_change(set_phymode, 2), node_of, "HW mode",
		 "HW mode: IEEE80211_MODE_11B "},
		{"he80_80", node_change(set_phymode, 32), node_of, "HW mode",
		 "HW mode: IEEE80211_MODE_11AXA_HE80_80 "},
		{"last", node_change(set_phymode, 43), node_of, "HW mode",
		 "HW mode: IEEE80211_MODE_11BEA_EHT320 "},
		{"past the table", node_change(set_phymode, 44), node_of, "HW mode",
		 "HW mode: IEEE80211_MODE_11B "},
		{"far past", node_change(set_phymode, 0xffff), node_of, "HW mode",
		 "HW mode: IEEE80211_MODE_11B "},
	});
	display_mesh_stats = 0;
}

TEST(NameTables, RateRowsGroupsAndValidity)
{
	// The valid rows are 8 OFDM, 7 CCK, 8 HT, 12 VHT, 14 HE and 16 EHT, which makes 65.
	int valid = 0;
	for (int k = 0; k < norvis::RATE_NAME_ROWS; k++)
		valid += norvis::rate_name(k).valid;
	EXPECT_EQ(valid, 65);

	struct Row {
		int k;
		const char *name;
		uint8_t valid;
	};
	// The rows sit mainly at the edges of the groups, where a table shifted by one would show. The
	// trailing spaces belong to the names and are compared too, and row 67 is invalid with an
	// empty name instead of the usual text.
	for (const Row &r : {Row{0, "OFDM 48 Mbps", 1},
			     Row{7, "OFDM 9 Mbps ", 1},
			     Row{8, "INVALID ", 0},
			     Row{16, "INVALID ", 0},
			     Row{17, "CCK 11 Mbps Long  ", 1},
			     Row{23, "CCK 2 Mbps Short  ", 1},
			     Row{24, "INVALID ", 0},
			     Row{34, "HT MCS 0 (BPSK 1/2)  ", 1},
			     Row{41, "HT MCS 7 (64-QAM 5/6)", 1},
			     Row{51, "VHT MCS 0 (BPSK 1/2)     ", 1},
			     Row{62, "VHT MCS 11 (1024-QAM 5/6)", 1},
			     Row{63, "INVALID ", 0},
			     Row{67, "", 0},
			     Row{68, "HE MCS 0 (BPSK 1/2)     ", 1},
			     Row{81, "HE MCS 13 (4096-QAM 5/6)", 1},
			     Row{82, "INVALID ", 0},
			     Row{85, "EHT MCS 0 (BPSK 1/2)     ", 1},
			     Row{99, "EHT MCS 14 (BPSK-DCM 1/2)", 1},
			     Row{100, "EHT MCS 15 (BPSK-DCM 1/2)", 1},
			     Row{101, "INVALID ", 0}}) {
		const norvis::rate_name_row row = norvis::rate_name(r.k);
		EXPECT_STREQ(row.name, r.name) << r.k;
		EXPECT_EQ(row.valid, r.valid) << r.k;
		/* Names are NUL-padded to the end of their 34 bytes. */
		for (size_t i = strlen(r.name); i < sizeof row.name; i++)
			EXPECT_EQ(row.name[i], '\0') << r.k;
	}

	EXPECT_STREQ(norvis::ru_name(0), "RU_26");
	EXPECT_STREQ(norvis::ru_name(15), "RU_4x996");
}

// Both calls return the same buffer, so the first text is gone after the second call and has to be
// checked before it. A caller that needs two addresses at once must copy the first.
TEST(NameTables, MacTextIsLowerCaseInOneBuffer)
{
	const uint8_t a[6] = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
	const uint8_t b[6] = {0xFF, 0xEE, 0x0D, 0xC0, 0x01, 0x02};
	char *first = norvis::macaddr_to_text(a);
	EXPECT_STREQ(first, "00:1a:2b:3c:4d:5e");
	char *second = norvis::macaddr_to_text(b);
	EXPECT_EQ(first, second);
	EXPECT_STREQ(second, "ff:ee:0d:c0:01:02");
}

/* A name that fills its 16 bytes without a NUL prints those 16 bytes only. */
TEST(ReportLines, HeadingsStopAtTheEndOfTheNameField)
{
	// With no NUL in the field, printing must be bounded by its size, or bytes of the next member
	// would follow the name. The names also appear in the children's headings, reached through the
	// parent links, so those places need the same bound.
	ReportTree t;
	memset(t.radio.ifname, 'r', sizeof t.radio.ifname);
	memset(t.ath0.ifname, 'v', sizeof t.ath0.ifname);
	EXPECT_EQ(line_starting(print_obj(&t.radio, 0), "Radio Level Stats:"),
		  "Radio Level Stats: " + std::string(16, 'r'));
	EXPECT_EQ(line_starting(print_obj(&t.ath0, 0), "VAP Level Stats:"),
		  "VAP Level Stats: " + std::string(16, 'v') + " (under radio " +
			  std::string(16, 'r') + ")");
	EXPECT_EQ(line_starting(print_obj(&t.node_a, 0), "Node Level Stats:"),
		  "Node Level Stats: 00:1a:2b:3c:4d:5e (under VAP " + std::string(16, 'v') + ")");
}

/* A result gathered by the library from the simulated router. */
class GatheredReport : public nvt::Device {};

// Returns every match in report order, where line_starting stops at the first. The test below uses
// it for counts as well as texts.
std::vector<std::string> lines_starting(const std::string &text, const std::string &prefix)
{
	std::vector<std::string> found;
	std::istringstream in(text);
	for (std::string line; std::getline(in, line);)
		if (line.rfind(prefix, 0) == 0)
			found.push_back(line);
	return found;
}

// Runs the whole path from simulated driver to text: build one radio, one VAP and one station,
// gather at AP level, then print. It checks the parts that hand-built trees cannot show, namely
// the links and flags the library sets itself.
TEST_F(GatheredReport, LevelOneResultPrintsEverySectionInWalkOrder)
{
	radio("wifi0", {0x00, 0x03, 0x7f, 0x00, 0x00, 0x01});
	sim::Iface &v = vap("ath0", "wifi0", {0x02, 0x03, 0x7f, 0x00, 0x00, 0x01});
	v.records[223] = nvt::Rec(1612).u64(216, 7); /* host discard, part of "Tx Dropped" */
	const sim::Mac sta = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
	station(v, sta, nvt::sta_entry(sta), nvt::sta_stats());
	stats_hdr *res = request(STATS_LEVEL_AP);
	ASSERT_NE(res, nullptr);

	const std::string text = print_obj(res, 1);
	/* One print of the result equals the objects' own sections in walk order. */
	std::string walked;
	// Each object is printed without recursion in the order norvis_get_next returns them, so the
	// recursive print and the iterator must agree on order and neither may skip or repeat an
	// object.
	for (stats_hdr *o = res; o != nullptr; o = norvis_get_next(o))
		walked += print_obj(o, 0);
	EXPECT_EQ(text, walked);

	const std::vector<std::string> headings = {
		"AP Level Stats:", "Radio Level Stats: wifi0",
		"VAP Level Stats: ath0 (under radio wifi0)",
		"Node Level Stats: 00:1a:2b:3c:4d:5e (under VAP ath0)"};
	std::vector<std::string> seen;
	// Collects the headings level by level, not by position, so the comparison alone would accept
	// them in the wrong order. The position checks after it settle that.
	for (const char *prefix : {"AP Level", "Radio Level", "VAP Level", "Node Level"})
		for (const std::string &l : lines_starting(text, prefix))
			seen.push_back(l);
	EXPECT_EQ(seen, headings);
	EXPECT_LT(text.find(headings[0]), text.find(headings[1]));
	EXPECT_LT(text.find(headings[1]), text.find(headings[2]));
	EXPECT_LT(text.find(headings[2]), text.find(headings[3]));

	/* The library never gathers throughput or the periodic PER, nor EMA groups. */
	EXPECT_EQ(lines_starting(text, "Throughput (kbps)").size(), 2u);
	// The two lines counted above belong to the AP and the radio; both must show the disabled
	// text, since a number would mean that an enable flag had been set.
	for (const std::string &l : lines_starting(text, "Throughput (kbps)"))
		EXPECT_EQ(l, "Throughput (kbps)               = <DISABLED>");
	for (const std::string &l : lines_starting(text, "PER over configured period (%)"))
		EXPECT_EQ(l, "PER over configured period (%)  = <DISABLED>");
	EXPECT_EQ(lines_starting(text, "Number of Active Vaps").size(), 1u);
	EXPECT_EQ(lines_starting(text, "EMA/MBSSID").size(), 0u);
	/* Nor the VAP's receive drops: "Packets Dropped" is "Tx Dropped". */
	EXPECT_EQ(line_starting(text, "Rx Dropped"), "Rx Dropped                      = 0");
	// The sum of 7 transmit drops and 0 receive drops. The 7 enters through the host discard count
	// placed in the VAP's record above.
	EXPECT_EQ(line_starting(text, "Packets Dropped"), "Packets Dropped                 = 7");
	EXPECT_EQ(line_starting(text, "Tx Dropped "), "Tx Dropped                      = 7");
	/* One station: the VAP has rates, so the AP does too. */
	EXPECT_EQ(line_starting(text, "Average Tx Rate (kbps)          = <"), "");
	/* A zero record leaves every chain at 0, which is a value (only -128 is none). */
	EXPECT_EQ(lines_starting(text, "Ack RSSI chain").size(), 8u);
}

} /* namespace */
