/*
 * Allocation failures through the shared interposer (allocfail), natively,
 * under the sanitizers and under valgrind: each allocation the library
 * reports on, with its message and outcome, then every allocation of a
 * request in turn.  Nothing may stay allocated: blocks are tracked, and
 * LeakSanitizer looks too.  Built only when the interposer is part of the
 * build (not under ThreadSanitizer, whose runtime owns the allocator).
 */
#if __has_include("allocfail.hpp")
#include <functional>

#include "allocfail.hpp"
#include "fixture.hpp"

using namespace nvt;

namespace {

constexpr size_t STA_LIST_LEN = 22000;
constexpr size_t RADIO_WORK_LEN = 81696;
constexpr size_t VAP_RECORD_LEN = 1612;

const char NODE_INFO_MSG[] = "norvis: Error - Unable to allocate memory for node information\n";
const char NODE_STATS_MSG[] = "norvis: Error - Unable to allocate memory for node stats\n";

struct Outcome {
	int ret = 0;
	int delivered = 0;
	stats_hdr *res = nullptr;
	std::string out, err;
};

class AllocFailShared : public Device {
protected:
	void SetUp() override
	{
		if (!allocfail::active())
			GTEST_SKIP() << "calloc of this executable is another interposer's";
		Device::SetUp();
	}

	/*
	 * A radio with `vaps` VAPs (ath0, ath1, ...) of `stations` stations each,
	 * and `more_radios` idle radios.
	 */
	void build(Mode m, int stations = 2, int more_radios = 0, int vaps = 1)
	{
		radio("wifi0", {0x00, 0x03, 0x7f, 0, 0, 1}, m);
		for (int i = 1; i <= more_radios; i++)
			radio("wifi" + std::to_string(i),
			      {0x00, 0x03, 0x7f, 0, 1, static_cast<uint8_t>(i)}, m);
		for (int k = 0; k < vaps; k++) {
			sim::Iface &v = vap("ath" + std::to_string(k), "wifi0",
					    {0x02, 0x03, 0x7f, 0, 0, 1});
			for (int id = 1; id <= stations; id++) {
				sim::Mac mac = sta_mac(static_cast<uint8_t>(k * stations + id));
				station(v, mac, sta_entry(mac), sta_stats().u32(80, id));
			}
		}
	}

	/* One request with `arm` armed; the result is the caller's. */
	Outcome run(uint32_t level, const char *ifname, const std::function<void()> &arm,
		    const sim::Mac *sta = nullptr)
	{
		Outcome o;
		norvis_config cfg = {};
		cfg.level = level;
		memcpy(cfg.ifname, ifname, std::min(strlen(ifname), sizeof cfg.ifname));
		if (sta)
			memcpy(cfg.sta_macaddr, sta->data(), 6);
		cfg.cb_ctx = &o;
		cfg.result_cb_ex = [](stats_hdr *res, void *ctx, norvis_config *) {
			auto *seen = static_cast<Outcome *>(ctx);
			seen->delivered++;
			seen->res = res;
		};
		testing::internal::CaptureStdout();
		testing::internal::CaptureStderr();
		arm();
		o.ret = norvis_get(coll_, &cfg);
		allocfail::disarm();
		o.out = testing::internal::GetCapturedStdout();
		o.err = testing::internal::GetCapturedStderr();
		return o;
	}

	/* Frees the result; then nothing of the run may be left. */
	void expect_nothing_left(Outcome &o)
	{
		if (o.res)
			norvis_destroy(o.res);
		o.res = nullptr;
		EXPECT_EQ(allocfail::live(), 0u);
		EXPECT_FALSE(allocfail::lsan_leaks());
	}
};

/*
 * Counting only the library's calls (its objects are in this executable; the
 * channel, the collector and libnl are shared libraries).
 */
void only_norvis() { ASSERT_TRUE(allocfail::only_from(reinterpret_cast<void *>(&norvis_get))); }

std::function<void()> nth(unsigned long n)
{
	return [n] {
		only_norvis();
		allocfail::fail_nth(n);
	};
}

std::function<void()> size(size_t bytes)
{
	return [bytes] {
		only_norvis();
		allocfail::fail_size(bytes);
	};
}

TEST_F(AllocFailShared, EachReportedAllocation)
{
	/*
	 * The library's first allocations, in order: the request copy, the AP,
	 * the radio-name array and its 4 slots, the VAP-name array and its 60
	 * slots; a fifth radio grows the radio-name array, then adds 10 slots.
	 */
	struct Case {
		const char *what;
		Mode mode;
		uint32_t level;
		const char *ifname;
		std::function<void()> arm;
		int more_radios;
		int ret;
		bool delivered;
		bool result; /* a tree comes back */
		const char *out;
		const char *err;
	} cases[] = {
		{"request copy", Mode::vendor, STATS_LEVEL_AP, "", nth(1), 0, -12, false, false,
		 "ERROR!! norvis_get:3966 FAILED TO ALLOCATE\n", ""},
		{"AP", Mode::vendor, STATS_LEVEL_AP, "", nth(2), 0, 0, true, false,
		 "ERROR!! norvis_get_service:3773 ALLOC FAILURE\n", ""},
		{"radio-name array", Mode::vendor, STATS_LEVEL_AP, "", nth(3), 0, 0, true, false,
		 "", ""},
		{"last radio-name slot", Mode::vendor, STATS_LEVEL_AP, "", nth(7), 0, 0, true,
		 false, "", ""},
		{"VAP-name array", Mode::vendor, STATS_LEVEL_AP, "", nth(8), 0, 0, true, false, "",
		 ""},
		{"last VAP-name slot", Mode::ioctl, STATS_LEVEL_AP, "", nth(68), 0, 0, true, false,
		 "", ""},
		{"grown radio-name array", Mode::vendor, STATS_LEVEL_AP, "", nth(69), 4, 0, true,
		 false, "", ""},
		{"slot of the grown array", Mode::vendor, STATS_LEVEL_AP, "", nth(75), 4, 0, true,
		 false, "", ""},
		{"radio object", Mode::vendor, STATS_LEVEL_AP, "", size(sizeof(radiolevel_stats)),
		 0, 0, true, false, "", ""},
		{"VAP object", Mode::ioctl, STATS_LEVEL_AP, "", size(sizeof(vaplevel_stats)), 0, 0,
		 true, false, "", ""},
		{"station list, vendor", Mode::vendor, STATS_LEVEL_AP, "", size(STA_LIST_LEN), 0, 0,
		 true, false, "", NODE_INFO_MSG},
		{"station list, ioctl", Mode::ioctl, STATS_LEVEL_AP, "", size(STA_LIST_LEN), 0, 0,
		 true, false, "", NODE_INFO_MSG},
		{"node, ioctl", Mode::ioctl, STATS_LEVEL_AP, "", size(sizeof(nodelevel_stats)), 0,
		 0, true, false, "", NODE_STATS_MSG},
		{"radio work buffer, level 2", Mode::vendor, STATS_LEVEL_RADIO, "wifi0",
		 size(RADIO_WORK_LEN), 0, 0, true, false,
		 "ERROR!! radiolevel_gather_stats:1839 Failed to allocate memory\n", ""},
		{"radio work buffer, level 1", Mode::ioctl, STATS_LEVEL_AP, "",
		 size(RADIO_WORK_LEN), 0, 0, true, true,
		 "ERROR!! radiolevel_gather_stats:1839 Failed to allocate memory\n", ""},
		{"VAP record buffer, level 3", Mode::vendor, STATS_LEVEL_VAP, "ath0",
		 size(VAP_RECORD_LEN), 0, 0, true, false, "", ""},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		sim::Router::get().reset();
		build(c.mode, 2, c.more_radios);
		allocfail::Guard g;
		Outcome o = run(c.level, c.ifname, c.arm);
		EXPECT_EQ(allocfail::failures(), 1u);
		EXPECT_EQ(o.ret, c.ret);
		EXPECT_EQ(o.delivered, c.delivered ? 1 : 0);
		EXPECT_EQ(o.res != nullptr, c.result);
		EXPECT_EQ(o.out, c.out);
		EXPECT_EQ(o.err, c.err);
		expect_nothing_left(o);
	}
}

/*
 * In a station-list reply a node that cannot be allocated ends that reply's
 * walk only: the tree comes back with the VAP and the nodes made before.
 */
TEST_F(AllocFailShared, NodeOfAReplyEndsItsWalk)
{
	build(Mode::vendor, 3);
	allocfail::Guard g;
	Outcome o = run(STATS_LEVEL_AP, "", size(sizeof(nodelevel_stats)));
	EXPECT_EQ(allocfail::failures(), 1u);
	EXPECT_EQ(o.err, NODE_STATS_MSG);
	ASSERT_NE(o.res, nullptr);
	std::vector<stats_hdr *> radios = children(o.res);
	ASSERT_EQ(radios.size(), 1u);
	std::vector<stats_hdr *> vaps = children(radios[0]);
	ASSERT_EQ(vaps.size(), 1u);
	EXPECT_TRUE(children(vaps[0]).empty());
	expect_nothing_left(o);
}

/* Enlarging the ioctl station list (a list that fills the whole buffer). */
TEST_F(AllocFailShared, GrowingStationListFails)
{
	build(Mode::ioctl, STA_LIST_LEN / 440 + 1);
	allocfail::Guard g;
	r().clear_log();
	Outcome o = run(STATS_LEVEL_AP, "", size(STA_LIST_LEN + 10));
	EXPECT_EQ(allocfail::failures(), 1u);
	/*
	 * The first list came back full; the larger buffer was refused, and the
	 * list was not asked for again.
	 */
	EXPECT_EQ(r().log({sim::Kind::ioctl, 0x89F6}).size(), 1u);
	EXPECT_EQ(o.delivered, 1);
	EXPECT_EQ(o.res, nullptr);
	EXPECT_EQ(o.err, NODE_INFO_MSG);
	expect_nothing_left(o);
}

/*
 * Every allocation of a request of each level, the channel's, the
 * collector's and libnl's included, fails in turn until a run has none left
 * to fail.
 */
struct SweepCase {
	Mode mode;
	uint32_t level;
	const char *ifname;
	size_t objects; /* in the clean result's walk */
	int vaps = 1;   /* of three stations each */
};

void PrintTo(const SweepCase &c, std::ostream *os)
{
	*os << (c.mode == Mode::vendor ? "vendor" : "ioctl") << " level " << c.level << ", "
	    << c.vaps << " VAP(s)";
}

class AllocFailSweep : public AllocFailShared, public testing::WithParamInterface<SweepCase> {};

TEST_P(AllocFailSweep, EveryAllocationOfARequest)
{
	const SweepCase &c = GetParam();
	build(c.mode, 3, 0, c.vaps);
	const sim::Mac sta = sta_mac(2);
	for (unsigned long k = 1;; k++) {
		ASSERT_LT(k, 1000u) << "the request never ran clean";
		SCOPED_TRACE("allocation " + std::to_string(k) + " failing");
		allocfail::Guard g;
		Outcome o = run(
			c.level, c.ifname, [k] { allocfail::fail_nth(k); }, &sta);
		bool failed = allocfail::failures() != 0;
		if (o.ret == -12) {
			EXPECT_EQ(o.delivered, 0);
		} else {
			EXPECT_EQ(o.ret, 0);
			EXPECT_EQ(o.delivered, 1);
		}
		if (!failed) {
			ASSERT_NE(o.res, nullptr);
			size_t n = 0;
			for (stats_hdr *h = o.res; h; h = norvis_get_next(h))
				n++;
			EXPECT_EQ(n, c.objects);
			EXPECT_EQ(o.out + o.err, "");
			expect_nothing_left(o);
			break;
		}
		expect_nothing_left(o);
	}
}

INSTANTIATE_TEST_SUITE_P(Levels, AllocFailSweep,
			 testing::Values(SweepCase{Mode::vendor, STATS_LEVEL_AP, "", 6},
					 SweepCase{Mode::ioctl, STATS_LEVEL_AP, "", 6},
					 SweepCase{Mode::vendor, STATS_LEVEL_RADIO, "wifi0", 5},
					 SweepCase{Mode::ioctl, STATS_LEVEL_VAP, "ath0", 4},
					 SweepCase{Mode::vendor, STATS_LEVEL_NODE, "", 1},
					 /*
					  * A failure in the second VAP's list, after the
					  * first VAP and its nodes were linked.
					  */
					 SweepCase{Mode::vendor, STATS_LEVEL_AP, "", 10, 2},
					 SweepCase{Mode::ioctl, STATS_LEVEL_AP, "", 10, 2}),
			 [](const testing::TestParamInfo<SweepCase> &i) {
				 return std::string(i.param.mode == Mode::vendor ? "vendor"
										 : "ioctl") +
					"_level" + std::to_string(i.param.level) +
					(i.param.vaps > 1 ? "_two_vaps" : "");
			 });

} /* namespace */

#endif /* __has_include("allocfail.hpp") */
