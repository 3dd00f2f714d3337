/*
 * The allocation failures the library reports, one allocation at a time,
 * each leaving nothing allocated; then every allocation of a request in
 * turn.
 */
#include <gtest/gtest.h>

#include <set>

#include "allocfail.hpp"
#include "drovik_test_support.hpp"

namespace dt {
namespace {

/* The cut TLV of a two-event reply: 100 bytes in the first event. */
constexpr uint32_t CUT_VALUE = 1091;
constexpr size_t CUT_HEAD = 100;
const std::string MODULE_ALLOC_FAILED = "htt_fw_stats unable to alloc memory for IO\n";

class AllocFail : public DrovikTest {
protected:
	void SetUp() override
	{
		DrovikTest::SetUp();
		wifi0();
		register_modules({HTT});
	}

	/* Two events, tags 1 and 2 then a TLV (tag 3) cut across them, then tag 4. */
	void answer_cut_reply()
	{
		Bytes cut = tlv(3, CUT_VALUE);
		Bytes head(cut.begin(), cut.begin() + CUT_HEAD),
			rest(cut.begin() + CUT_HEAD, cut.end());
		answer(HTT, {reply_event(req_id(HTT), false, cat({tlv(1, 5), tlv(2, 7), head})),
			     reply_event(req_id(HTT), true, cat({rest, tlv(4, 3)}))});
	}

	/* Frees what the host was given; then nothing of the run may be left. */
	void expect_nothing_left(const std::string &what)
	{
		for (auto *r : results)
			if (r)
				drovik_free(r);
		results.clear();
		EXPECT_EQ(allocfail::live(), 0u) << what;
		EXPECT_FALSE(allocfail::lsan_leaks()) << what;
		EXPECT_EQ(mlog().frees, mlog().allocs) << what << ": request buffer";
	}

	/* Runs an htt request whose `size`-byte allocation fails; standard output. */
	std::string run_failing(size_t size, std::vector<sim::Event> events)
	{
		answer(HTT, std::move(events));
		allocfail::Guard g;
		allocfail::fail_size(size);
		testing::internal::CaptureStdout();
		EXPECT_EQ(run({"fwstats", "wifi0", "1"}), 0);
		std::string out = testing::internal::GetCapturedStdout();
		allocfail::disarm();
		EXPECT_EQ(allocfail::failures(), 1u);
		EXPECT_EQ(calls, 1);
		EXPECT_EQ(calls == 1 ? results[0] : nullptr, nullptr);
		expect_nothing_left(std::to_string(size) + " bytes failing");
		return out;
	}
};

TEST_F(AllocFail, RequestIsNotQueued)
{
	char a0[] = "fwstats", a1[] = "wifi0", a2[] = "1";
	char *argv[] = {a0, a1, a2};
	allocfail::Guard g;
	ASSERT_TRUE(allocfail::only_from(reinterpret_cast<void *>(&drovik_free)));
	testing::internal::CaptureStdout();
	allocfail::fail_nth(1);
	EXPECT_EQ(drovik_get_with_text_args(sync_host, 3, argv, on_result), -12);
	allocfail::fail_nth(1);
	EXPECT_EQ(drovik_get_with_text_args_token(sync_host, 3, argv, nullptr, nullptr), -12);
	EXPECT_TRUE(matches(testing::internal::GetCapturedStdout(),
			    "ERROR!! drovik_get_with_text_args:[0-9]+ FAILED TO ALLOCATE\n"
			    "ERROR!! drovik_get_with_text_args_token:[0-9]+ FAILED TO ALLOCATE\n"));
	EXPECT_EQ(allocfail::failures(), 1u);
	EXPECT_EQ(calls, 0);
	EXPECT_EQ(mlog().parse_calls, 0);
	expect_nothing_left("request");
}

TEST_F(AllocFail, Result)
{
	std::string out =
		run_failing(sizeof(drovik_result), {reply_event(req_id(HTT), true, tlv(1, 1))});
	EXPECT_TRUE(matches(out, "ERROR!! drovik_api_init:[0-9]+ failure to allocate memory\n"));
	EXPECT_EQ(mlog().allocs, 0);
}

TEST_F(AllocFail, CopyOfAnEvent)
{
	/* Stream sizes that nothing else in the process allocates. */
	Bytes s1 = tlv(1, 1013);
	std::string out = run_failing(s1.size(), {reply_event(req_id(HTT), false, tlv(2, 3)),
						  reply_event(req_id(HTT), true, s1)});
	EXPECT_TRUE(matches(out, "ERROR!! parse_buffer:[0-9]+ FAILED TO ALLOCATE MEMORY\n"));
}

TEST_F(AllocFail, JoinedTlv)
{
	Bytes cut = tlv(2, 1091);
	Bytes e1(cut.begin(), cut.begin() + 100);
	Bytes e2(cut.begin() + 100, cut.end());
	std::string out = run_failing(cut.size(), {reply_event(req_id(HTT), false, e1),
						   reply_event(req_id(HTT), true, e2)});
	EXPECT_TRUE(matches(out, "ERROR!! copy_remainder_of_tlv:[0-9]+ FAILED TO GET MEM\n"));
}

/*
 * The library's own allocations of a request with a cut TLV, in turn: the
 * request, the result, the copy of event 1, the joined TLV, the copy of
 * event 2.  Each failure has its message and a null result (none for the
 * request, which is never queued).
 */
TEST_F(AllocFail, EachAllocationOfTheLibrary)
{
	const struct {
		int ret;
		int calls;
		const char *out;
	} expected[] = {
		{-12, 0, "ERROR!! drovik_get_with_text_args:[0-9]+ FAILED TO ALLOCATE\n"},
		{0, 1, "ERROR!! drovik_api_init:[0-9]+ failure to allocate memory\n"},
		{0, 1, "ERROR!! parse_buffer:[0-9]+ FAILED TO ALLOCATE MEMORY\n"},
		{0, 1, "ERROR!! copy_remainder_of_tlv:[0-9]+ FAILED TO GET MEM\n"},
		{0, 1, "ERROR!! parse_buffer:[0-9]+ FAILED TO ALLOCATE MEMORY\n"},
	};
	answer_cut_reply();
	for (unsigned long k = 1; k <= std::size(expected) + 1; k++) {
		SCOPED_TRACE("library allocation " + std::to_string(k) + " failing");
		mlog() = ModuleLog{};
		calls = 0;
		allocfail::Guard g;
		ASSERT_TRUE(allocfail::only_from(reinterpret_cast<void *>(&drovik_free)));
		allocfail::fail_nth(k);
		testing::internal::CaptureStdout();
		int ret = run({"fwstats", "wifi0", "1"});
		std::string out = testing::internal::GetCapturedStdout();
		allocfail::disarm();
		if (k > std::size(expected)) {
			EXPECT_EQ(allocfail::failures(), 0u) << "more allocations than expected";
			EXPECT_EQ(allocfail::count(), std::size(expected));
			ASSERT_EQ(calls, 1);
			ASSERT_NE(results[0], nullptr);
			EXPECT_EQ(walk_tags(results[0]), (std::vector<uint32_t>{1, 2, 3, 4}));
			EXPECT_EQ(out, "");
		} else {
			const auto &e = expected[k - 1];
			EXPECT_EQ(allocfail::failures(), 1u);
			EXPECT_EQ(ret, e.ret);
			ASSERT_EQ(calls, e.calls);
			if (calls) {
				EXPECT_EQ(results[0], nullptr);
			}
			EXPECT_TRUE(matches(out, e.out));
		}
		expect_nothing_left("run");
	}
}

/*
 * Every allocation a request leads to, the channel's, the module's and
 * libnl's included, fails in turn until a run has none left to fail.  The
 * channel drops an event it cannot copy, so a result may then lack TLVs;
 * but the host hears of each queued request exactly once and nothing stays
 * allocated.
 */
TEST_F(AllocFail, EveryAllocationOfARequest)
{
	answer_cut_reply();
	std::set<std::string> seen;
	for (unsigned long k = 1;; k++) {
		ASSERT_LT(k, 500u) << "the request never ran clean";
		SCOPED_TRACE("allocation " + std::to_string(k) + " failing");
		mlog() = ModuleLog{};
		calls = 0;
		allocfail::Guard g;
		allocfail::fail_nth(k);
		testing::internal::CaptureStdout();
		testing::internal::CaptureStderr();
		int ret = run({"fwstats", "wifi0", "1"});
		std::string out = testing::internal::GetCapturedStdout();
		std::string err = testing::internal::GetCapturedStderr();
		allocfail::disarm();
		bool failed = allocfail::failures() != 0;
		if (ret == -12) {
			EXPECT_EQ(calls, 0);
		} else {
			EXPECT_EQ(ret, 0);
			EXPECT_EQ(calls, 1);
		}
		if (!out.empty())
			seen.insert(out);
		if (!err.empty())
			seen.insert(err);
		if (!failed) {
			ASSERT_EQ(calls, 1);
			ASSERT_NE(results[0], nullptr);
			EXPECT_EQ(walk_tags(results[0]), (std::vector<uint32_t>{1, 2, 3, 4}));
			expect_nothing_left("clean run");
			break;
		}
		expect_nothing_left("run");
	}
	/* Failures outside the library reached it too. */
	EXPECT_EQ(seen.count(MODULE_ALLOC_FAILED), 1u);
	EXPECT_EQ(seen.count("unable to create NL socket\n"), 1u);
}

} /* namespace */
} /* namespace dt */
