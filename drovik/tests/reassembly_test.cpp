/* Reply events: TLV reassembly into the result, and the walk over it. */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "drovik_test_support.hpp"

namespace dt {
namespace {

using Reassembly = DrovikTest;

// head and tail with the same n split a stream without loss: head(b, 11) followed by tail(b, 11)
// is b again. n must not exceed the size.
Bytes head(const Bytes &b, size_t n) { return Bytes(b.begin(), b.begin() + n); }
Bytes tail(const Bytes &b, size_t n) { return Bytes(b.begin() + n, b.end()); }

// Sends whole replies through the library and checks what holds whatever the outcome: the request
// call returns 0, the host hears once, and each request buffer is freed. Calls and results add up,
// so a test that uses reply() again must run TearDown and SetUp in between.
class ReassemblyRun : public DrovikTest {
protected:
	/* Runs an htt request answered by `events`; the host's result, or null. */
	drovik_result *reply(std::vector<sim::Event> events, std::string *out = nullptr,
			     int timeout_ms = 5000)
	{
		wifi0();
		register_modules({HTT}, timeout_ms);
		answer(HTT, std::move(events));
		testing::internal::CaptureStdout();
		// A reply that cannot be parsed still gives 0 here; the host learns of it through a null
		// result.
		EXPECT_EQ(run({"fwstats", "wifi0", "1"}), 0);
		std::string o = testing::internal::GetCapturedStdout();
		if (out)
			*out = o;
		EXPECT_EQ(calls, 1);
		EXPECT_EQ(mlog().frees, mlog().allocs);
		// The pointer stays in results, so TearDown frees it and the test must not.
		return calls == 1 ? results[0] : nullptr;
	}
	static sim::Event ev(bool last, const Bytes &stream)
	{
		return reply_event(req_id(HTT), last, stream);
	}
	static Bytes slot(const drovik_result *r, int i)
	{
		return Bytes(r->bufs[i].data, r->bufs[i].data + r->bufs[i].len);
	}
};

TEST_F(ReassemblyRun, WholeTlvsInThreeEventsGiveThreeSlotsAndARestartableWalk)
{
	// A value length of 0 is legal: the second TLV is its 8-byte header alone, which makes this
	// event 12 + 8 = 20 bytes.
	Bytes e1 = cat({tlv(1, 4), tlv(2, 0)});
	Bytes e2 = tlv(3, 13);
	Bytes e3 = cat({tlv(4, 1), tlv(5, 2), tlv(6, 3)});
	drovik_result *r = reply({ev(false, e1), ev(false, e2), ev(true, e3)});
	ASSERT_NE(r, nullptr);
	ASSERT_EQ(r->count, 3);
	EXPECT_EQ(slot(r, 0), e1);
	EXPECT_EQ(slot(r, 1), e2);
	EXPECT_EQ(slot(r, 2), e3);
	std::vector<uint32_t> all = {1, 2, 3, 4, 5, 6};
	EXPECT_EQ(walk_tags(r), all);
	EXPECT_EQ(r->end, 0) << "the null ends the walk and restarts it";
	EXPECT_EQ(walk_tags(r), all);
}

TEST_F(ReassemblyRun, TlvCutAcrossTwoEventsIsJoinedInItsOwnSlot)
{
	Bytes a = tlv(1, 6), cut = tlv(2, 20), b = tlv(3, 2), c = tlv(4, 0);
	/* The cut TLV's header and 3 value bytes in event 1, the rest in event 2. */
	Bytes e1 = cat({a, head(cut, 11)});
	// The cut TLV has 28 bytes: 11 end event 1, and the other 17 open event 2 ahead of the 10
	// bytes of b.
	Bytes e2 = cat({tail(cut, 11), b});
	drovik_result *r = reply({ev(false, e1), ev(false, e2), ev(true, c)});
	ASSERT_NE(r, nullptr);
	// Three events fill four slots, because event 2 needs two: one for the joined TLV and one for
	// the whole TLV behind it.
	ASSERT_EQ(r->count, 4);
	EXPECT_EQ(slot(r, 0), a);
	EXPECT_EQ(slot(r, 1), cut);
	EXPECT_EQ(slot(r, 2), b);
	EXPECT_EQ(slot(r, 3), c);
	EXPECT_EQ(walk_tags(r), (std::vector<uint32_t>{1, 2, 3, 4}));
	EXPECT_EQ(drovik_api_ctx.pending_tlv, nullptr);
}

TEST_F(ReassemblyRun, TlvCutAcrossThreeEventsCannotBeHandled)
{
	// 48 bytes cut at 10 and 30: after event 1 there are 38 missing and event 2 brings only 20, so
	// the join fails there.
	Bytes big = tlv(7, 40);
	std::string out;
	drovik_result *r = reply({ev(false, head(big, 10)),
				  ev(false, Bytes(big.begin() + 10, big.begin() + 30)),
				  ev(false, tail(big, 30)), ev(true, tlv(8, 1))},
				 &out);
	EXPECT_EQ(r, nullptr);
	EXPECT_EQ(drovik_api_ctx.status, -22);
	// The pattern has to match the whole output, so the two events after the failure must not add
	// a message.
	EXPECT_TRUE(matches(
		out, "ERROR!! copy_remainder_of_tlv:[0-9]+ The remainder of the TLV does not "
		     "fit in the next buffer. This case cannot be handled\n"));
}

TEST_F(ReassemblyRun, MalformedStreams)
{
	struct Case {
		const char *what;
		std::vector<Bytes> streams; /* the last one is the last event */
		std::string message;        /* regular expression of standard output */
	};
	// The incomplete header is 7 bytes, one short. The wrapping length is 0xfffffff8 on a
	// little-endian host; its TLV starts at offset 10, and 10 + 0xfffffff8 is 2 in 32 bits, so a
	// check that adds the two would take the TLV for one that fits. In the last case the sound
	// events that follow must neither rescue the reply nor print anything.
	const Case cases[] = {
		{"incomplete header",
		 {cat({tlv(1, 1), Bytes(7, 0)})},
		 "ERROR!! parse_buffer:[0-9]+ TLV header not complete\n"},
		{"length 0",
		 {cat({tlv(1, 1), Bytes(8, 0)})},
		 "ERROR!! parse_buffer:[0-9]+ TLV of length 0\n"},
		{"length past every event",
		 {tlv(1, 0), cat({Bytes{9, 0, 0, 0}, Bytes{0xff, 0xff, 0xff, 0xff}}), tlv(2, 0)},
		 "ERROR!! copy_remainder_of_tlv:[0-9]+ The remainder.*\n"},
		{"length that wraps when added",
		 {cat({tlv(1, 2), Bytes{9, 0, 0, 0}, Bytes{0xf8, 0xff, 0xff, 0xff}}), Bytes(16, 0)},
		 "ERROR!! copy_remainder_of_tlv:[0-9]+ The remainder.*\n"},
		{"reply ends inside a TLV",
		 {cat({tlv(1, 2), head(tlv(2, 8), 9)})},
		 "ERROR!! drovik_event_callback:[0-9]+ last TLV of the reply not complete\n"},
		{"later events only end the reply",
		 {Bytes(3, 0), tlv(1, 1), tlv(2, 1)},
		 "ERROR!! parse_buffer:[0-9]+ TLV header not complete\n"},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		std::vector<sim::Event> events;
		for (size_t i = 0; i < c.streams.size(); i++)
			events.push_back(ev(i + 1 == c.streams.size(), c.streams[i]));
		std::string out;
		drovik_result *r = reply(events, &out);
		EXPECT_EQ(r, nullptr);
		EXPECT_EQ(drovik_api_ctx.status, -22);
		// A dot does not match a line end in this regex dialect, so "The remainder.*" still allows
		// a single message only.
		EXPECT_TRUE(matches(out, c.message));
		// Gives the next case an empty registry, log and result list. Ending on SetUp leaves a
		// live host for the TearDown that the framework runs after the test.
		TearDown();
		SetUp();
	}
}

TEST_F(ReassemblyRun, TenSlotsAreTheLimit)
{
	std::vector<sim::Event> events;
	// The index serves as tag and as value length, so the slots differ in size and the first TLV
	// has no value.
	for (uint32_t i = 0; i < 10; i++)
		events.push_back(ev(i == 9, tlv(i, i)));
	drovik_result *r = reply(events);
	ASSERT_NE(r, nullptr);
	EXPECT_EQ(r->count, 10);
	EXPECT_EQ(walk_tags(r).size(), 10u);
	TearDown();
	SetUp();

	// The tenth event loses its last flag and an eleventh follows, whose 8 bytes need a slot when
	// all ten are taken.
	events.back() = ev(false, tlv(9, 9));
	events.push_back(ev(true, tlv(10, 0)));
	std::string out;
	EXPECT_EQ(reply(events, &out), nullptr);
	EXPECT_TRUE(matches(out, "ERROR!! parse_buffer:[0-9]+ no free result slot\n"));
	TearDown();
	SetUp();

	/* A joined TLV takes a slot of its own too: the TLV after it has none. */
	events.clear();
	for (uint32_t i = 0; i < 8; i++)
		events.push_back(ev(false, tlv(i, 1)));
	Bytes cut = tlv(8, 8);
	// This event takes the ninth slot although it holds no whole TLV, and the joined TLV takes the
	// tenth, so tlv(9, 0) finds none.
	events.push_back(ev(false, head(cut, 12)));
	events.push_back(ev(true, cat({tail(cut, 12), tlv(9, 0)})));
	EXPECT_EQ(reply(events, &out), nullptr);
	EXPECT_TRUE(matches(out, "ERROR!! parse_buffer:[0-9]+ no free result slot\n"));
}

/* Nothing is lost when a full result meets an event with no TLV bytes left:
 * the reply is whole. */
TEST_F(ReassemblyRun, FullResultTakesAnEmptyRest)
{
	struct Case {
		const char *what;
		std::vector<sim::Event> events;
		std::vector<uint32_t> tags;
	};
	std::vector<sim::Event> ten_then_empty;
	for (uint32_t i = 0; i < 10; i++)
		ten_then_empty.push_back(ev(false, tlv(i, 2)));
	// All ten slots are taken when this event arrives; it has nothing to store but must still end
	// the reply.
	ten_then_empty.push_back(ev(true, Bytes{}));
	std::vector<sim::Event> cut_ends_last;
	for (uint32_t i = 0; i < 8; i++)
		cut_ends_last.push_back(ev(false, tlv(i, 1)));
	Bytes cut = tlv(8, 8);
	cut_ends_last.push_back(ev(false, head(cut, 12)));
	cut_ends_last.push_back(ev(true, tail(cut, 12)));
	const Case cases[] = {
		{"ten slots, then an empty last event",
		 ten_then_empty,
		 {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
		{"the rest of a cut TLV fills the tenth slot",
		 cut_ends_last,
		 {0, 1, 2, 3, 4, 5, 6, 7, 8}},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		std::string out;
		drovik_result *r = reply(c.events, &out);
		ASSERT_NE(r, nullptr) << out;
		EXPECT_EQ(out, "");
		// The second case has nine tags in ten slots: the ninth slot belongs to the event with
		// only the first 12 bytes of the cut TLV and is empty, so the walk passes over it.
		EXPECT_EQ(r->count, 10);
		EXPECT_EQ(walk_tags(r), c.tags);
		TearDown();
		SetUp();
	}
}

TEST_F(ReassemblyRun, BadEventsAreReportedAndSkipped)
{
	Bytes good = event_data(req_id(HTT), true, tlv(3, 3));
	std::string out;
	// The first three events each print one message: one has attribute 18 instead of 19, one
	// claims 255 bytes where there are 6, and one is empty. The fourth carries the same data as
	// the first under the right attribute and completes the reply.
	drovik_result *r =
		reply({sim::Event{"wifi0", FW_STATS_EVENT, nl_attr(18, good)},
		       sim::Event{"wifi0", FW_STATS_EVENT, Bytes{0xff, 0x00, 0x13, 0x00, 1, 2}},
		       sim::Event{"wifi0", FW_STATS_EVENT, Bytes{}},
		       sim::Event{"wifi0", FW_STATS_EVENT, nl_attr(REPLY_ATTR_DATA, good)}},
		      &out);
	ASSERT_NE(r, nullptr);
	EXPECT_EQ(walk_tags(r), std::vector<uint32_t>{3});
	EXPECT_TRUE(matches(out, "(ERROR!! drovik_event_callback:[0-9]+ tb is NULL\n){3}"));
}

TEST_F(ReassemblyRun, StreamOutsideTheEventIsRefused)
{
	// The stream below has 12 bytes, and the module now reports 16. This must come after SetUp,
	// which clears the log.
	mlog().payload_overrun = 4;
	std::string out;
	EXPECT_EQ(reply({ev(true, tlv(1, 4))}, &out), nullptr);
	EXPECT_TRUE(matches(out,
			    "ERROR!! drovik_event_callback:[0-9]+ TLV stream outside the event\n"));
}

TEST_F(ReassemblyRun, EventsOfOthersAreIgnoredUntilTheWaitRunsOut)
{
	std::string out;
	// Each event misses the awaited one in a single point: another interface, a name that only
	// begins with wifi0, identifier 0x701 instead of 0x700, event 196 instead of 195. All have the
	// last flag, so accepting one would end the wait with a result. The wait is used up in full,
	// hence 50 ms.
	drovik_result *r = reply(
		{reply_event(req_id(HTT), true, tlv(1, 1), "wifi1"),
		 reply_event(req_id(HTT), true, tlv(1, 1), "wifi0x"),
		 reply_event(req_id(HTT) + 1, true, tlv(1, 1)),
		 sim::Event{"wifi0", 196,
			    nl_attr(REPLY_ATTR_DATA, event_data(req_id(HTT), true, tlv(1, 1)))}},
		&out, 50);
	EXPECT_EQ(r, nullptr);
	EXPECT_EQ(out, "");
	// Running out of time is not a parse error: the host gets null, but the status stays 0 and
	// nothing is printed.
	EXPECT_EQ(drovik_api_ctx.done, 0);
	EXPECT_EQ(drovik_api_ctx.status, 0);
}

TEST_F(ReassemblyRun, EventsAfterTheLastOneLeaveTheResultAlone)
{
	// The first event already has the last flag, so neither of the others may add a slot, even
	// though the third has the flag as well.
	drovik_result *r = reply({ev(true, tlv(1, 1)), ev(false, tlv(2, 1)), ev(true, tlv(3, 1))});
	ASSERT_NE(r, nullptr);
	EXPECT_EQ(r->count, 1);
	EXPECT_EQ(walk_tags(r), std::vector<uint32_t>{1});
}

/* Random TLV streams cut at random places, with now and then a broken
 * length or a stray event: the result is either exactly the stream or null. */
TEST_F(ReassemblyRun, RandomCutsReassembleExactlyOrFail)
{
	int delivered = 0;
	// The seed is the round number and appears in the trace, so a failing round can be repeated
	// alone.
	for (unsigned seed = 1; seed <= 150; seed++) {
		SCOPED_TRACE(seed);
		std::mt19937 rng(seed);
		auto pick = [&](uint32_t lo, uint32_t hi) {
			return std::uniform_int_distribution<uint32_t>(lo, hi)(rng);
		};
		Bytes stream;
		for (uint32_t n = pick(1, 8), i = 0; i < n; i++) {
			Bytes t = tlv(i, pick(0, 40));
			// About one TLV in 31 gets a false length: 0 in a quarter of these, otherwise any
			// 32-bit value. Its bytes stay as they were, so what follows no longer lies where the
			// length says.
			if (pick(0, 30) == 0) {
				uint32_t bad = pick(0, 3) == 0 ? 0 : pick(0, UINT32_MAX);
				memcpy(t.data() + 4, &bad, 4);
			}
			stream.insert(stream.end(), t.begin(), t.end());
		}
		// The two ends are always cuts, so up to ten more give at most 11 pieces. Equal cuts give
		// empty events, and cuts close together can spread one TLV over three.
		std::vector<size_t> cuts = {0, stream.size()};
		for (uint32_t n = pick(0, 10), i = 0; i < n; i++)
			cuts.push_back(pick(0, static_cast<uint32_t>(stream.size())));
		std::sort(cuts.begin(), cuts.end());
		std::vector<sim::Event> events;
		// Neighbouring cuts bound a piece: {0, 5, 30} gives 0 to 5 and 5 to 30. The last piece is
		// the one where i + 2 equals the number of cuts, here i = 1.
		for (size_t i = 0; i + 1 < cuts.size(); i++) {
			// A stray event read as an attribute claims 0x5a5a = 23130 bytes and has 12 at most,
			// so it should be skipped without harm to the TLVs around it.
			if (pick(0, 8) == 0)
				events.push_back(sim::Event{"wifi0", FW_STATS_EVENT,
							    Bytes(pick(0, 12), 0x5a)});
			events.push_back(
				ev(i + 2 == cuts.size(),
				   Bytes(stream.begin() + cuts[i], stream.begin() + cuts[i + 1])));
		}
		drovik_result *r = reply(events);
		// Null is accepted without asking why, so the delivered count after the loop is what shows
		// that both outcomes occur.
		if (r) {
			delivered++;
			Bytes walked;
			for (void *t = drovik_get_next_tlv(r); t; t = drovik_get_next_tlv(r)) {
				// Copies each TLV by the length in its own header, so the comparison covers every
				// byte and not just the tags.
				auto *p = static_cast<uint8_t *>(t);
				walked.insert(walked.end(), p, p + get_u32(p + 4));
			}
			EXPECT_EQ(walked, stream);
		}
		TearDown();
		SetUp();
	}
	/* Both outcomes were seen. */
	EXPECT_GT(delivered, 10);
	EXPECT_LT(delivered, 150);
}

/* The walk over results built by hand, as the slots' rules allow. */
TEST_F(Reassembly, WalkPassesEmptySlotsAndRestarts)
{
	register_modules({HTT});
	// No request runs here to choose the module, so the test sets it for the walk.
	current_module = &module(HTT);
	auto *r = static_cast<drovik_result *>(calloc(1, sizeof(drovik_result)));
	Bytes s1 = cat({tlv(1, 0), tlv(2, 3)});
	Bytes s3 = tlv(3, 1);
	auto copy = [](const Bytes &b) {
		// The extra byte keeps the size above 0: malloc(0) may return null, and drovik_free
		// reports a null slot as an error.
		auto *p = static_cast<uint8_t *>(malloc(b.size() + 1));
		if (!b.empty())
			memcpy(p, b.data(), b.size());
		return p;
	};
	// Empty slots stand before, between and after the filled ones, so the walk has to pass them in
	// each position, and again after its restart.
	r->bufs[0] = {copy(Bytes{}), 0};
	r->bufs[1] = {copy(s1), static_cast<int32_t>(s1.size())};
	r->bufs[2] = {copy(Bytes{}), 0};
	r->bufs[3] = {copy(s3), static_cast<int32_t>(s3.size())};
	r->bufs[4] = {copy(Bytes{}), 0};
	r->count = 5;
	EXPECT_EQ(walk_tags(r), (std::vector<uint32_t>{1, 2, 3}));
	EXPECT_EQ(walk_tags(r), (std::vector<uint32_t>{1, 2, 3}));

	drovik_result empty{};
	EXPECT_EQ(drovik_get_next_tlv(&empty), nullptr);
	testing::internal::CaptureStdout();
	EXPECT_EQ(drovik_get_next_tlv(nullptr), nullptr);
	EXPECT_TRUE(matches(testing::internal::GetCapturedStdout(),
			    "ERROR!! drovik_get_next_tlv:[0-9]+ NULL pointer\n"));
	// This result never went through on_result, so TearDown does not know of it.
	drovik_free(r);
}

TEST_F(Reassembly, PrintHandsTheContextToTheChosenModule)
{
	register_modules({WMI});
	current_module = &module(WMI);
	Bytes t = tlv(42, 2);
	int host_ctx = 0;
	// 7 is what the test module's print_tlv returns. That callback also logs the context it finds
	// when called, which shows that the context was set before printing.
	EXPECT_EQ(drovik_print(&host_ctx, t.data()), 7);
	EXPECT_EQ(module(WMI).print_ctx, &host_ctx);
	EXPECT_EQ(mlog().print_ctx_seen, &host_ctx);
	EXPECT_EQ(mlog().printed, std::vector<uint32_t>{42});
}

TEST_F(Reassembly, FreeReportsNullsAndFreesTheRest)
{
	testing::internal::CaptureStdout();
	drovik_free(nullptr);
	auto *r = static_cast<drovik_result *>(calloc(1, sizeof(drovik_result)));
	r->bufs[0].data = static_cast<uint8_t *>(malloc(4));
	r->bufs[2].data = static_cast<uint8_t *>(malloc(4));
	// The count takes in slot 1, which calloc left null: it is reported by its index, and the
	// slots on both sides hold memory to free.
	r->count = 3;
	drovik_free(r);
	EXPECT_TRUE(matches(testing::internal::GetCapturedStdout(),
			    "ERROR!! drovik_free:[0-9]+\n"
			    "ERROR!! drovik_free:[0-9]+ unexpected NULL Pointer at 1\n"));
}

/* The collector's worker runs the service while the channel's event thread
 * fills the result: the race detector build watches the hand-over. */
TEST_F(ReassemblyRun, ServiceOnAWorkerThreadWithTheEventThread)
{
	wifi0();
	register_modules({HTT});
	// 38 bytes, cut into 20 and 18 below, so that the join also happens while two threads are at
	// work.
	Bytes first = tlv(100, 30);
	std::vector<sim::Event> stream;
	stream.push_back(ev(false, cat({tlv(99, 2), head(first, 20)})));
	stream.push_back(ev(false, cat({tail(first, 20), tlv(101, 1)})));
	stream.push_back(ev(true, tlv(102, 64)));
	answer(HTT, stream);
	struct collector *worker = collector_create(0);
	ASSERT_NE(worker, nullptr);
	for (int round = 0; round < 3; round++) {
		char a0[] = "fwstats", a1[] = "wifi0", a2[] = "1";
		char *argv[] = {a0, a1, a2};
		ASSERT_EQ(drovik_get_with_text_args(worker, 3, argv, on_result), 0);
		// on_result changes calls and results without a lock, so the test reads them only after
		// the drains and the end of the worker.
		collector_drain(worker);
	}
	collector_destroy(worker);
	ASSERT_EQ(calls, 3);
	for (drovik_result *r : results) {
		ASSERT_NE(r, nullptr);
		EXPECT_EQ(walk_tags(r), (std::vector<uint32_t>{99, 100, 101, 102}));
	}
}

} /* namespace */
} /* namespace dt */
