/* The request service: module choice, driver value, firmware request, clean-up. */
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "drovik_test_support.hpp"

namespace dt {
namespace {

using ServiceTest = DrovikTest;

// One command line and the module that it has to select.
struct ChoiceCase {
	std::vector<std::string> args;
	Idx chosen;
};
// GoogleTest finds this by its name and uses it to show the arguments when a row fails.
void PrintTo(const ChoiceCase &c, std::ostream *os)
{
	for (const auto &a : c.args)
		*os << a << " ";
}

class ModuleChoice : public DrovikTest, public ::testing::WithParamInterface<ChoiceCase> {};

// Registers all three modules and checks that one command line reaches only the chosen one, from
// the driver value query through the request bytes to the delivered result.
TEST_P(ModuleChoice, OptionPicksModuleSubCommandValueAndLength)
{
	const ChoiceCase &c = GetParam();
	// Sets the driver value to a number other than 0, so that a query that was made differs from
	// one that was left out.
	wifi0(0x1234);
	register_modules({HTT, WMI, HALPHY});
	// Each module answers with a tag of its own, 10 plus its index, so the tag in the result shows
	// which one was asked.
	for (Idx i : {HTT, WMI, HALPHY})
		answer(i, {reply_event(req_id(i), true, tlv(10 + i, 2))});
	ASSERT_EQ(run(c.args), 0);

	ASSERT_NE(current_module, nullptr);
	EXPECT_STREQ(current_module->name, MODULE_NAMES[c.chosen]);
	ASSERT_EQ(calls, 1);
	ASSERT_NE(results[0], nullptr);
	EXPECT_EQ(walk_tags(results[0]), std::vector<uint32_t>{10u + c.chosen});

	/* The driver value is asked for only by wmi and halphy requests. */
	auto getparams = router.log(sim::Match{sim::Kind::getparam, {}, {}});
	// An htt request makes no query, and its module is given 0.
	int want_value = c.chosen == HTT ? 0 : 0x1234;
	EXPECT_EQ(mlog().last_value, want_value);
	if (c.chosen == HTT) {
		EXPECT_TRUE(getparams.empty());
	} else {
		ASSERT_EQ(getparams.size(), 1u);
		EXPECT_EQ(getparams[0].cmd, FW_PARAM_CMD);
		EXPECT_EQ(getparams[0].param, PARAM_DRIVER_VALUE);
		EXPECT_EQ(getparams[0].ifname, "wifi0");
	}

	auto sent = router.log(sim::Match{sim::Kind::generic, {}, {}});
	ASSERT_EQ(sent.size(), 1u);
	EXPECT_EQ(sent[0].vendor_cmd, GENERIC_VENDOR_CMD);
	EXPECT_EQ(sent[0].sub_cmd, MODULE_SUBCMDS[c.chosen]);
	EXPECT_EQ(sent[0].ifname, "wifi0");
	/* htt sends the allocated length, the others what parse_args wrote. */
	size_t want_len = c.chosen == HTT ? mlog().alloc_len : mlog().parse_len;
	// The expected request starts with the driver value in 4 bytes. The bytes after it follow the
	// fill pattern 0xa0 + i, so the first of them, at index 4, is 0xa4.
	Bytes want;
	put_u32(want, static_cast<uint32_t>(want_value));
	for (size_t i = 4; i < want_len; i++)
		want.push_back(static_cast<uint8_t>(0xa0 + i));
	EXPECT_EQ(sent[0].data, want);
	// The request buffer must be back with the module once the run is over.
	EXPECT_EQ(mlog().frees, mlog().allocs);
}

// The position of an option decides: "--wmi" counts only as the last argument, "--halphy_subid" as
// the last or the one before it. Case is ignored, but the whole word must match, so "--wmix" and
// "--wm" fall back to htt. In the final row both options stand where they count, and "--wmi" wins.
INSTANTIATE_TEST_SUITE_P(
	LastArguments, ModuleChoice,
	::testing::Values(ChoiceCase{{"fwstats", "wifi0", "1"}, HTT},
			  ChoiceCase{{"fwstats", "wifi0", "1", "--wmi"}, WMI},
			  ChoiceCase{{"fwstats", "wifi0", "--WMI"}, WMI},
			  ChoiceCase{{"fwstats", "wifi0", "1", "--wmix"}, HTT},
			  ChoiceCase{{"fwstats", "wifi0", "1", "--wm"}, HTT},
			  ChoiceCase{{"fwstats", "wifi0", "--wmi", "1"}, HTT},
			  ChoiceCase{{"fwstats", "wifi0", "1", "--halphy_subid"}, HALPHY},
			  ChoiceCase{{"fwstats", "wifi0", "--Halphy_SubId", "7"}, HALPHY},
			  ChoiceCase{{"fwstats", "wifi0", "--halphy_subid", "7", "8"}, HTT},
			  ChoiceCase{{"fwstats", "wifi0", "--halphy_subidx", "7"}, HTT},
			  ChoiceCase{{"fwstats", "wifi0", "--halphy_subid", "--wmi"}, WMI}));

// The driver value is not essential: when the query fails, the module gets -5 in its place and the
// firmware request still goes out.
TEST_F(ServiceTest, FailedDriverValueQueryGivesMinusFiveAndGoesOn)
{
	struct Case {
		const char *what;
		std::function<void(DrovikTest &)> setup;
	};
	// Two ways to fail: the driver refuses the query, or the radio does not know the parameter.
	const Case cases[] = {
		{"refused",
		 [](DrovikTest &) {
			 sim::Router::get().fail(sim::Match{sim::Kind::getparam, 0, {}},
						 sim::ALWAYS);
		 }},
		{"unknown parameter",
		 [](DrovikTest &) { sim::Router::get().find("wifi0")->params.clear(); }},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		// Both rounds run inside one test, so the fixture does not clean up between them; router
		// and module log are reset by hand.
		router.reset();
		mlog() = ModuleLog{};
		wifi0();
		register_modules({WMI});
		answer(WMI, {reply_event(req_id(WMI), true, tlv(1, 0))});
		// Runs after the radio has been added, because the second case clears that radio's
		// parameters.
		c.setup(*this);
		testing::internal::CaptureStderr();
		ASSERT_EQ(run({"fwstats", "wifi0", "--wmi"}), 0);
		EXPECT_EQ(testing::internal::GetCapturedStderr(), "Couldn't send NL command\n");
		EXPECT_EQ(mlog().last_value, -5);
		const sim::Match wmi_request{sim::Kind::generic, MODULE_SUBCMDS[WMI], {}};
		// The request was sent once in spite of the error text.
		ASSERT_EQ(router.log(wmi_request).size(), 1u);
		// Empties the list so that the next round can register its module afresh.
		modulelist = nullptr;
	}
	// `calls` and `results` are not reset between rounds, so they hold both deliveries.
	ASSERT_EQ(calls, 2);
	EXPECT_NE(results[0], nullptr);
	EXPECT_NE(results[1], nullptr);
}

// A way for a request to fail. `setup` spoils an otherwise working arrangement, and the two texts
// are what the user gets to see.
struct FailCase {
	const char *what;
	std::vector<std::string> args;
	std::function<void(DrovikTest &)> setup;
	std::string err;      /* standard error, exactly */
	std::string out_part; /* part of standard output */
};

void PrintTo(const FailCase &c, std::ostream *os) { *os << c.what; }

class ServiceFailure : public DrovikTest, public ::testing::WithParamInterface<FailCase> {};

/* Every failure ends alike: buffer back to the module, null to the host. */
TEST_P(ServiceFailure, CleansUpAndTellsTheHost)
{
	const FailCase &c = GetParam();
	wifi0();
	register_modules({HTT}, 30);
	// This reply would succeed by itself, so a failure comes from the row's own arguments or
	// setup.
	answer(HTT, {reply_event(req_id(HTT), true, cat({tlv(1, 3), tlv(2, 0)}))});
	// Has to follow the default answer, since some rows put another in its place.
	c.setup(*this);
	testing::internal::CaptureStdout();
	testing::internal::CaptureStderr();
	// The request itself is accepted, so the return value is 0 even here; only the null result
	// reports the failure.
	ASSERT_EQ(run(c.args), 0);
	std::string err = testing::internal::GetCapturedStderr();
	std::string out = testing::internal::GetCapturedStdout();
	EXPECT_EQ(err, c.err);
	EXPECT_NE(out.find(c.out_part), std::string::npos) << out;
	ASSERT_EQ(calls, 1);
	EXPECT_EQ(results[0], nullptr);
	// Compares the two counts instead of expecting a number, because some rows end before a buffer
	// is requested.
	EXPECT_EQ(mlog().frees, mlog().allocs);
}

INSTANTIATE_TEST_SUITE_P(
	Paths, ServiceFailure,
	::testing::Values(
		FailCase{"too few arguments",
			 {"fwstats", "wifi0"},
			 [](DrovikTest &) {},
			 "Invalid commands args\n",
			 "========= GENERIC USAGE =================\n"
			 "\tfwstats htt_fw_stats <ifname> <private args> \n"},
		FailCase{"module not registered",
			 {"fwstats", "wifi0", "--halphy_subid", "1"},
			 [](DrovikTest &) {},
			 "wmi_halphy_stats is not registered for drovik\n",
			 ""},
		FailCase{"no request buffer",
			 {"fwstats", "wifi0", "1"},
			 [](DrovikTest &) { mlog().alloc_fails = true; },
			 "htt_fw_stats unable to alloc memory for IO\n",
			 ""},
		FailCase{"arguments refused",
			 {"fwstats", "wifi0", "1"},
			 [](DrovikTest &) { mlog().parse_result = 3; },
			 "Invalid commands args \n",
			 ""},
		FailCase{"no reply",
			 {"fwstats", "wifi0", "1"},
			 [](DrovikTest &t) { t.answer(HTT, {}); },
			 "",
			 ""},
		FailCase{"send fails",
			 {"fwstats", "wifi0", "1"},
			 [](DrovikTest &) {
				 // An htt request sends no driver value query, so the firmware request is the one
				 // command left to fail.
				 sim::Router::get().fail(sim::Match{sim::Kind::generic, 250, {}});
			 },
			 "Couldn't send NL command\n",
			 ""},
		FailCase{"reassembly error",
			 {"fwstats", "wifi0", "1"},
			 [](DrovikTest &t) {
				 /* a TLV header of 4 of its 8 bytes */
				 t.answer(HTT, {reply_event(req_id(HTT), true, Bytes(4, 0))});
			 },
			 "",
			 "ERROR!! parse_buffer:"}),
	[](const auto &info) {
		std::string n = info.param.what;
		// Test names may hold only letters, digits and underscores, so "no reply" becomes
		// "no_reply". The cast is needed because isalnum() is undefined for negative char values.
		for (char &ch : n)
			if (!isalnum(static_cast<unsigned char>(ch)))
				ch = '_';
		return n;
	});

TEST_F(ServiceTest, ParseFailureShowsTheModulesUsage)
{
	wifi0();
	register_modules({HTT});
	// A negative result is a refusal just as the positive 3 in the table above is.
	mlog().parse_result = -1;
	testing::internal::CaptureStderr();
	run({"fwstats", "wifi0", "x"});
	testing::internal::GetCapturedStderr();
	EXPECT_EQ(mlog().usages, 1);
	// The buffer is allocated before the arguments are parsed, so a refusal has to give it back.
	EXPECT_EQ(mlog().allocs, 1);
	EXPECT_EQ(mlog().frees, 1);
}

/* A later run that fails must leave the result of an earlier one alone. */
TEST_F(ServiceTest, FailedRunDoesNotFreeTheHostsEarlierResult)
{
	wifi0();
	register_modules({HTT});
	answer(HTT, {reply_event(req_id(HTT), true, cat({tlv(1, 5), tlv(2, 6)}))});
	ASSERT_EQ(run({"fwstats", "wifi0", "1"}), 0);
	ASSERT_EQ(calls, 1);
	drovik_result *kept = results[0];
	ASSERT_NE(kept, nullptr);

	// A copy of the bytes, to show at the end that the kept result was not altered.
	Bytes first(kept->bufs[0].data, kept->bufs[0].data + kept->bufs[0].len);

	testing::internal::CaptureStdout();
	testing::internal::CaptureStderr();
	run({"fwstats", "wifi0"}); /* fails before the context reset */
	// This failure comes early, so the context still names the first result.
	EXPECT_EQ(drovik_api_ctx.result, kept);
	EXPECT_EQ(walk_tags(kept), (std::vector<uint32_t>{1, 2}));
	run({"fwstats", "wifi0", "1", "--wmi"}); /* fails after it: module missing */
	testing::internal::GetCapturedStderr();
	testing::internal::GetCapturedStdout();
	ASSERT_EQ(calls, 3);
	EXPECT_EQ(results[1], nullptr);
	EXPECT_EQ(results[2], nullptr);
	/* Still the host's, whole (the sanitizer build sees any use after
	 * free); the teardown frees it once. */
	ASSERT_EQ(kept->count, 1);
	EXPECT_EQ(Bytes(kept->bufs[0].data, kept->bufs[0].data + kept->bufs[0].len), first);
}

TEST_F(ServiceTest, WithoutHostCallbackTheModulePrintsEachEvent)
{
	wifi0();
	register_modules({HTT});
	// A TLV header takes 8 bytes here, so the events hold 11, 18 and 0 bytes. The second event
	// carries another request id and is skipped.
	answer(HTT, {reply_event(req_id(HTT), false, tlv(1, 3)),
		     reply_event(req_id(HTT) + 1, false, tlv(9, 9)),
		     reply_event(req_id(HTT), false, cat({tlv(2, 1), tlv(3, 1)})),
		     reply_event(req_id(HTT), true, Bytes{})});
	ASSERT_EQ(run({"fwstats", "wifi0", "1"}, false), 0);
	EXPECT_EQ(mlog().events_printed, (std::vector<size_t>{11, 18, 0}));
	// Events go straight to the module's printer, so no result is gathered.
	EXPECT_EQ(drovik_api_ctx.result, nullptr);
	// The last event ends the exchange even though it carries no data.
	EXPECT_EQ(drovik_api_ctx.done, 1);
	EXPECT_EQ(calls, 0);
	EXPECT_EQ(mlog().frees, 1);
}

TEST_F(ServiceTest, ReplyContextNamesTheRequest)
{
	wifi0();
	register_modules({WMI});
	answer(WMI, {reply_event(req_id(WMI), true, tlv(1, 1))});
	ASSERT_EQ(run({"fwstats", "wifi0", "--wmi"}), 0);
	// The context is not cleared when a run ends, so it can still be read here.
	EXPECT_STREQ(drovik_api_ctx.ifname, "wifi0");
	EXPECT_EQ(drovik_api_ctx.request_id, req_id(WMI));
	EXPECT_EQ(drovik_api_ctx.status, 0);
	// The pointer handed to the host is the same one the context holds.
	EXPECT_EQ(drovik_api_ctx.result, results[0]);
}

/* A request whose service runs while another's does, and what it saw. */
struct Overlap {
	// Has its own collector, so the second request does not depend on the host that is busy with
	// the first.
	struct collector *host = nullptr;
	int calls = 0;
	drovik_result *result = nullptr;
	static void on_result(drovik_result *r, void *token)
	{
		// The object passes itself as the token, which is how a static callback finds it again.
		auto *o = static_cast<Overlap *>(token);
		o->calls++;
		o->result = r;
	}
	void request()
	{
		char a0[] = "fwstats", a1[] = "wifi0", a2[] = "2";
		char *argv[] = {a0, a1, a2};
		// Being refused as busy is no error of this call: it returns 0, and the refusal arrives as
		// a null result.
		EXPECT_EQ(drovik_get_with_text_args_token(host, 3, argv, on_result, this), 0);
	}
};

/*
 * A second service run while one is in progress (on another thread, or
 * from the host's callback) is refused: its host gets null once, and the
 * run in progress keeps its reply context and delivers its whole reply.
 */
TEST_F(ServiceTest, OverlappingRequestIsRefusedAndChangesNothing)
{
	enum Where { OTHER_THREAD, HOST_CALLBACK };
	// The two places hit different stages of the first run: the thread starts while arguments are
	// parsed, the callback when the result is already being delivered.
	for (Where where : {OTHER_THREAD, HOST_CALLBACK}) {
		SCOPED_TRACE(where == OTHER_THREAD ? "from another thread" : "from the callback");
		// Each round needs a fresh router, list and log, since the counts below are exact.
		router.reset();
		modulelist = nullptr;
		mlog() = ModuleLog{};
		wifi0();
		register_modules({HTT});
		answer(HTT, {reply_event(req_id(HTT), false, tlv(1, 5)),
			     reply_event(req_id(HTT), true, cat({tlv(2, 6), tlv(3, 0)}))});
		Overlap second;
		second.host = collector_create(1);
		ASSERT_NE(second.host, nullptr);
		struct drovik_api_ctx before = {};
		bool same_ctx = false;
		bool overlapped = false;
		// Issues the second request once and compares the service's global state from just before
		// it with that from just after.
		auto overlap = [&] {
			if (overlapped)
				return; /* the second request itself, if it got this far */
			overlapped = true;
			// Taken while the first run is in progress, so it holds that run's live context.
			before = drovik_api_ctx;
			drovik_module *chosen = current_module;
			second.request();
			same_ctx = memcmp(&before, &drovik_api_ctx, sizeof(before)) == 0 &&
				   current_module == chosen;
		};
		bool in_callback_ok = false;
		// join() holds the first run inside its parse step until the second request has been
		// refused, so the overlap happens every time and the threads do not race for the test's
		// variables.
		if (where == OTHER_THREAD)
			mlog().during_parse = [&] { std::thread(overlap).join(); };
		testing::internal::CaptureStdout();
		if (where == OTHER_THREAD) {
			ASSERT_EQ(run({"fwstats", "wifi0", "1"}), 0);
		} else {
			char a0[] = "fwstats", a1[] = "wifi0", a2[] = "1";
			char *argv[] = {a0, a1, a2};
			// The callback is a plain function pointer and cannot capture, so the capturing
			// function travels through the token.
			struct Ctx {
				std::function<void(drovik_result *)> f;
			} ctx{[&](drovik_result *r) {
				// The overlap comes before the walk, so the walk shows that the refused request
				// left the result whole.
				overlap();
				in_callback_ok =
					r && walk_tags(r) == std::vector<uint32_t>{1, 2, 3};
				drovik_free(r);
			}};
			ASSERT_EQ(drovik_get_with_text_args_token(
					  sync_host, 3, argv,
					  [](drovik_result *r, void *t) {
						  static_cast<Ctx *>(t)->f(r);
					  },
					  &ctx),
				  0);
		}
		std::string out = testing::internal::GetCapturedStdout();
		// Destroyed before the checks on `second`, which read only plain fields.
		collector_destroy(second.host);

		EXPECT_TRUE(matches(
			out, "ERROR!! drovik_api_service:[0-9]+ busy with another request\n"));
		EXPECT_EQ(second.calls, 1);
		EXPECT_EQ(second.result, nullptr);
		EXPECT_TRUE(same_ctx);
		// Only the first request reached the driver, and only it was parsed.
		EXPECT_EQ(router.log(sim::Match{sim::Kind::generic, {}, {}}).size(), 1u);
		EXPECT_EQ(mlog().parse_calls, 1);
		if (where == OTHER_THREAD) {
			// Stays at 1 from this round on, because the callback round delivers to its own
			// function and not to the fixture.
			ASSERT_EQ(calls, 1);
			ASSERT_NE(results[0], nullptr);
			EXPECT_EQ(walk_tags(results[0]), (std::vector<uint32_t>{1, 2, 3}));
		} else {
			EXPECT_TRUE(in_callback_ok);
		}
		EXPECT_EQ(mlog().frees, mlog().allocs);
	}
	/* The next request is served again. */
	mlog().during_parse = nullptr;
	// Shows that the busy state ends with the run. The reply set up in the last round is used
	// again.
	ASSERT_EQ(run({"fwstats", "wifi0", "1"}), 0);
	// One delivery from the thread round and one from this request.
	ASSERT_EQ(calls, 2);
	EXPECT_NE(results[1], nullptr);
}

} /* namespace */
} /* namespace dt */
