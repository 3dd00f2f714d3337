/* Request interface: feature keywords, validation, driver context, life cycle. */
#include <dlfcn.h>
#include <fcntl.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "device_fixture.hpp"
#include "marlet_internal.h"

using namespace mtest;
using namespace marlet;

namespace {

// One row of the keyword table. `warned` keeps the order in which the tokens stand in the list,
// because the test joins them into one text and compares it whole. An empty list and a null list
// both expect mask 0 and no warning.
struct FeatureCase {
	const char *list; /* nullptr: a null list */
	uint64_t mask;
	std::vector<std::string> warned; /* tokens reported as unsupported */
};

class FeatureFlagTest : public testing::TestWithParam<FeatureCase> {};

// Runs the parser on a private copy of the list, as marlet_get_feature_flag() takes a writable
// string and the literals in the table must not be handed to it. Warnings are expected on stdout;
// stderr has to stay empty.
TEST_P(FeatureFlagTest, MaskAndWarnings)
{
	const FeatureCase &c = GetParam();
	std::string text = c.list ? c.list : "";
	uint64_t mask = 0;
	Streams s =
		capture([&] { mask = marlet_get_feature_flag(c.list ? text.data() : nullptr); });
	EXPECT_EQ(mask, c.mask);
	std::string expected;
	for (auto &t : c.warned)
		expected += t + " not in supported list!\n";
	// Strips the prefix from each warning, including the decimal number in it, so that number may
	// change without breaking the test. What remains is compared exactly: "bogus,ALL" must leave
	// just "bogus not in supported list!" and its newline.
	std::string got = std::regex_replace(
		s.out, std::regex("marlet:W:marlet_get_feature_flag\\(\\): [0-9]+:: "), "");
	EXPECT_EQ(got, expected) << s.out;
	EXPECT_EQ(s.err, "");
}

// Masks are the OR of the keyword bits, so repeats and empty tokens add nothing: "TX,RX,TX" is 0x2
// | 0x1 = 0x3, and "DETER,ME,MONITOR" is 0x1000000 | 0x20000 | 0x100000 = 0x1120000. A token must
// match a keyword exactly; a different case, a blank or an extra letter makes it unsupported, and
// it is then reported with the blank kept.
INSTANTIATE_TEST_SUITE_P(
	Lists, FeatureFlagTest,
	testing::Values(FeatureCase{"RX,TX", 0x3, {}}, FeatureCase{"TX,RX,TX", 0x3, {}},
			FeatureCase{"RX,,TX", 0x3, {}}, FeatureCase{",RX,", 0x1, {}},
			FeatureCase{"RX,ALL", 0x1ffffbf, {}}, FeatureCase{"ALL,RX", 0x1ffffbf, {}},
			/* ALL ends the scan: later tokens are not even looked at. */
			FeatureCase{"ALL,bogus", 0x1ffffbf, {}},
			FeatureCase{"bogus,ALL", 0x1ffffbf, {"bogus"}},
			FeatureCase{"rx", 0, {"rx"}}, FeatureCase{" RX", 0, {" RX"}},
			FeatureCase{"RX ", 0, {"RX "}}, FeatureCase{"RXX", 0, {"RXX"}},
			FeatureCase{"DELAY", 0x10000, {}}, FeatureCase{"SAWFDELAY", 0x400000, {}},
			FeatureCase{"EXT", 0x40, {}},
			FeatureCase{"DETER,ME,MONITOR", 0x1120000, {}}, FeatureCase{"", 0, {}},
			FeatureCase{nullptr, 0, {}}),
	[](const testing::TestParamInfo<FeatureCase> &i) {
		// googletest accepts only letters, digits and underscores here and needs unique names. The
		// index provides the uniqueness, since different lists can flatten to the same text:
		// "RX,,TX" at index 2 becomes "2_RX__TX".
		std::string n = std::to_string(i.index) + "_";
		// The cast below matters because isalnum() is undefined for negative values, which a plain
		// char can hold.
		for (char ch : std::string(i.param.list ? i.param.list : "null"))
			n += isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
		return n;
	});

TEST(FeatureFlag, EveryKeywordHasItsBit)
{
	const std::pair<const char *, uint64_t> table[] = {{"ME", 0x20000},
							   {"TX", 0x2},
							   {"RX", 0x1},
							   {"AST", 0x4},
							   {"CFR", 0x8},
							   {"FWD", 0x10},
							   {"RAW", 0x20},
							   {"EXT", 0x40},
							   {"TSO", 0x80},
							   {"TWT", 0x100},
							   {"VOW", 0x200},
							   {"WDI", 0x400},
							   {"WMI", 0x800},
							   {"IGMP", 0x1000},
							   {"LINK", 0x2000},
							   {"MESH", 0x4000},
							   {"RATE", 0x8000},
							   {"NAWDS", 0x40000},
							   {"DELAY", 0x10000},
							   {"JITTER", 0x200000},
							   {"TXCAP", 0x80000},
							   {"MONITOR", 0x100000},
							   {"SAWFDELAY", 0x400000},
							   {"SAWFTX", 0x800000},
							   {"DETER", 0x1000000}};
	// Collects the bits of the whole table. The 25 keywords fill bits 0 to 24, which is 0x1ffffff;
	// without EXT (0x40) that leaves 0x1ffffbf, the mask the list cases expect for ALL. A new
	// keyword therefore means changing this table, the final check and those cases together.
	uint64_t all = 0;
	for (auto &[name, bit] : table) {
		std::string t = name;
		EXPECT_EQ(marlet_get_feature_flag(t.data()), bit) << name;
		all |= bit;
	}
	/* ALL is every group but EXT. */
	EXPECT_EQ(all & ~uint64_t{0x40}, uint64_t{0x1ffffbf});
}

// For radio, SoC and MLD names the rule is a fixed lower-case prefix followed by at least one
// digit and nothing else. The prefix must belong to the class asked for, so "soc0" fails as a
// radio. The station class and the unknown class 5 refuse even a well-formed name, and a null name
// gives 0.
TEST(IfnameClass, NamesByClass)
{
	struct Case {
		const char *name;
		uint32_t cls;
		int valid;
	} cases[] = {
		{"wifi0", STATS_OBJ_RADIO, 1},
		{"wifi12", STATS_OBJ_RADIO, 1},
		{"wifi", STATS_OBJ_RADIO, 0},
		{"wifi1a", STATS_OBJ_RADIO, 0},
		{"wlan0", STATS_OBJ_RADIO, 0},
		{"Wifi0", STATS_OBJ_RADIO, 0},
		{"soc0", STATS_OBJ_AP, 1},
		{"soc", STATS_OBJ_AP, 0},
		{"soc1x", STATS_OBJ_AP, 0},
		{"mld0", STATS_OBJ_MLD, 1},
		{"mld12", STATS_OBJ_MLD, 1},
		{"mld", STATS_OBJ_MLD, 0},
		{"mldx", STATS_OBJ_MLD, 0},
		{"wifi0", STATS_OBJ_STA, 0},
		{"wifi0", 5, 0},
		{"soc0", STATS_OBJ_RADIO, 0},
	};
	for (auto &c : cases)
		EXPECT_EQ(marlet_is_ifname_valid(c.name, c.cls), c.valid) << c.name << " " << c.cls;
	EXPECT_EQ(marlet_is_ifname_valid(nullptr, STATS_OBJ_RADIO), 0);
}

// Adds nothing to DeviceTest; it gives these tests a suite name of their own and serves as the
// base of ValidationTest.
class RequestTest : public DeviceTest {};

// Unlike the other classes, a VAP is recognised by the interface tree and not by the form of its
// name, so the tree has to be set up before the calls.
TEST_F(RequestTest, VapClassIsAParentFile)
{
	r.add_radio("wifi0", RADIO0);
	vap("ath0", "wifi0", RADIO0);
	r.add("wlan9"); /* no parent file */
	EXPECT_EQ(marlet_is_ifname_valid("ath0", STATS_OBJ_VAP), 1);
	EXPECT_EQ(marlet_is_ifname_valid("wlan9", STATS_OBJ_VAP), 0);
	EXPECT_EQ(marlet_is_ifname_valid("nosuch", STATS_OBJ_VAP), 0);
	/* A name never reaches beyond its own directory, even where a "parent" file is found. */
	r.add("..").parent = "wifi0\n";
	r.add(".").parent = "wifi0\n";
	EXPECT_EQ(marlet_is_ifname_valid("..", STATS_OBJ_VAP), 0);
	EXPECT_EQ(marlet_is_ifname_valid(".", STATS_OBJ_VAP), 0);
	// Joined into a path, this name would lead back to the valid ath0, so the refusal has to come
	// from the name itself.
	EXPECT_EQ(marlet_is_ifname_valid("../net/ath0", STATS_OBJ_VAP), 0);
	/* "/sys/class/net/" + name + "/parent" must fit in 100 bytes. */
	std::string long_name(80, 'a');
	// The path would take 15 + 80 + 7 = 102 characters before its terminator, so it is refused
	// with an error and not cut short.
	Streams s = capture([&] { EXPECT_EQ(marlet_is_ifname_valid(long_name.c_str(), 1), 0); });
	EXPECT_EQ(
		count_matches(s.err, err_re("marlet_is_ifname_valid", "Error creating pathname\n")),
		1u);
}

// One request and its expected outcome. A row with `error` set expects -22 and no statistics
// command; a row with `warning` set expects the request to go on and succeed.
struct ValidationCase {
	const char *label;
	uint32_t obj;
	const char *ifname;
	uint8_t mld_link;
	bool with_mac;
	int32_t result;
	const char *error;   /* is_valid_cmd's error, or nullptr */
	const char *warning; /* is_valid_cmd's warning, or nullptr */
};

// Takes the parameter through WithParamInterface because the fixture already brings in
// testing::Test; TestWithParam would add a second copy of that base.
class ValidationTest : public RequestTest, public testing::WithParamInterface<ValidationCase> {};

TEST_P(ValidationTest, RuleMessageAndCode)
{
	const ValidationCase &c = GetParam();
	basic_device();
	marlet_request q = request(STATS_LVL_BASIC, c.obj, STATS_TYPE_DATA, c.ifname, 0x3);
	q.mld_link = c.mld_link;
	if (c.with_mac)
		memcpy(q.sta_mac, "\x02\x11\x22\x33\x44\x55", 6);
	// Starts at a value that no row expects, so a result that was never stored cannot pass.
	int32_t ret = 1;
	Streams s = capture([&] { ret = marlet_request_handle(&q); });
	EXPECT_EQ(ret, c.result);
	// A refused request leaves two reports on stderr, the reason from is_valid_cmd and then the
	// caller's general one, and nothing may have reached the driver. The other branch checks only
	// that the command was not called invalid, because a valid request can still fail later, as
	// MldWithoutLink does with -1.
	if (c.error) {
		EXPECT_EQ(count_matches(s.err, err_re("is_valid_cmd", c.error)), 1u) << s.err;
		EXPECT_EQ(count_matches(s.err, err_re("process_and_send_stats_request",
						      "Invalid command\n")),
			  1u)
			<< s.err;
		EXPECT_TRUE(stats_commands().empty());
	} else {
		EXPECT_EQ(count_matches(s.err, "Invalid command"), 0u) << s.err;
	}
	// Rows without a warning, the refused ones included, must leave stdout completely empty.
	if (c.warning)
		EXPECT_EQ(count_matches(s.out, warn_re("is_valid_cmd", c.warning)), 1u) << s.out;
	else
		EXPECT_EQ(s.out, "");
	/* Every outcome releases the driver context. */
	EXPECT_EQ(live_contexts(), 0);
}

// A station MAC given for an access point, radio or VAP is ignored with a warning, not refused.
// STATS_OBJ_MLD is a class that the name check knows, but it is no valid object of a request: an
// MLD is asked for as a VAP named "mld0", and then without a link.
INSTANTIATE_TEST_SUITE_P(
	Rules, ValidationTest,
	testing::Values(ValidationCase{"ApWithMac", STATS_OBJ_AP, "", 0, true, 0, nullptr,
				       "Ignore STA MAC for AP stats\n"},
			ValidationCase{"RadioNoName", STATS_OBJ_RADIO, "", 0, false, -22,
				       "Radio Interface name not configured.\n", nullptr},
			ValidationCase{"RadioWifi", STATS_OBJ_RADIO, "wifi", 0, false, -22,
				       "Radio Interface name invalid.\n", nullptr},
			ValidationCase{"RadioWifi1a", STATS_OBJ_RADIO, "wifi1a", 0, false, -22,
				       "Radio Interface name invalid.\n", nullptr},
			ValidationCase{"RadioWlan0", STATS_OBJ_RADIO, "wlan0", 0, false, -22,
				       "Radio Interface name invalid.\n", nullptr},
			ValidationCase{"RadioWithMac", STATS_OBJ_RADIO, "wifi0", 0, true, 0,
				       nullptr, "Ignore STA MAC address input for Radio\n"},
			ValidationCase{"VapNoName", STATS_OBJ_VAP, "", 0, false, -22,
				       "VAP Interface name not configured.\n", nullptr},
			ValidationCase{"VapNotAVap", STATS_OBJ_VAP, "wifi0", 0, false, -22,
				       "VAP Interface name invalid.\n", nullptr},
			ValidationCase{"MldWithLink", STATS_OBJ_VAP, "mld0", 1, false, -22,
				       "Invalid mld_link stats command.\n", nullptr},
			/* Valid; no VAP of the tree belongs to mld0. */
			ValidationCase{"MldWithoutLink", STATS_OBJ_VAP, "mld0", 0, false, -1,
				       nullptr, nullptr},
			ValidationCase{"VapWithMac", STATS_OBJ_VAP, "ath0", 0, true, 0, nullptr,
				       "Ignore STA MAC address input for VAP\n"},
			ValidationCase{"ObjectMld", STATS_OBJ_MLD, "mld0", 0, false, -22,
				       "Unknown Stats object.\n", nullptr},
			ValidationCase{"ObjectFive", 5, "wifi0", 0, false, -22,
				       "Unknown Stats object.\n", nullptr}),
	[](const testing::TestParamInfo<ValidationCase> &i) { return std::string(i.param.label); });

TEST_F(RequestTest, StationRequestClearsRecursiveAndSendsOne)
{
	basic_device();
	const Mac sta = {0x02, 0xaa, 0, 0, 0, 1};
	// Two stations are present so that the single command expected below shows that the request
	// picks one by its MAC and does not walk them all. The interface name is left empty.
	vap_with_stations("ath2", "wifi0", {0x02, 0x03, 0x7f, 0x00, 0x00, 0x10},
			  {sta_entry(sta), sta_entry({0x02, 0xaa, 0, 0, 0, 2})});
	marlet_request q = request(STATS_LVL_BASIC, STATS_OBJ_STA, STATS_TYPE_DATA, "", 0x3);
	q.recursive = 1;
	memcpy(q.sta_mac, sta.data(), 6);
	int32_t ret = 1;
	Streams s = capture([&] { ret = marlet_request_handle(&q); });
	EXPECT_EQ(ret, 0);
	// The flag is cleared in the caller's own structure, so a host that reuses the request has to
	// set it again.
	EXPECT_EQ(q.recursive, 0);
	EXPECT_EQ(
		count_matches(s.out, warn_re("is_valid_cmd", "Ignore recursive display for STA\n")),
		1u);
	// Has to be an ASSERT: the next check indexes element 0, which would be out of range if no
	// command had been sent.
	ASSERT_EQ(stats_commands().size(), 1u);
	/* Not recursive any more: the driver is asked to aggregate (attribute 4). */
	EXPECT_TRUE(attr_payload(stats_commands()[0].data, 4).has_value());
}

TEST_F(RequestTest, SixteenCharacterNamesAreReadAsSixteenBytes)
{
	basic_device();
	/* No terminator in the field: the feature mask that follows is not part of the name. */
	marlet_request q = request(STATS_LVL_BASIC, STATS_OBJ_RADIO, STATS_TYPE_DATA, "", 0x3);
	// Exactly 16 bytes are copied, which fills the field and leaves no room for a NUL.
	memcpy(q.ifname, "wifi000000000001", 16);
	EXPECT_EQ(marlet_request_handle(&q), 0);
	/* Radios are told apart by five characters. */
	EXPECT_EQ(stats_ifnames(), std::vector<std::string>{"wifi0"});

	// The request is rebuilt from scratch so nothing of the radio request remains. VAP names get
	// no five-character shortcut: the full 16 bytes are looked up and match no interface, although
	// they begin with the existing "ath0".
	q = request(STATS_LVL_BASIC, STATS_OBJ_VAP, STATS_TYPE_DATA, "", 0x3);
	memcpy(q.ifname, "ath0ath0ath0ath0", 16);
	Streams s = capture([&] { EXPECT_EQ(marlet_request_handle(&q), -22); });
	EXPECT_EQ(count_matches(s.err, err_re("is_valid_cmd", "VAP Interface name invalid.\n")),
		  1u);
}

TEST_F(RequestTest, NullRequest)
{
	Streams s = capture([&] { EXPECT_EQ(marlet_request_handle(nullptr), -22); });
	EXPECT_EQ(count_matches(s.err, err_re("marlet_request_handle", "Invalid Input\n")), 1u);
}

TEST_F(RequestTest, NoCfg80211RadioFailsBeforeAnyInterfaceIsLookedAt)
{
	/* phy80211/ is probed for wifi0 to wifi4 only. */
	r.add_radio("wifi5", RADIO0);
	// wifi0 exists but lacks phy80211/, while wifi5 lies beyond the probed range, so the probe
	// finds no usable radio.
	sim::Iface &w0 = r.add_radio("wifi0", RADIO1);
	w0.phy80211 = false;
	r.add_soc("soc0", {"wifi0", "wifi5"});
	vap("ath0", "wifi0", RADIO1);
	// Object 5 is included on purpose. With a working device it is refused as an unknown object;
	// here the marlet_init error must come instead, which shows that the driver context is set up
	// before the command is validated.
	for (uint32_t obj : {0u, 1u, 3u, 4u, 5u}) {
		marlet_request q = request(STATS_LVL_BASIC, obj, STATS_TYPE_DATA, "wifi0", 0x3);
		Streams s = capture([&] { EXPECT_EQ(marlet_request_handle(&q), -22) << obj; });
		EXPECT_EQ(
			count_matches(s.err, err_re("marlet_init", "CFG80211 mode is disabled!\n")),
			1u);
		EXPECT_EQ(count_matches(s.err, "Invalid command"), 0u);
	}
	EXPECT_TRUE(r.log().empty()) << "no ioctl or command may be sent";
	EXPECT_EQ(live_contexts(), 0);
}

TEST_F(RequestTest, OneCfg80211RadioAmongTheFirstFiveIsEnough)
{
	// wifi4 is the last name probed, so this is the upper edge of the range.
	r.add_radio("wifi4", RADIO0);
	r.add_soc("soc0", {"wifi4"});
	marlet_request q = request(STATS_LVL_BASIC, STATS_OBJ_AP, STATS_TYPE_DATA, "", 0x3);
	EXPECT_EQ(marlet_request_handle(&q), 0);
	EXPECT_EQ(stats_ifnames(), std::vector<std::string>{"wifi4"});
}

TEST_F(RequestTest, NoHierarchyEndsWithMinusOne)
{
	/* A SoC whose only radio does not run produces no access point. */
	r.add_radio("wifi0", RADIO0, /*running=*/false);
	r.add_soc("soc0", {"wifi0"});
	// The request itself is valid, so the failure comes from building the hierarchy and gives -1,
	// not the -22 of a refused command. The context must be released on this path too.
	marlet_request q = request(STATS_LVL_BASIC, STATS_OBJ_AP, STATS_TYPE_DATA, "", 0x3);
	Streams s = capture([&] { EXPECT_EQ(marlet_request_handle(&q), -1); });
	EXPECT_EQ(count_matches(s.err, err_re("process_and_send_stats_request",
					      "Failed to build Object Hierarchy!\n")),
		  1u);
	EXPECT_EQ(live_contexts(), 0);
}

/*
 * The library reaches its own sock_ctx even when another object of the
 * process exports the same name first (here this test executable, which
 * links the library's objects and exports them; a host may load another
 * library that exports sock_ctx).
 */
TEST_F(RequestTest, SharedLibraryUsesItsOwnSockCtx)
{
	basic_device();
	// The context that must stay untouched. It is the executable's own unless NORVIS_SO is
	// defined, in which case it becomes the one of the other library, loaded before this one so
	// that its symbol comes first in the global lookup order.
	wifi_socket_context *other_ctx = &sock_ctx;
#ifdef NORVIS_SO
	/* A host that loads both libraries, the other one first and globally. */
	void *other = dlopen(NORVIS_SO, RTLD_NOW | RTLD_GLOBAL);
	ASSERT_NE(other, nullptr) << dlerror();
	other_ctx = static_cast<wifi_socket_context *>(dlsym(other, "sock_ctx"));
	ASSERT_NE(other_ctx, nullptr);
	memset(other_ctx, 0, sizeof *other_ctx);
#endif
	void *h = dlopen(MARLET_SO, RTLD_NOW | RTLD_GLOBAL);
	ASSERT_NE(h, nullptr) << dlerror();
	auto *lib_ctx = static_cast<wifi_socket_context *>(dlsym(h, "sock_ctx"));
	auto *lib_handle =
		reinterpret_cast<int32_t (*)(marlet_request *)>(dlsym(h, "marlet_request_handle"));
	ASSERT_NE(lib_ctx, nullptr);
	ASSERT_NE(lib_handle, nullptr);
	// If both names led to one object, the checks below could not tell whose context was written.
	ASSERT_NE(lib_ctx, &sock_ctx);

	// Both contexts are zeroed before the call, so any value found afterwards was written by this
	// request. The call goes through the pointer from dlsym() to run the library's code and not
	// the copy linked into the test.
	memset(&sock_ctx, 0, sizeof sock_ctx);
	memset(lib_ctx, 0, sizeof *lib_ctx);
	marlet_request q = request(STATS_LVL_BASIC, STATS_OBJ_RADIO, STATS_TYPE_DATA, "wifi0", 0x3);
	EXPECT_EQ(lib_handle(&q), 0);
	EXPECT_EQ(stats_ifnames(), std::vector<std::string>{"wifi0"});
	EXPECT_EQ(lib_ctx->mode, 1);
	EXPECT_EQ(lib_ctx->cmd_ctx.cmd_sock_id, 777);
	EXPECT_EQ(lib_ctx->cmd_ctx.event_sock_id, 778);
	for (wifi_socket_context *c : {&sock_ctx, other_ctx}) {
		EXPECT_EQ(c->mode, 0) << "the library wrote to another object's sock_ctx";
		EXPECT_EQ(c->cmd_ctx.cmd_sock_id, 0);
	}
	dlclose(h);
#ifdef NORVIS_SO
	dlclose(other);
#endif
}

/* The ioctl socket is not inherited by a program the host starts. */
TEST_F(RequestTest, IoctlSocketClosesOnExec)
{
	basic_device();
	// -1 is also what fcntl() returns on failure, so the later ASSERT covers both a handler that
	// never ran and a descriptor that could not be queried.
	int fd_flags = -1;
	// The flags are read from inside the driver command because the context and its socket exist
	// only while the request runs.
	r.on_vendor(334, [&fd_flags](const std::string &, const Bytes &) {
		fd_flags = fcntl(marlet_req_ctx()->sock, F_GETFD);
		return sim::Reply{};
	});
	marlet_request q = request(STATS_LVL_BASIC, STATS_OBJ_RADIO, STATS_TYPE_DATA, "wifi0", 0x3);
	ASSERT_EQ(marlet_request_handle(&q), 0);
	ASSERT_NE(fd_flags, -1);
	EXPECT_TRUE(fd_flags & FD_CLOEXEC);
}

/*
 * A request that enters while another runs (here from a second thread, while
 * the first waits inside its driver command) is refused and changes
 * nothing; the first one ends as it would alone.
 */
TEST_F(RequestTest, OverlappingRequestIsRefused)
{
	basic_device();
	std::mutex mu;
	std::condition_variable cv;
	bool entered = false, released = false;
	// Holds the first request inside its command. wait() gives up the mutex while it blocks, so
	// the test thread can take it. `released` stays true afterwards, which lets the final request
	// of this test pass straight through.
	r.on_vendor(334, [&](const std::string &, const Bytes &) {
		std::unique_lock g(mu);
		entered = true;
		cv.notify_all();
		cv.wait(g, [&] { return released; });
		return sim::Reply{};
	});
	marlet_request first =
		request(STATS_LVL_BASIC, STATS_OBJ_RADIO, STATS_TYPE_DATA, "wifi0", 0x3);
	int32_t first_ret = 1;
	std::thread t([&] { first_ret = marlet_request_handle(&first); });
	{
		// Without this wait the second request could enter first, and the wrong one would be
		// refused.
		std::unique_lock g(mu);
		cv.wait(g, [&] { return entered; });
	}
	marlet_reply_buffer second_reply{};
	// A recursive station request is chosen because validation would clear the flag and print a
	// warning. The flag still being 1 and the empty output show that the refusal comes before
	// validation.
	marlet_request second = request(STATS_LVL_BASIC, STATS_OBJ_STA, STATS_TYPE_DATA, "", 0x3);
	second.recursive = 1;
	second.reply = &second_reply;
	Streams s = capture([&] { EXPECT_EQ(marlet_request_handle(&second), -EBUSY); });
	EXPECT_EQ(second.recursive, 1) << "a refused request is left as it was";
	EXPECT_EQ(second_reply.head, nullptr);
	EXPECT_EQ(s.out + s.err, "");
	{
		std::lock_guard g(mu);
		released = true;
		cv.notify_all();
	}
	// `first_ret` is written by the other thread without a lock, so it may be read only after the
	// join.
	t.join();
	EXPECT_EQ(first_ret, 0);
	EXPECT_EQ(stats_ifnames(), std::vector<std::string>{"wifi0"});
	EXPECT_EQ(live_contexts(), 0);
	/* Free again once the first has ended. */
	EXPECT_EQ(marlet_request_handle(&first), 0);
}

} /* namespace */
