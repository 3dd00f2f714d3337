/* Text-argument requests: copies of the arguments, their limits, MAC texts. */
#include <gtest/gtest.h>

#include <array>

#include "capture_collector.hpp"
#include "drovik_test_support.hpp"

namespace dt {
namespace {

using RequestTest = DrovikTest;

TEST_F(RequestTest, ArgumentsAreCopiedAndCutTo49Characters)
{
	wifi0();
	register_modules({HTT});
	answer(HTT, {reply_event(req_id(HTT), true, tlv(1, 4))});
	// The cycling letters make a wrong cut visible: index 48, the last one kept, is 'w', since 48
	// % 26 is 22.
	std::string longarg(60, 'x');
	for (int i = 0; i < 60; i++)
		longarg[i] = static_cast<char>('a' + i % 26);
	// The longest text that is kept whole: 49 characters and the terminator fill a slot of 50
	// bytes.
	std::string exact(49, 'q');
	ASSERT_EQ(run({"fwstats", "wifi0", longarg, exact, ""}), 0);
	ASSERT_EQ(mlog().parse_calls, 1);
	std::vector<std::string> want = {"fwstats", "wifi0", longarg.substr(0, 49), exact, ""};
	EXPECT_EQ(mlog().args, want);
	/* Each argument has its own 50-byte slot, in order. */
	EXPECT_EQ(mlog().arg_offsets, (std::vector<long>{0, 50, 100, 150, 200}));
	EXPECT_EQ(calls, 1);
}

TEST_F(RequestTest, TenArgumentsFitMoreAreRefused)
{
	wifi0();
	register_modules({HTT});
	answer(HTT, {reply_event(req_id(HTT), true, tlv(1, 4))});
	std::vector<std::string> args = {"fwstats", "wifi0", "1", "2", "3",
					 "4",       "5",     "6", "7", "8"};
	ASSERT_EQ(run(args), 0);
	EXPECT_EQ(mlog().args.size(), 10u);

	// The eleventh argument is one past the limit, and the program name counts as one of the ten.
	args.push_back("9");
	testing::internal::CaptureStdout();
	// -22 is -EINVAL on Linux. The refusal comes back from the call itself, so the host callback
	// is not run.
	EXPECT_EQ(run(args), -22);
	EXPECT_TRUE(matches(testing::internal::GetCapturedStdout(),
			    "ERROR!! drovik_get_with_text_args:[0-9]+ TOO MANY ARGUMENTS\n"));
	/* Nothing was queued: no second service run. */
	EXPECT_EQ(mlog().parse_calls, 1);
	EXPECT_EQ(calls, 1);
}

TEST_F(RequestTest, NullArgumentsAreRefused)
{
	register_modules({HTT});
	char a0[] = "fwstats";
	// The count says 3, but the entries after the first are null. The second call below passes no
	// array at all.
	char *argv[] = {a0, nullptr, nullptr};
	testing::internal::CaptureStdout();
	EXPECT_EQ(drovik_get_with_text_args(sync_host, 3, argv, on_result), -22);
	EXPECT_EQ(drovik_get_with_text_args_token(sync_host, 1, nullptr, nullptr, nullptr), -22);
	std::string out = testing::internal::GetCapturedStdout();
	// Both entry points check for themselves, and each message carries the name of the function
	// that refused.
	EXPECT_NE(out.find("drovik_get_with_text_args:"), std::string::npos) << out;
	EXPECT_NE(out.find("drovik_get_with_text_args_token:"), std::string::npos) << out;
	EXPECT_EQ(calls, 0);
}

// What the token callback received. The counter tells a call with a null result apart from no call
// at all.
struct TokenSeen {
	int calls = 0;
	drovik_result *result = nullptr;
	void *token = nullptr;
};
// Global because `on_token` is a plain function and its token is itself under test; each test
// resets it before a request.
TokenSeen g_token;

void on_token(drovik_result *r, void *token)
{
	g_token.calls++;
	g_token.result = r;
	g_token.token = token;
}

TEST_F(RequestTest, TokenCallbackGetsItsTokenOnSuccessAndFailure)
{
	wifi0();
	register_modules({HTT});
	answer(HTT, {reply_event(req_id(HTT), true, tlv(5, 1))});
	char a0[] = "fwstats", a1[] = "wifi0", a2[] = "3";
	char *argv[] = {a0, a1, a2};
	int token_value = 0;
	g_token = TokenSeen{};
	// The return value tells only that the request was taken and serviced; the outcome arrives
	// through the callback.
	ASSERT_EQ(drovik_get_with_text_args_token(sync_host, 3, argv, on_token, &token_value), 0);
	EXPECT_EQ(g_token.calls, 1);
	EXPECT_EQ(g_token.token, &token_value);
	ASSERT_NE(g_token.result, nullptr);
	EXPECT_EQ(walk_tags(g_token.result), std::vector<uint32_t>{5});
	// The result belongs to the host once delivered, so the test has to free it.
	drovik_free(g_token.result);

	g_token = TokenSeen{};
	testing::internal::CaptureStderr();
	// A count of 2 hides the "3", which leaves too few arguments. The call still returns 0, and
	// the failure shows as a null result with the same token.
	ASSERT_EQ(drovik_get_with_text_args_token(sync_host, 2, argv, on_token, &token_value), 0);
	testing::internal::GetCapturedStderr();
	EXPECT_EQ(g_token.calls, 1);
	EXPECT_EQ(g_token.result, nullptr);
	EXPECT_EQ(g_token.token, &token_value);
}

// Holds requests back at the collector so that their records can be inspected. The capture state
// is global, so it is reset after each test, or `on` would carry over into later ones.
class HandOver : public DrovikTest {
protected:
	void TearDown() override
	{
		capture() = Capture{};
		DrovikTest::TearDown();
	}
};

TEST_F(HandOver, RequestRecordAndCollectorResult)
{
	char a0[] = "fwstats", a1[] = "wifi0", a2[] = "--wmi";
	char *argv[] = {a0, a1, a2};
	int token_value = 0;
	capture().on = true;
	// An unusual value, so that finding it in the return value shows it was passed through.
	capture().ret = -77;
	// Only the address of this variable is used, to check that the host handle is handed on as
	// given.
	int host = 0;
	/* The collector's result comes back unchanged. */
	EXPECT_EQ(drovik_get_with_text_args_token(&host, 3, argv, on_token, &token_value), -77);
	ASSERT_NE(capture().request, nullptr);
	EXPECT_EQ(capture().host, &host);
	auto *req = static_cast<drovik_request *>(capture().request);
	EXPECT_EQ(req->argc, 3);
	for (int i = 0; i < 3; i++) {
		EXPECT_STREQ(req->args[i], argv[i]);
		// The pointers must lead to the record's own slots, not to the caller's texts, since the
		// service may run after the caller's arrays are gone.
		EXPECT_EQ(req->argv[i], req->args[i]);
	}
	// The argument vector ends in a null pointer after the last counted entry, as main()'s does.
	EXPECT_EQ(req->argv[3], nullptr);
	EXPECT_EQ(req->token_callback, on_token);
	EXPECT_EQ(req->token, &token_value);
	// A request carries one kind of callback; the other field stays null. The plain entry point
	// below is the mirror case.
	EXPECT_EQ(req->callback, nullptr);
	/* The service frees it, here after telling the host of the failure. */
	g_token = TokenSeen{};
	testing::internal::CaptureStderr();
	// Runs the captured service by hand. No module is registered, so "--wmi" leads to the failure
	// path. `req` is freed in here and must not be read afterwards.
	capture().service(req);
	EXPECT_EQ(testing::internal::GetCapturedStderr(),
		  "wmi_fw_stats is not registered for drovik\n");
	EXPECT_EQ(g_token.calls, 1);
	EXPECT_EQ(g_token.result, nullptr);

	capture().ret = 0;
	// The count of 2 leaves out "--wmi", so this request later fails for want of arguments, and
	// `on_result` counts the call.
	EXPECT_EQ(drovik_get_with_text_args(&host, 2, argv, on_result), 0);
	req = static_cast<drovik_request *>(capture().request);
	EXPECT_EQ(req->callback, on_result);
	EXPECT_EQ(req->token_callback, nullptr);
	EXPECT_EQ(req->token, nullptr);
	testing::internal::CaptureStderr();
	testing::internal::CaptureStdout();
	capture().service(req);
	testing::internal::GetCapturedStdout();
	testing::internal::GetCapturedStderr();
	EXPECT_EQ(calls, 1);

	testing::internal::CaptureStdout();
	capture().service(nullptr);
	EXPECT_TRUE(matches(testing::internal::GetCapturedStdout(),
			    "ERROR! drovik_api_service:[0-9]+ got NULL pointer\n"));
}

TEST(ExtractMacAddr, Texts)
{
	struct Case {
		const char *text;
		int ret;
		std::array<uint8_t, 6> out; /* 0xee: not written */
	};
	// Bytes are written as the text is read, so a failure leaves the earlier ones in place. "a"
	// gives 0xa0 because the high digit is stored before the second is found missing. Colons are
	// optional between bytes, but a dash or a doubled colon stops the parse. Digits after the
	// sixth byte are ignored, and a null text returns 0 without writing.
	const Case cases[] = {
		{"00:1a:2B:3c:4D:5e", 0, {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e}},
		{"001a2b3c4d5e", 0, {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e}},
		{"FF:ff:0:", -1, {0xff, 0xff, 0x00, 0xee, 0xee, 0xee}},
		{"00-1a-2b-3c-4d-5e", -1, {0x00, 0xee, 0xee, 0xee, 0xee, 0xee}},
		{"001a2b3c4d", -1, {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0xee}},
		{"a", -1, {0xa0, 0xee, 0xee, 0xee, 0xee, 0xee}},
		{"ag", -1, {0xa0, 0xee, 0xee, 0xee, 0xee, 0xee}},
		{"", -1, {0xee, 0xee, 0xee, 0xee, 0xee, 0xee}},
		{"00::11", -1, {0x00, 0xee, 0xee, 0xee, 0xee, 0xee}},
		{"0011223344556677", 0, {0x00, 0x11, 0x22, 0x33, 0x44, 0x55}},
		{nullptr, 0, {0xee, 0xee, 0xee, 0xee, 0xee, 0xee}},
	};
	for (const Case &c : cases) {
		// Two bytes longer than an address and filled with a marker, so that untouched bytes and a
		// write past the sixth can both be seen.
		std::array<uint8_t, 8> out;
		out.fill(0xee);
		EXPECT_EQ(extract_mac_addr(out.data(), c.text), c.ret)
			<< (c.text ? c.text : "null");
		for (int i = 0; i < 6; i++)
			EXPECT_EQ(out[i], c.out[i]) << (c.text ? c.text : "null") << " byte " << i;
		// For the 16-digit text, a seventh byte would have put 0x66 here.
		EXPECT_EQ(out[6], 0xee);
	}
}

} /* namespace */
} /* namespace dt */
