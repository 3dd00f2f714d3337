/* The allocation failures the library reports, one allocation at a time. */
#include <gtest/gtest.h>

#include "alloc_fail.hpp"
#include "drovik_test_support.hpp"

namespace dt {
namespace {

class AllocFail : public DrovikTest {
protected:
	void SetUp() override
	{
		if (!DT_ALLOC_FAIL)
			GTEST_SKIP() << "calloc belongs to the sanitizer here";
		DrovikTest::SetUp();
		wifi0();
		register_modules({HTT});
	}
	void TearDown() override
	{
		fail_calloc(0, 0);
		if (DT_ALLOC_FAIL)
			DrovikTest::TearDown();
	}
	/* Runs an htt request whose `size`-byte allocation fails; standard output. */
	std::string run_failing(size_t size, std::vector<sim::Event> events)
	{
		answer(HTT, std::move(events));
		fail_calloc(size);
		testing::internal::CaptureStdout();
		EXPECT_EQ(run({"fwstats", "wifi0", "1"}), 0);
		std::string out = testing::internal::GetCapturedStdout();
		EXPECT_EQ(calloc_failures(), 1);
		EXPECT_EQ(calls, 1);
		EXPECT_EQ(calls == 1 ? results[0] : nullptr, nullptr);
		EXPECT_EQ(mlog().frees, mlog().allocs);
		return out;
	}
};

TEST_F(AllocFail, RequestIsNotQueued)
{
	char a0[] = "fwstats", a1[] = "wifi0", a2[] = "1";
	char *argv[] = {a0, a1, a2};
	fail_calloc(sizeof(drovik_request), 2);
	testing::internal::CaptureStdout();
	EXPECT_EQ(drovik_get_with_text_args(sync_host, 3, argv, on_result), -12);
	EXPECT_EQ(drovik_get_with_text_args_token(sync_host, 3, argv, nullptr, nullptr), -12);
	EXPECT_TRUE(matches(testing::internal::GetCapturedStdout(),
			    "ERROR!! drovik_get_with_text_args:[0-9]+ FAILED TO ALLOCATE\n"
			    "ERROR!! drovik_get_with_text_args_token:[0-9]+ FAILED TO ALLOCATE\n"));
	EXPECT_EQ(calls, 0);
	EXPECT_EQ(mlog().parse_calls, 0);
}

TEST_F(AllocFail, Result)
{
	std::string out = run_failing(sizeof(drovik_result), {reply_event(req_id(HTT), true, tlv(1, 1))});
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

} // namespace
} // namespace dt
