/*
 * Allocation failures through the shared interposer (allocfail), natively
 * and under the sanitizers: each allocation of the hierarchy build, of a
 * reply and of a peer statistics event with its report and outcome, then
 * every allocation of a whole request in turn.  Nothing may stay allocated:
 * blocks are tracked, and LeakSanitizer looks too.
 */
#if __has_include("allocfail.hpp") /* built only with the interposer */
#include "allocfail.hpp"
#include "marlet_internal.h"
#include "reply_builder.hpp"

namespace {

using namespace mtest;

constexpr size_t STA_LIST_LEN = 22000;

/* A peer statistics event filling a receive link record (cache type 3). */
Bytes peer_event()
{
	return cat({nl_attr(1, u32_bytes(3)), nl_attr(2, Bytes{0, 0x11, 0x22, 0x33, 0x44, 0x55}),
		    nl_attr(3, filled(112, 0x5a)), nl_attr(4, u64_bytes(7))});
}
/* A VAP name whose copy (15 bytes with its NUL) nothing else allocates. */
const char LONG_VAP[] = "athabcdefghijk";

class AllocFailShared : public DeviceTest {
protected:
	void SetUp() override
	{
		if (!allocfail::active())
			GTEST_SKIP() << "calloc of this executable is another interposer's";
		DeviceTest::SetUp();
	}
	void TearDown() override
	{
		async_request.store(nullptr);
		DeviceTest::TearDown();
	}

	/* The library's calls only (its objects are in this executable). */
	static void only_marlet()
	{
		ASSERT_TRUE(allocfail::only_from(reinterpret_cast<void *>(&marlet_request_handle)));
	}

	/* soc0, wifi0 with ath0 (two stations), wifi1 with ath1 and LONG_VAP. */
	void device()
	{
		basic_device();
		vap(LONG_VAP, "wifi1", RADIO1);
		r.find("ath0")->set_param(200, 616, 6);
		r.find("ath0")->stations = {sta_entry({0x02, 0xaa, 0, 0, 0, 1}),
					    sta_entry({0x02, 0xaa, 0, 0, 0, 2})};
	}

	void free_replies()
	{
		marlet_request q{};
		q.reply = &reply;
		marlet_free_reply_buffer(&q);
	}
	/* Frees what the request left in the reply buffer; then nothing may be left. */
	void expect_nothing_left()
	{
		free_replies();
		EXPECT_EQ(allocfail::live(), 0u);
		EXPECT_FALSE(allocfail::lsan_leaks());
	}
};

TEST_F(AllocFailShared, EachAllocationOfTheHierarchy)
{
	const std::string HIERARCHY = err_re("[a-z_]+", "Failed to build Object Hierarchy!\n");
	const std::string CLEAN =
		err_re("build_object_list", "Failed to build Object List! Clean existing\n");
	const std::string OBJECT = err_re("alloc_object", "Unable to allocate Memory!\n");
	struct {
		const char *what;
		size_t size;
		unsigned skip; /* allocations of that size that go through first */
		int ret;
		std::vector<std::string> reports; /* each once */
		bool cleaned;
	} cases[] = {
		{"name copy",
		 sizeof LONG_VAP,
		 0,
		 -1,
		 {err_re("fetch_all_interfaces", "Unable to Allocate Memory!\n"),
		  err_re("build_object_list", "Unable to fetch Interfaces!\n"), HIERARCHY},
		 false},
		{"access point",
		 sizeof(hier_object),
		 0,
		 -1,
		 {OBJECT, err_re("build_object_list", "Allocation failed for soc0 object\n"),
		  HIERARCHY},
		 false},
		{"radio",
		 sizeof(hier_object),
		 1,
		 -1,
		 {OBJECT, err_re("build_child_radio_list", "Allocation failed for wifi0 object\n"),
		  HIERARCHY},
		 true},
		{"VAP",
		 sizeof(hier_object),
		 2,
		 -1,
		 {OBJECT, err_re("build_child_vap_list", "Allocation failed for ath0 object\n"),
		  HIERARCHY},
		 true},
		{"station buffer",
		 STA_LIST_LEN,
		 0,
		 -1,
		 {err_re("build_child_sta_list", "Unable to allocate Memory!\n"), HIERARCHY},
		 true},
		/* A station object ends the walk of its reply only: the request goes on. */
		{"station", sizeof(hier_object), 4, 0, {OBJECT}, false},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.what);
		r.reset();
		r.on_vendor(334, [](const std::string &, const Bytes &) { return sim::Reply{}; });
		device();
		marlet_request q = request(STATS_LVL_BASIC, STATS_OBJ_AP, STATS_TYPE_DATA, "", 0x3);
		q.recursive = 1;
		allocfail::Guard g;
		int32_t ret = 1;
		Streams s = capture([&] {
			only_marlet();
			allocfail::fail_size(c.size, 1, c.skip);
			ret = marlet_request_handle(&q);
			allocfail::disarm();
		});
		EXPECT_EQ(allocfail::failures(), 1u);
		EXPECT_EQ(ret, c.ret);
		for (auto &e : c.reports)
			EXPECT_EQ(count_matches(s.err, e), 1u) << e << "\n" << s.err;
		EXPECT_EQ(count_matches(s.err, CLEAN), c.cleaned ? 1u : 0u) << s.err;
		EXPECT_EQ(live_contexts(), 0);
		expect_nothing_left();
	}
}

/* A failed station object ends its station list: the stations before it stay in the tree. */
TEST_F(AllocFailShared, StationObjectFailureEndsOnlyTheStationList)
{
	device();
	marlet_request q = request(STATS_LVL_BASIC, STATS_OBJ_AP, STATS_TYPE_DATA, "", 0x3);
	allocfail::Guard g;
	ASSERT_EQ(marlet_init(0), 0);
	hier_object *list = nullptr;
	Streams s = capture([&] {
		only_marlet();
		/* AP, wifi0, ath0 and the first station go through; the second fails. */
		allocfail::fail_size(sizeof(hier_object), 1, 4);
		list = build_object_list(&q);
		allocfail::disarm();
	});
	marlet_deinit();
	EXPECT_EQ(allocfail::failures(), 1u);
	EXPECT_EQ(count_matches(s.err, err_re("alloc_object", "Unable to allocate Memory!\n")), 1u);
	ASSERT_NE(list, nullptr);
	const hier_object *ath0 = list->first_child->first_child;
	ASSERT_NE(ath0, nullptr);
	EXPECT_STREQ(ath0->name, "ath0");
	ASSERT_NE(ath0->first_child, nullptr);
	EXPECT_EQ(ath0->first_child->mac[5], 1);
	EXPECT_EQ(ath0->first_child->next_sibling, nullptr);
	free_object_list(list);
	EXPECT_EQ(allocfail::live(), 0u);
}

/* A VAP's basic data reply with RX and TX: object, record, RX, TX in turn. */
TEST_F(AllocFailShared, EachAllocationOfAReply)
{
	marlet_request rec{};
	rec.reply = &reply;
	Reply rep = iface_reply(STATS_LVL_BASIC, STATS_OBJ_VAP, STATS_TYPE_DATA, "ath0",
				cat({group(RX, 8, 0x11), group(TX, 8, 0x22)}));
	struct {
		const char *what;
		unsigned long failures;
		bool object; /* an object reaches the buffer */
		bool record;
		std::vector<bool> slots; /* RX, TX */
		std::string report;
	} cases[] = {
		{"object",
		 1,
		 false,
		 false,
		 {},
		 err_re("allocate_stats_obj", "Unable to allocate stats_obj!\n")},
		{"record", 1, true, false, {}, ""},
		{"RX sub-record", 1, true, true, {false, true}, ""},
		{"TX sub-record", 1, true, true, {true, false}, ""},
		{"none", 0, true, true, {true, true}, ""},
	};
	unsigned long k = 1;
	for (auto &c : cases) {
		SCOPED_TRACE(c.what);
		allocfail::Guard g;
		only_marlet();
		allocfail::fail_nth(k++);
		Streams s = capture([&] { deliver(rec, rep); });
		allocfail::disarm();
		EXPECT_EQ(allocfail::failures(), c.failures);
		if (!c.report.empty()) {
			EXPECT_EQ(count_matches(s.err, c.report), 1u) << s.err;
		}
		std::vector<stats_obj *> objs = objects(reply);
		ASSERT_EQ(objs.size(), c.object ? 1u : 0u);
		if (c.object) {
			ASSERT_EQ(objs[0]->stats != nullptr, c.record);
			for (size_t i = 0; i < c.slots.size(); i++)
				EXPECT_EQ(objs[0]->stats[i] != nullptr, c.slots[i]) << "slot " << i;
		}
		expect_nothing_left();
	}
}

/* A peer statistics event (a receive link record): object, record, cache in turn. */
TEST_F(AllocFailShared, EachAllocationOfAPeerEvent)
{
	static int delivered;
	delivered = 0;
	marlet_request areq{};
	areq.level = STATS_LVL_ADVANCE;
	areq.stats_type = STATS_TYPE_DATA;
	areq.reply = &reply;
	areq.async_cb = [](marlet_request *, const char *) { delivered++; };
	async_request.store(&areq);
	const Bytes ev = peer_event();
	const std::string MEMORY = err_re("parse_advance_sta_rdk", "Unable to allocate memory!\n");
	struct {
		const char *what;
		std::vector<std::string> reports;
	} cases[] = {
		{"object",
		 {err_re("allocate_stats_obj", "Unable to allocate stats_obj!\n"),
		  err_re("parse_advance_sta_rdk", "Unable to allocate obj!\n")}},
		{"record", {MEMORY}},
		{"peer cache", {MEMORY}},
		{"none", {}},
	};
	unsigned long k = 1;
	for (auto &c : cases) {
		SCOPED_TRACE(c.what);
		delivered = 0;
		allocfail::Guard g;
		only_marlet();
		allocfail::fail_nth(k++);
		Bytes data = ev;
		char ifname[16] = "ath0";
		Streams s = capture(
			[&] { parse_advance_sta_rdk(ifname, 178, data.data(), data.size()); });
		allocfail::disarm();
		EXPECT_EQ(allocfail::failures(), c.reports.empty() ? 0u : 1u);
		EXPECT_EQ(delivered, c.reports.empty() ? 1 : 0);
		for (auto &e : c.reports)
			EXPECT_EQ(count_matches(s.err, e), 1u) << e << "\n" << s.err;
		EXPECT_EQ(count_matches(s.err, "marlet:E:"), c.reports.size()) << s.err;
		EXPECT_EQ(reply.head, nullptr) << "delivered objects are freed";
		expect_nothing_left();
	}
}

/*
 * Events are built as advance station data records: a registration of
 * another level or type, whose release would not match, is refused before
 * anything starts; the one that matches frees every event it delivers.
 */
TEST_F(AllocFailShared, AsyncRegistrationOfEveryLevelAndType)
{
	static int delivered;
	for (uint32_t level = 0; level <= 3; level++) {
		for (uint32_t type = 0; type <= 2; type++) {
			SCOPED_TRACE("level " + std::to_string(level) + " type " +
				     std::to_string(type));
			r.reset();
			r.add_radio("wifi0", RADIO0);
			delivered = 0;
			marlet_request areq{};
			areq.level = level;
			areq.stats_type = type;
			areq.reply = &reply;
			areq.async_cb = [](marlet_request *, const char *) { delivered++; };
			const bool built_for =
				level == STATS_LVL_ADVANCE && type == STATS_TYPE_DATA;
			allocfail::Guard g;
			int ret = 1;
			Streams s = capture([&] {
				ret = marlet_request_async_start(&areq);
				for (int i = 0; i < 10; i++)
					r.emit_event("ath0", 178, peer_event());
				r.flush_events();
				EXPECT_EQ(marlet_request_async_stop(&areq), 0);
			});
			EXPECT_EQ(live_contexts(), 0);
			if (built_for) {
				EXPECT_EQ(ret, 0);
				EXPECT_EQ(delivered, 10);
			} else {
				EXPECT_EQ(ret, -22);
				EXPECT_EQ(delivered, 0);
				EXPECT_EQ(count_matches(s.err, err_re("marlet_request_async_start",
								      "Invalid Input\n")),
					  1u);
			}
			expect_nothing_left();
		}
	}
}

/*
 * Every allocation of a recursive VAP request, the channel's and libnl's
 * included, fails in turn until a run has none left to fail: the request
 * ends with 0 or a negative code, the driver context is released and
 * nothing stays allocated.
 */
TEST_F(AllocFailShared, EveryAllocationOfARequest)
{
	device();
	r.on_vendor(334, [](const std::string &ifname, const Bytes &) {
		sim::Reply rep;
		Reply vap = iface_reply(STATS_LVL_BASIC, STATS_OBJ_VAP, STATS_TYPE_DATA, ifname,
					cat({group(RX, 8, 0x11), group(TX, 8, 0x22)}));
		Reply sta = sta_reply(STATS_LVL_BASIC, STATS_TYPE_DATA, {0x02, 0xaa, 0, 0, 0, 1},
				      group(RX, 8, 0x33), ifname);
		rep.parts = {vap.encode(), sta.encode()};
		return rep;
	});
	marlet_request q = request(STATS_LVL_BASIC, STATS_OBJ_VAP, STATS_TYPE_DATA, "ath0", 0x3);
	q.recursive = 1;
	for (unsigned long k = 1;; k++) {
		ASSERT_LT(k, 1000u) << "the request never ran clean";
		SCOPED_TRACE("allocation " + std::to_string(k) + " failing");
		allocfail::Guard g;
		int32_t ret = 1;
		marlet_request copy = q;
		capture([&] {
			allocfail::fail_nth(k);
			ret = marlet_request_handle(&copy);
			allocfail::disarm();
		});
		EXPECT_LE(ret, 0);
		EXPECT_EQ(live_contexts(), 0);
		if (allocfail::failures() == 0) {
			EXPECT_EQ(ret, 0);
			std::vector<stats_obj *> objs = objects(reply);
			EXPECT_GE(objs.size(), 2u);
			for (stats_obj *o : objs)
				EXPECT_NE(o->stats, nullptr);
			expect_nothing_left();
			break;
		}
		expect_nothing_left();
	}
}

/*
 * Every allocation of the asynchronous mode, the event thread's and the
 * channel's included, fails in turn: start, one pushed event, stop.  Start
 * succeeds or fails with a negative code, the host hears of the event at
 * most once, stop leaves no driver context and nothing stays allocated.
 */
TEST_F(AllocFailShared, EveryAllocationOfTheAsynchronousMode)
{
	static int delivered;
	device();
	marlet_request areq{};
	areq.level = STATS_LVL_ADVANCE;
	areq.stats_type = STATS_TYPE_DATA;
	areq.reply = &reply;
	areq.async_cb = [](marlet_request *, const char *) { delivered++; };
	for (unsigned long k = 1;; k++) {
		ASSERT_LT(k, 1000u) << "the mode never ran clean";
		SCOPED_TRACE("allocation " + std::to_string(k) + " failing");
		delivered = 0;
		allocfail::Guard g;
		int ret = 1;
		capture([&] {
			allocfail::fail_nth(k);
			ret = marlet_request_async_start(&areq);
			if (ret == 0) {
				r.emit_event("ath0", 178, peer_event());
				r.flush_events();
			}
			EXPECT_EQ(marlet_request_async_stop(&areq), 0);
			allocfail::disarm();
		});
		EXPECT_LE(ret, 0);
		EXPECT_LE(delivered, ret == 0 ? 1 : 0);
		EXPECT_EQ(live_contexts(), 0);
		bool failed = allocfail::failures() != 0;
		expect_nothing_left();
		if (!failed) {
			EXPECT_EQ(ret, 0);
			EXPECT_EQ(delivered, 1);
			break;
		}
	}
}

} /* namespace */
#endif
