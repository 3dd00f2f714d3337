/*
 * The request interface: argument errors, the service's flow and level
 * dispatch, AP aggregation, the walk and freeing of result trees.
 */
#include <fcntl.h>
#include <unistd.h>

#include <atomic>

#include "fixture.hpp"
#include "norvis_internal.h"

using namespace nvt;

namespace {

// Checks norvis from the host's side: what a request returns and prints, which callback receives
// the result, and how the result tree is linked, walked and freed. The plain tests call the
// library directly with bad or minimal arguments. The Request tests first describe radios, VAPs
// and stations to a simulated router, then send a request at one level and compare the returned
// tree or the captured output. A tree handed to a callback belongs to the receiver, so every test
// that gets one must free it or pass it on for freeing.
void noop_cb(stats_hdr *) {}

TEST(NorvisGet, ArgumentErrors)
{
	// Zeroed, so both callback pointers are null. The host argument is null as well, so these
	// checks have to fail before the host is used.
	norvis_config no_cb = {};
	struct Case {
		norvis_config *cfg;
		const char *out;
	} cases[] = {
		{nullptr, "ERROR!! norvis_get:3955 config NULL\n"},
		{&no_cb, "ERROR!! norvis_get:3960 callback NULL\n"},
	};
	for (const Case &c : cases) {
		testing::internal::CaptureStdout();
		EXPECT_EQ(norvis_get(nullptr, c.cfg), -22);
		EXPECT_EQ(testing::internal::GetCapturedStdout(), c.out);
	}
}

TEST(NorvisGet, ReturnsCollectorResultAndServiceOwnsCopy)
{
	/* A stopped host: the request is accepted, served later by the worker. */
	collector *c = collector_create(0);
	ASSERT_NE(c, nullptr);
	sim::Router::get().reset();
	// Static because a lambda converted to a plain function pointer cannot capture locals, and
	// atomic because the worker thread increments it. The assignment below clears a count left
	// over from a repeated run.
	static std::atomic<int> calls;
	calls = 0;
	norvis_config cfg = {};
	cfg.level = STATS_LEVEL_AP;
	cfg.result_cb = [](stats_hdr *res) {
		calls++;
		norvis_destroy(res);
	};
	EXPECT_EQ(norvis_get(c, &cfg), 0);
	// If the service read this record instead of its own copy, noop_cb would run, calls would stay
	// 0 and the check below would fail.
	cfg.result_cb = noop_cb; /* the host's record no longer matters */
	// The count may be read only after the queued request has been served; norvis_get returning 0
	// says no more than that it was accepted.
	collector_drain(c);
	EXPECT_EQ(calls.load(), 1);
	collector_destroy(c);
}

TEST(NorvisService, NullRequest)
{
	testing::internal::CaptureStdout();
	// Called directly, because norvis_get rejects a null config itself and would never pass one
	// on.
	norvis::norvis_get_service(nullptr);
	EXPECT_EQ(testing::internal::GetCapturedStdout(),
		  "ERROR!! norvis_get_service:3760  NULL config\n");
}

TEST(NorvisTree, NullObjectMessages)
{
	// One capture spans all three calls, so the order of the messages is checked along with their
	// text.
	testing::internal::CaptureStdout();
	EXPECT_EQ(norvis_get_next(nullptr), nullptr);
	norvis_print(stdout, nullptr, 1);
	norvis_destroy(nullptr);
	EXPECT_EQ(testing::internal::GetCapturedStdout(),
		  "ERROR!! norvis_get_next:3852 NULL Pointer\n"
		  "ERROR!! norvis_print:3897 OBJ is NULL\n"
		  "ERROR!! norvis_destroy:3931 NULL Pointer\n");
}

/*
 * Internal functions given a NULL object fail an assertion with the
 * asserted text, the source "norvis", the function's line and its name, in
 * the C library's form, and the process aborts.
 */
TEST(NorvisAssert, NullObjectsOfInternalFunctions)
{
	// The "fast" style runs the statement in a forked child without executing the test binary
	// again.
	GTEST_FLAG_SET(death_test_style, "fast");
	struct Case {
		const char *func;
		const char *text;
		int line;
		// Holding each call as a function pointer delays it until EXPECT_DEATH runs it in the
		// child; the abort then leaves the loop in the parent running.
		void (*call)();
	} cases[] = {
		{"stats_hierachy_deinit", "norvis != NULL", 1222,
		 [] { norvis::stats_hierachy_deinit(nullptr); }},
		{"radiolevel_gather_stats", "radiostats != NULL", 1823,
		 [] { norvis::radiolevel_gather_stats(-1, nullptr, 1); }},
		{"radiolevel_display_stats", "radiostats != NULL", 2125,
		 [] { norvis::radiolevel_display_stats(stdout, nullptr, 0); }},
		{"vaplevel_gather_stats", "vapstats != NULL", 2273,
		 [] { norvis::vaplevel_gather_stats(-1, nullptr, 1); }},
		{"vaplevel_display_stats", "vapstats != NULL", 2488,
		 [] { norvis::vaplevel_display_stats(stdout, nullptr, 0); }},
		{"nodelevel_gather_stats", "nodestats != NULL", 2667,
		 [] { norvis::nodelevel_gather_stats(-1, nullptr); }},
		{"nodelevel_display_stats", "nodestats != NULL", 2932,
		 [] { norvis::nodelevel_display_stats(stdout, nullptr); }},
	};
	for (const Case &c : cases) {
		const std::string line = std::to_string(c.line);
		/*
		 * glibc: "prog: file:line: func: Assertion `text' failed."; musl: "Assertion failed: text (file: func: line)".
		 */
		const std::string form = std::string("(norvis:") + line + ": " + c.func +
					 ": Assertion `" + c.text +
					 "' failed\\.|Assertion failed: " + c.text +
					 " \\(norvis: " + c.func + ": " + line + "\\))";
		EXPECT_DEATH(c.call(), form) << c.func;
	}
}

// Adds nothing to Device; it only gives the tests below their own suite name.
class Request : public Device {};

TEST_F(Request, ExtendedCallbackGetsContextAndCopyWithRecursiveForced)
{
	norvis_config cfg = {};
	cfg.level = STATS_LEVEL_AP;
	cfg.recursive = 0;
	cfg.result_cb = [](stats_hdr *) {
		ADD_FAILURE() << "result_cb called although result_cb_ex is set";
	};
	// Lives on the stack, which works because this host serves the request before norvis_get
	// returns: the fields are read right after the call, with no drain.
	struct Seen {
		void *ctx = nullptr;
		norvis_config *copy = nullptr;
		uint8_t recursive = 0;
		stats_hdr *res = nullptr;
	} seen;
	cfg.cb_ctx = &seen;
	cfg.result_cb_ex = [](stats_hdr *res, void *ctx, norvis_config *copy) {
		auto *s = static_cast<Seen *>(ctx);
		s->ctx = ctx;
		s->copy = copy;
		// Read while the callback runs, since the copy belongs to the service. Afterwards the test
		// compares the pointer but does not follow it.
		s->recursive = copy->recursive;
		s->res = res;
	};
	ASSERT_EQ(norvis_get(coll_, &cfg), 0);
	EXPECT_EQ(seen.ctx, &seen);
	EXPECT_NE(seen.copy, &cfg);
	EXPECT_EQ(seen.recursive, 1);
	// The service switches recursion on in its copy only; the host's record keeps its 0.
	EXPECT_EQ(cfg.recursive, 0);
	ASSERT_NE(seen.res, nullptr);
	trees_.push_back(seen.res);
}

TEST_F(Request, EmptyApSucceeds)
{
	stats_hdr *res = request(STATS_LEVEL_AP);
	ASSERT_NE(res, nullptr);
	auto *ap = as<aplevel_stats>(res);
	EXPECT_EQ(res->type, (uint32_t)STATS_LEVEL_AP);
	EXPECT_EQ(res->gathered, 1);
	// With no radios there is nothing to divide by, so the averages below must come out as 0.
	EXPECT_EQ(res->child, nullptr);
	EXPECT_EQ(ap->res_util_enab, 1); /* nothing disagreed, but no average was taken */
	EXPECT_EQ(ap->res_util, 0);
	EXPECT_EQ(ap->txrx_rate_available, 0);
	EXPECT_EQ(ap->total_per, 0);
}

TEST_F(Request, NoNetlinkModeDeliversNull)
{
	r().set_mode(0);
	Captured cap;
	EXPECT_EQ(request(STATS_LEVEL_AP, "", nullptr, &cap), nullptr);
	EXPECT_EQ(cap.out, "ERROR!! API mode only supported for cfg80211 mode");
}

TEST_F(Request, DispatchFailures)
{
	radio("wifi0", {0x00, 0x03, 0x7f, 0, 0, 1});
	// Present but not running: a request for it must fail with the same message as one for wifi7,
	// which does not exist.
	r().add_radio("wifi1", {0x00, 0x03, 0x7f, 0, 0, 2}, /*running=*/false);
	vap("ath0", "wifi0", {0x02, 0x03, 0x7f, 0, 0, 1});
	// No station is added with this address, so the node-level lookup finds nothing.
	const sim::Mac nobody = sta_mac(9);
	struct Case {
		uint32_t level;
		const char *ifname;
		const char *err;
	} cases[] = {
		{STATS_LEVEL_RADIO, "wifi7", "norvis: Error - Could not find specified radio.\n"},
		{STATS_LEVEL_RADIO, "wifi1", "norvis: Error - Could not find specified radio.\n"},
		{STATS_LEVEL_VAP, "ath9", "norvis: Error - Could not find specified VAP.\n"},
		{STATS_LEVEL_NODE, "", "norvis: Error - Could not find specified STA.\n"},
		{0, "", "norvis: Error - Unknown statistics level.\n"},
		{5, "", "norvis: Error - Unknown statistics level.\n"},
	};
	for (const Case &c : cases) {
		// A fresh capture for each case keeps one case's message out of the next comparison.
		Captured cap;
		EXPECT_EQ(request(c.level, c.ifname, &nobody, &cap), nullptr)
			<< c.level << c.ifname;
		EXPECT_EQ(cap.err, c.err);
	}
}

TEST_F(Request, FoundObjectIsMarkedAndTreeStaysAround)
{
	radio("wifi0", {0x00, 0x03, 0x7f, 0, 0, 1});
	sim::Iface &v = vap("ath0", "wifi0", {0x02, 0x03, 0x7f, 0, 0, 1});
	station(v, sta_mac(1), sta_entry(sta_mac(1)), sta_stats());

	struct Case {
		uint32_t level;
		const char *ifname;
		uint32_t type;
	} cases[] = {
		{STATS_LEVEL_RADIO, "wifi0", STATS_LEVEL_RADIO},
		{STATS_LEVEL_VAP, "ath0", STATS_LEVEL_VAP},
		{STATS_LEVEL_NODE, "", STATS_LEVEL_NODE},
	};
	const sim::Mac m = sta_mac(1);
	for (const Case &c : cases) {
		stats_hdr *res = request(c.level, c.ifname, &m);
		ASSERT_NE(res, nullptr) << c.level;
		EXPECT_EQ(res->type, c.type);
		EXPECT_EQ(res->gathered, 1);
		// Climbs from the found object to the top of its tree; for the node request that means
		// through ath0 and wifi0 to the AP. Only the requested object is marked as gathered, so
		// the AP above it must still show 0.
		stats_hdr *root = res;
		while (root->parent)
			root = root->parent;
		EXPECT_EQ(root->type, (uint32_t)STATS_LEVEL_AP);
		EXPECT_EQ(root->gathered, 0);
	}
}

/*
 * The ioctl socket takes the lowest free descriptor; it is closed after the
 * run, also when that descriptor is 0 (a host without standard input).
 */
TEST_F(Request, SocketContextClosedAfterService)
{
	radio("wifi0", {0x00, 0x03, 0x7f, 0, 0, 1});
	// Keeps a duplicate of standard input so that the second pass can close descriptor 0 and put
	// it back afterwards.
	const int saved_stdin = dup(0);
	ASSERT_GE(saved_stdin, 0);
	for (bool without_stdin : {false, true}) {
		SCOPED_TRACE(without_stdin ? "descriptor 0 free" : "standard input open");
		if (without_stdin)
			close(0);
		// dup returns the lowest free descriptor. Closing it again frees that number, which
		// predicts the one the service's socket will get.
		const int next_fd = dup(2);
		close(next_fd);
		EXPECT_EQ(next_fd == 0, without_stdin);

		EXPECT_NE(request(STATS_LEVEL_AP), nullptr);
		// F_GETFD fails with -1 on a descriptor that is not open. Cleanup that took descriptor 0
		// to mean "no socket" would get through the first pass and be caught here in the second.
		EXPECT_EQ(fcntl(next_fd, F_GETFD), -1) << "descriptor " << next_fd << " left open";
		EXPECT_EQ(norvis_sock_ctx.sock, 0);
		EXPECT_EQ(norvis::enum_target_vap, nullptr);
		if (without_stdin) {
			ASSERT_EQ(dup2(saved_stdin, 0), 0);
		}
	}
	close(saved_stdin);
}

/* Level-1 walk: AP, radio 1, its VAPs each followed by their nodes, radio 2, ... */
TEST_F(Request, WalkOrders)
{
	radio("wifi0", {0x00, 0x03, 0x7f, 0, 0, 1});
	radio("wifi1", {0x00, 0x03, 0x7f, 0, 0, 2});
	sim::Iface &a0 = vap("ath0", "wifi0", {0x02, 0x03, 0x7f, 0, 0, 1});
	// Has no stations, so the walk must go from a VAP without children straight on to the next
	// radio.
	sim::Iface &a1 = vap("ath1", "wifi0", {0x06, 0x03, 0x7f, 0, 0, 1});
	sim::Iface &a2 = vap("ath2", "wifi1", {0x02, 0x03, 0x7f, 0, 0, 2});
	station(a0, sta_mac(1), sta_entry(sta_mac(1)), sta_stats());
	station(a0, sta_mac(2), sta_entry(sta_mac(2)), sta_stats());
	station(a2, sta_mac(3), sta_entry(sta_mac(3)), sta_stats());
	(void)a1;

	// Turns an object into a short label; a station is named after the last byte of its address,
	// so sta_mac(1) gives "sta1".
	auto name = [](stats_hdr *h) -> std::string {
		switch (h->type) {
		case STATS_LEVEL_AP:
			return "AP";
		case STATS_LEVEL_RADIO:
			return as<radiolevel_stats>(h)->ifname;
		case STATS_LEVEL_VAP:
			return as<vaplevel_stats>(h)->ifname;
		default:
			return "sta" + std::to_string(as<nodelevel_stats>(h)->macaddr[5]);
		}
	};
	auto walk = [&](stats_hdr *res) {
		std::vector<std::string> seen;
		for (stats_hdr *h = res; h; h = norvis_get_next(h))
			seen.push_back(name(h));
		return seen;
	};

	stats_hdr *ap = request(STATS_LEVEL_AP);
	ASSERT_NE(ap, nullptr);
	EXPECT_EQ(walk(ap), (std::vector<std::string>{"AP", "wifi0", "ath0", "sta1", "sta2", "ath1",
						      "wifi1", "ath2", "sta3"}));

	stats_hdr *vap0 = request(STATS_LEVEL_VAP, "ath0");
	ASSERT_NE(vap0, nullptr);
	// A walk started at a VAP ends after its own nodes and does not climb to the radio above it.
	EXPECT_EQ(walk(vap0), (std::vector<std::string>{"ath0", "sta1", "sta2"}));
	stats_hdr *vap1 = request(STATS_LEVEL_VAP, "ath1");
	ASSERT_NE(vap1, nullptr);
	EXPECT_EQ(walk(vap1), (std::vector<std::string>{"ath1"}));

	/* Sibling links both ways. */
	std::vector<stats_hdr *> nodes = children(vap0);
	ASSERT_EQ(nodes.size(), 2u);
	EXPECT_EQ(nodes[0]->prev, nullptr);
	EXPECT_EQ(nodes[1]->prev, nodes[0]);
	EXPECT_EQ(nodes[1]->parent, vap0);
}

/* Freeing from a leaf releases the whole tree (the sanitizer build checks for leaks). */
TEST_F(Request, DestroyFromAnyObjectFreesWholeTree)
{
	radio("wifi0", {0x00, 0x03, 0x7f, 0, 0, 1});
	sim::Iface &v = vap("ath0", "wifi0", {0x02, 0x03, 0x7f, 0, 0, 1});
	station(v, sta_mac(1), sta_entry(sta_mac(1)), sta_stats());
	const sim::Mac m = sta_mac(1);
	stats_hdr *node = request(STATS_LEVEL_NODE, "", &m);
	ASSERT_NE(node, nullptr);
	// Freeing starts at the returned node itself, which has a VAP, a radio and the AP above it.
	destroy(node, node);
	stats_hdr *vap = request(STATS_LEVEL_VAP, "ath0");
	ASSERT_NE(vap, nullptr);
	// Freeing starts one level below the returned VAP, so it has to go up past the result to reach
	// the rest of the tree.
	destroy(vap, vap->child);
}

/* AP aggregation over two radios, driven through the VAP parameters the radios average. */
TEST_F(Request, ApAverages)
{
	radio("wifi0", {0x00, 0x03, 0x7f, 0, 0, 1});
	radio("wifi1", {0x00, 0x03, 0x7f, 0, 0, 2});
	sim::Iface &a0 = vap("ath0", "wifi0", {0x02, 0x03, 0x7f, 0, 0, 1});
	sim::Iface &a1 = vap("ath1", "wifi1", {0x02, 0x03, 0x7f, 0, 0, 2});
	// Parameter 260 switches channel utilisation on and 261 holds its value. With one VAP per
	// radio, each radio's mean is simply its VAP's value.
	a0.set_param(200, 260, 1);
	a0.set_param(200, 261, 100);
	a1.set_param(200, 260, 1);
	a1.set_param(200, 261, 51);
	/* Rates: one station on ath0 (1000 kbps / 300 kbps), one on ath1 (2001 / 0). */
	Rec e1 = sta_entry(sta_mac(1));
	e1.u32(100, 1000).u32(204, 300);
	Rec e2 = sta_entry(sta_mac(2));
	// The receive rate is left unset, yet this station still counts in that average as 0.
	e2.u32(100, 2001);
	station(a0, sta_mac(1), e1, sta_stats().u64(104, 7));
	station(a1, sta_mac(2), e2, sta_stats().u64(104, 2));
	/* Data counters: rx_data_packets at 808 of each VAP record. */
	a0.records[223] = Rec(1612).u64(808, 5).u64(1024 + 240, 1);
	a1.records[223] = Rec(1612).u64(808, 6);

	auto *ap = as<aplevel_stats>(request(STATS_LEVEL_AP));
	ASSERT_NE(ap, nullptr);
	EXPECT_EQ(ap->res_util_enab, 1);
	// (100 + 51) / 2 is 75.5, truncated to 75.
	EXPECT_EQ(ap->res_util, 75);
	EXPECT_EQ(ap->txrx_rate_available, 1);
	// (1000 + 2001) / 2 is 1500.5, truncated to 1500; the receive side is (300 + 0) / 2 = 150.
	EXPECT_EQ(ap->avg_tx_rate, 1500u);
	EXPECT_EQ(ap->avg_rx_rate, 150u);
	// Counters are summed, not averaged: 5 + 6 = 11. The error count of 1 comes from ath0 alone.
	EXPECT_EQ(ap->rx_data_packets, 11u);
	EXPECT_EQ(ap->rx_err, 1u);
	/* Radio total_per is the VAPs' last_per mean: 7 and 2, mean over radios 4 (truncating). */
	EXPECT_EQ(ap->total_per, 4);
	EXPECT_EQ(ap->thrput_enab, 0);
	EXPECT_EQ(ap->prdic_per_enab, 0);

	/* A radio without channel utilisation turns the AP's off. */
	a1.set_param(200, 260, 0);
	ap = as<aplevel_stats>(request(STATS_LEVEL_AP));
	ASSERT_NE(ap, nullptr);
	// ath0 still reports 100, but one radio without the feature is enough to clear both the flag
	// and the value, rather than leave an average over the remaining radio.
	EXPECT_EQ(ap->res_util_enab, 0);
	EXPECT_EQ(ap->res_util, 0);
}

} /* namespace */
