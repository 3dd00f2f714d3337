/* Request construction and sending: attributes, the walk, feature validity, EXT, failures. */
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "device_fixture.hpp"
#include "marlet_internal.h"

using namespace mtest;
using namespace marlet;

namespace {

// Runs requests through marlet_request_handle against a simulated device and checks which
// statistics commands reach the driver, with which attributes and in which order. A test builds
// its topology, sends a request through handle, which captures the output, and compares the logged
// commands with literal lists. Commands pile up in the log, so a test that loops over cases clears
// it before each one. The feature-validity tests need no device and call is_feat_valid_for_obj
// directly. The last tests script the driver's answers and follow them into the reply buffer,
// including what remains there after a failed send.
const Mac STA1 = {0x02, 0xaa, 0, 0, 0, 1};
const Mac STA2 = {0x02, 0xaa, 0, 0, 0, 2};
const Mac STA3 = {0x02, 0xaa, 0, 0, 0, 3};
const Mac MLD = {0x02, 0xbb, 0, 0, 0, 9};

/* Attribute numbers of the statistics command, in the order they are sent. */
constexpr uint16_t LEVEL = 1, OBJECT = 2, TYPE = 3, AGGREGATE = 4, FEATURES = 5, MLD_LINK = 8,
		   STA_MAC = 6, SERVICE_ID = 7, LINK_PEER = 9;

using Types = std::vector<uint16_t>;

class ConstructTest : public DeviceTest {
protected:
	/*
	 * soc0: wifi0 (ath0 with stations 1 and 2, ath2 without), wifi1 (ath1
	 * with station 3); soc1: wifi2 (ath3).
	 */
	void walk_device()
	{
		// Must come first: ath0 and ath1, looked up further down, are not added here but by
		// basic_device.
		basic_device();
		r.add_radio("wifi2", {0x00, 0x03, 0x7f, 0, 0, 0x30});
		r.add_soc("soc1", {"wifi2"});
		vap("ath2", "wifi0", {0x02, 0x03, 0x7f, 0, 0, 0x10});
		vap("ath3", "wifi2", {0x02, 0x03, 0x7f, 0, 0, 0x30});
		r.find("ath0")->set_param(200, 616, 6);
		// The second station also carries an MLD address, so one station can be asked for by
		// either address; the walk test relies on this.
		r.find("ath0")->stations = {sta_entry(STA1), sta_entry(STA2, MLD)};
		r.find("ath1")->set_param(200, 616, 6);
		r.find("ath1")->stations = {sta_entry(STA3)};
	}

	/* "type:ifname" per command, stations with the last byte of the MAC sent. */
	std::vector<std::string> sent()
	{
		// Example: a command for object 0 on ath0 with a MAC ending in 2 becomes "0:ath0:2". A
		// missing or empty object attribute, or a MAC that is not 6 bytes long, shows as 255, so a
		// malformed command fails the comparison instead of being read out of bounds.
		std::vector<std::string> v;
		for (auto &c : stats_commands()) {
			auto obj = attr_payload(c.data, OBJECT);
			std::string s = std::to_string(obj && !obj->empty() ? (*obj)[0] : 255);
			s += ":";
			s += c.ifname;
			if (auto mac = attr_payload(c.data, STA_MAC)) {
				s += ":";
				s += std::to_string(mac->size() == 6 ? (*mac)[5] : 255);
			}
			v.push_back(s);
		}
		return v;
	}

	int32_t handle(marlet_request &q, Streams *s = nullptr)
	{
		// No test expects 1, so a result that was never assigned cannot pass for a real one.
		int32_t ret = 1;
		Streams got = capture([&] { ret = marlet_request_handle(&q); });
		// The captured output is dropped unless the caller asks for it; tests that expect messages
		// must pass a Streams.
		if (s)
			*s = got;
		return ret;
	}
};

TEST_F(ConstructTest, AttributesInOrderWithTheirValues)
{
	walk_device();
	// Bits 0 to 24 without 0x40. No interface is named, so the station has to be found by its MAC
	// alone.
	marlet_request q =
		request(STATS_LVL_ADVANCE, STATS_OBJ_STA, STATS_TYPE_DATA, "", 0x1ffffbf);
	memcpy(q.sta_mac, STA2.data(), 6);
	q.serviceid = 0x5a;
	q.p_link_peer = 0x01;
	ASSERT_EQ(handle(q), 0);
	auto cmds = stats_commands();
	ASSERT_EQ(cmds.size(), 1u);
	EXPECT_EQ(cmds[0].ifname, "ath0");
	auto attrs = decode_attrs(cmds[0].data);
	// AGGREGATE has an empty payload: its presence is the whole message. MLD_LINK is absent
	// because the request does not set the link flag.
	std::vector<std::pair<uint16_t, Bytes>> expected = {
		{LEVEL, {1}},
		{OBJECT, {0}},
		{TYPE, {0}},
		{AGGREGATE, {}},
		{FEATURES, u64_bytes(0x1ffffbf)},
		{STA_MAC, Bytes(STA2.begin(), STA2.end())},
		{SERVICE_ID, {0x5a}},
		{LINK_PEER, {0x01}},
	};
	// Stops the test on a different count, as the loop below indexes both lists with the same i.
	ASSERT_EQ(attrs.size(), expected.size());
	for (size_t i = 0; i < attrs.size(); i++) {
		EXPECT_EQ(attrs[i].type, expected[i].first) << i;
		EXPECT_EQ(attrs[i].payload, expected[i].second) << "attribute " << attrs[i].type;
	}
}

TEST_F(ConstructTest, LevelObjectAndTypeSendTheirLowByte)
{
	walk_device();
	/* Feature mask sent unmasked; level and type as given (both valid). */
	marlet_request q = request(STATS_LVL_DEBUG, STATS_OBJ_RADIO, STATS_TYPE_CTRL, "wifi1",
				   0xffff'0000'0000'2000);
	ASSERT_EQ(handle(q), 0);
	auto cmds = stats_commands();
	ASSERT_EQ(cmds.size(), 1u);
	EXPECT_EQ(attr_payload(cmds[0].data, LEVEL), Bytes{2});
	EXPECT_EQ(attr_payload(cmds[0].data, OBJECT), Bytes{3});
	EXPECT_EQ(attr_payload(cmds[0].data, TYPE), Bytes{1});
	// Of these bits only 0x2000 is in the mask for level 2, object 3, type 1 (0x2803). It makes
	// the object valid, and the high bits outside the mask still go out unchanged.
	EXPECT_EQ(attr_payload(cmds[0].data, FEATURES), u64_bytes(0xffff'0000'0000'2000));
}

// One request and the exact commands it must cause, in sending order. A null sta_mac leaves the
// request's address as request() made it; feat comes last so that cases content with 0x3 can omit
// it.
struct PresenceCase {
	const char *label;
	uint32_t obj;
	const char *ifname;
	uint8_t recursive;
	uint8_t mld_link;
	const Mac *sta_mac;
	std::vector<std::pair<std::string, Types>> commands; /* ifname, attribute types */
	uint64_t feat = 0x3;
};

// Mixes in WithParamInterface because the fixture already brings the testing::Test base that
// TestWithParam would add a second time.
class AttributePresenceTest : public ConstructTest,
			      public testing::WithParamInterface<PresenceCase> {};

TEST_P(AttributePresenceTest, PerObject)
{
	const PresenceCase &c = GetParam();
	walk_device();
	/* ath0 and ath1 are links of mld0. */
	r.find("ath0")->set_param_text(200, 798, "mld0");
	r.find("ath1")->set_param_text(200, 798, "mld0");
	r.add("mld0").flags = 0x41;
	marlet_request q = request(STATS_LVL_BASIC, c.obj, STATS_TYPE_DATA, c.ifname, c.feat);
	q.recursive = c.recursive;
	q.mld_link = c.mld_link;
	if (c.sta_mac)
		memcpy(q.sta_mac, c.sta_mac->data(), 6);
	Streams s;
	ASSERT_EQ(handle(q, &s), 0) << s.err;
	std::vector<std::pair<std::string, Types>> got;
	for (auto &cmd : stats_commands())
		got.emplace_back(cmd.ifname, attr_types(cmd.data));
	EXPECT_EQ(got, c.commands);
}

// In these cases a request that is not recursive carries AGGREGATE, while a recursive one drops it
// from every command, since the objects below are asked one by one.
const Types AGGREGATED = {LEVEL, OBJECT, TYPE, AGGREGATE, FEATURES};
const Types SEPARATE = {LEVEL, OBJECT, TYPE, FEATURES};
// Attributes do not go out in numeric order: MLD_LINK (8) comes before STA_MAC (6).
const Types SEPARATE_LINK = {LEVEL, OBJECT, TYPE, FEATURES, MLD_LINK};
// The last three attributes go with station objects only; RadioIgnoresMac shows that a MAC set in
// the request is not enough to send them.
const Types STATION_SEPARATE = {LEVEL, OBJECT, TYPE, FEATURES, STA_MAC, SERVICE_ID, LINK_PEER};
const Types STATION_SEPARATE_LINK = {LEVEL,    OBJECT,  TYPE,       FEATURES,
				     MLD_LINK, STA_MAC, SERVICE_ID, LINK_PEER};

// The label becomes part of the test's name, so it must be unique and made of letters and digits.
// MldRecursive expects 1 command for the MLD, 1 + 2 for ath0 and its stations, and 1 + 1 for ath1,
// six in all. With 0x8000, outside the basic VAP mask 0x3 but inside the station mask 0xa003, the
// VAP commands vanish and four remain.
INSTANTIATE_TEST_SUITE_P(
	Objects, AttributePresenceTest,
	testing::Values(PresenceCase{"VapAggregated",
				     STATS_OBJ_VAP,
				     "ath2",
				     0,
				     0,
				     nullptr,
				     {{"ath2", AGGREGATED}}},
			PresenceCase{"VapRecursive",
				     STATS_OBJ_VAP,
				     "ath1",
				     1,
				     0,
				     nullptr,
				     {{"ath1", SEPARATE}, {"ath1", STATION_SEPARATE}}},
			PresenceCase{"RadioIgnoresMac",
				     STATS_OBJ_RADIO,
				     "wifi2",
				     0,
				     0,
				     &STA1,
				     {{"wifi2", AGGREGATED}}},
			PresenceCase{"Station",
				     STATS_OBJ_STA,
				     "",
				     0,
				     0,
				     &STA3,
				     {{"ath1",
				       {LEVEL, OBJECT, TYPE, AGGREGATE, FEATURES, STA_MAC,
					SERVICE_ID, LINK_PEER}}}},
			PresenceCase{
				"LinkOfMld",
				STATS_OBJ_VAP,
				"ath1",
				0,
				1,
				nullptr,
				{{"ath1", {LEVEL, OBJECT, TYPE, AGGREGATE, FEATURES, MLD_LINK}}}},
			PresenceCase{"MldAggregated",
				     STATS_OBJ_VAP,
				     "mld0",
				     0,
				     0,
				     nullptr,
				     {{"mld0", AGGREGATED}}},
			/*
		 * The MLD once through its first link, that link with the link flag,
		 * then every link with its stations, all with the link flag.
		 */
			PresenceCase{"MldRecursive",
				     STATS_OBJ_VAP,
				     "mld0",
				     1,
				     0,
				     nullptr,
				     {{"mld0", SEPARATE},
				      {"ath0", SEPARATE_LINK},
				      {"ath0", STATION_SEPARATE_LINK},
				      {"ath0", STATION_SEPARATE_LINK},
				      {"ath1", SEPARATE_LINK},
				      {"ath1", STATION_SEPARATE_LINK}}},
			/*
		 * Groups of stations only (RATE): the first object sent is a
		 * station, asked through the MLD interface of its VAP first.
		 */
			PresenceCase{"MldRecursiveStationGroupsOnly",
				     STATS_OBJ_VAP,
				     "mld0",
				     1,
				     0,
				     nullptr,
				     {{"mld0", STATION_SEPARATE},
				      {"ath0", STATION_SEPARATE_LINK},
				      {"ath0", STATION_SEPARATE_LINK},
				      {"ath1", STATION_SEPARATE_LINK}},
				     0x8000}),
	[](const testing::TestParamInfo<PresenceCase> &i) { return std::string(i.param.label); });

// The walk goes depth first: a radio, then each VAP followed by its stations, then the next radio.
// The first case gives 9 commands for soc0 and 3 for soc1; without recursion the same unnamed AP
// request sends just one, for the first soc.
TEST_F(ConstructTest, WalkCoversTheHeadsSubtree)
{
	walk_device();
	struct {
		uint32_t obj;
		const char *ifname;
		uint8_t recursive;
		const Mac *mac;
		std::vector<std::string> sent;
	} cases[] = {
		{STATS_OBJ_AP,
		 "",
		 1,
		 nullptr,
		 {"4:wifi0", "3:wifi0", "1:ath0", "0:ath0:1", "0:ath0:2", "1:ath2", "3:wifi1",
		  "1:ath1", "0:ath1:3", "4:wifi2", "3:wifi2", "1:ath3"}},
		{STATS_OBJ_AP, "soc1", 1, nullptr, {"4:wifi2", "3:wifi2", "1:ath3"}},
		{STATS_OBJ_AP, "", 0, nullptr, {"4:wifi0"}},
		{STATS_OBJ_RADIO, "wifi1", 1, nullptr, {"3:wifi1", "1:ath1", "0:ath1:3"}},
		{STATS_OBJ_RADIO, "wifi0", 0, nullptr, {"3:wifi0"}},
		{STATS_OBJ_VAP, "ath0", 1, nullptr, {"1:ath0", "0:ath0:1", "0:ath0:2"}},
		{STATS_OBJ_VAP, "ath2", 1, nullptr, {"1:ath2"}},
		{STATS_OBJ_STA, "", 0, &STA2, {"0:ath0:2"}},
		/* Found by its MLD address: asked by it (data statistics). */
		{STATS_OBJ_STA, "", 0, &MLD, {"0:ath0:9"}},
	};
	for (auto &c : cases) {
		r.clear_log();
		marlet_request q = request(STATS_LVL_BASIC, c.obj, STATS_TYPE_DATA, c.ifname, 0x3);
		q.recursive = c.recursive;
		if (c.mac)
			memcpy(q.sta_mac, c.mac->data(), 6);
		EXPECT_EQ(handle(q), 0) << c.obj << " " << c.ifname;
		EXPECT_EQ(sent(), c.sent) << c.obj << " " << c.ifname << " " << int(c.recursive);
	}
}

/*
 * An up interface named like the MLD, with a parent file of its own, is a
 * VAP that matches the MLD request by name.  The walk sends it once and
 * ends; before, every search for the next link returned it again.
 */
TEST_F(ConstructTest, MldWalkEndsWhenAVapCarriesTheMldName)
{
	basic_device();
	r.find("ath0")->set_param_text(200, 798, "mld0");
	r.find("ath1")->set_param_text(200, 798, "mld0");
	vap("mld0", "wifi1", {0x02, 0x03, 0x7f, 0, 0, 0x99});
	marlet_request q = request(STATS_LVL_BASIC, STATS_OBJ_VAP, STATS_TYPE_DATA, "mld0", 0x3);
	q.recursive = 1;
	/*
	 * A walk that never ends is seen in a forked child, cut by an alarm; the
	 * child tells its result through a pipe (a checker such as valgrind may
	 * give the child's exit a status of its own).
	 */
	int fds[2];
	ASSERT_EQ(pipe(fds), 0);
	pid_t pid = fork();
	ASSERT_GE(pid, 0);
	if (pid == 0) {
		// SIGALRM's default action kills the child, so an endless walk ends without anything
		// written to the pipe.
		alarm(5);
		int null = open("/dev/null", O_WRONLY);
		dup2(null, 1);
		dup2(null, 2);
		int32_t ret = marlet_request_handle(&q);
		(void)!write(fds[1], &ret, sizeof ret);
		// Leaves without exit handlers or a flush of stdio buffers copied from the parent, which
		// could otherwise print the parent's pending output twice.
		_exit(0);
	}
	// The parent has to drop its own write end, or the read below would never see end of file when
	// the child dies without writing.
	close(fds[1]);
	int32_t child_ret = 1;
	// Gives 4 bytes when the walk ended, and 0 at end of file when the alarm cut it.
	const ssize_t got = read(fds[0], &child_ret, sizeof child_ret);
	close(fds[0]);
	int status = 0;
	ASSERT_EQ(waitpid(pid, &status, 0), pid);
	ASSERT_EQ(got, static_cast<ssize_t>(sizeof child_ret))
		<< "the walk did not end (signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0)
		<< ")";
	EXPECT_EQ(child_ret, 0);
	if (HasFailure())
		return;
	// The child logged its commands in its own copy of memory, so the walk runs again here to be
	// inspected. This is reached only after the child has shown that it ends.
	EXPECT_EQ(handle(q), 0);
	// The first mld0 is the MLD asked through its first link, the last one the VAP of the same
	// name on wifi1.
	EXPECT_EQ(stats_ifnames(), (std::vector<std::string>{"mld0", "ath0", "ath1", "mld0"}));
}

/* Masks of the feature-validity table: level, object, statistics type. */
struct MaskRow {
	uint32_t level, obj, type;
	uint64_t mask;
};
// Three levels, four objects and two types give 24 rows. Object 2 has none, and a mask of 0 means
// that no feature is valid for that combination.
constexpr MaskRow MASKS[] = {
	{0, 0, 0, 0xa003},    {0, 0, 1, 0xa003}, {0, 1, 0, 0x3},     {0, 1, 1, 0x2003},
	{0, 3, 0, 0x3},       {0, 3, 1, 0x2003}, {0, 4, 0, 0x3},     {0, 4, 1, 0},
	{1, 0, 0, 0xe5a173},  {1, 0, 1, 0xa103}, {1, 1, 0, 0x650a3}, {1, 1, 1, 0x2003},
	{1, 3, 0, 0x652a3},   {1, 3, 1, 0x2003}, {1, 4, 0, 0x3},     {1, 4, 1, 0},
	{2, 0, 0, 0x108a003}, {2, 0, 1, 0xa003}, {2, 1, 0, 0x200a3}, {2, 1, 1, 0x2803},
	{2, 3, 0, 0x11a44ab}, {2, 3, 1, 0x2803}, {2, 4, 0, 0x7},     {2, 4, 1, 0},
};

// Bits are tried one at a time so that a valid one cannot hide a wrong neighbour. For the row {0,
// 1, 1, 0x2003}, bits 0, 1 and 13 must give 1 and the other 61 must give 0.
TEST(FeatureValidity, EachBitOfEachMask)
{
	for (const MaskRow &m : MASKS) {
		marlet_request q{};
		q.level = m.level;
		q.obj = m.obj;
		q.stats_type = m.type;
		for (int bit = 0; bit < 64; bit++) {
			q.feat_flags = uint64_t{1} << bit;
			EXPECT_EQ(is_feat_valid_for_obj(&q), (m.mask >> bit) & 1)
				<< "level " << m.level << " obj " << m.obj << " type " << m.type
				<< " bit 0x" << std::hex << q.feat_flags;
		}
		// A type outside the table is refused even with every feature set.
		q.stats_type = 2;
		q.feat_flags = ~uint64_t{0};
		EXPECT_EQ(is_feat_valid_for_obj(&q), 0);
	}
}

TEST(FeatureValidity, LevelAndObjectOutsideTheTable)
{
	marlet_request q{};
	q.feat_flags = ~uint64_t{0};
	q.level = 3;
	Streams s = capture([&] { EXPECT_EQ(is_feat_valid_for_obj(&q), 0); });
	EXPECT_EQ(count_matches(s.err, err_re("is_feat_valid_for_obj", "Invalid Level 3!\n")), 1u);
	q.level = 0;
	// 2 is the gap between VAP (1) and radio (3); 5 lies just past AP (4).
	for (uint32_t obj : {2u, 5u}) {
		q.obj = obj;
		s = capture([&] { EXPECT_EQ(is_feat_valid_for_obj(&q), 0); });
		EXPECT_EQ(
			count_matches(s.err, err_re("is_feat_valid_for_obj",
						    "Invalid obj " + std::to_string(obj) + "!\n")),
			1u);
	}
}

// A skipped object is not an error: the request still returns 0 and the walk goes on to the
// objects below. That is why 0x8000 on ath0 sends nothing alone, but sends both stations when
// recursive.
TEST_F(ConstructTest, ObjectsOutsideTheirGroupsAreSkipped)
{
	walk_device();
	struct {
		const char *label;
		uint32_t level, obj, type;
		const char *ifname;
		uint8_t recursive;
		uint64_t feat;
		std::vector<std::string> sent;
		// Level 3 is reported once for each object visited: ath0 and its two stations make 3.
		size_t level_errors;
	} cases[] = {
		{"basic AP control", 0, STATS_OBJ_AP, 1, "", 0, 0x3, {}, 0},
		{"basic VAP with RATE", 0, STATS_OBJ_VAP, 0, "ath0", 0, 0x8000, {}, 0},
		{"basic VAP with RATE, recursive",
		 0,
		 STATS_OBJ_VAP,
		 0,
		 "ath0",
		 1,
		 0x8000,
		 {"0:ath0:1", "0:ath0:2"},
		 0},
		{"statistics type 2", 0, STATS_OBJ_VAP, 2, "ath0", 1, 0x3, {}, 0},
		/* Reported per object; the walk goes on. */
		{"level 3", 3, STATS_OBJ_VAP, 0, "ath0", 1, 0x3, {}, 3},
	};
	for (auto &c : cases) {
		r.clear_log();
		marlet_request q = request(c.level, c.obj, c.type, c.ifname, c.feat);
		q.recursive = c.recursive;
		Streams s;
		EXPECT_EQ(handle(q, &s), 0) << c.label;
		EXPECT_EQ(sent(), c.sent) << c.label;
		EXPECT_EQ(
			count_matches(s.err, err_re("is_feat_valid_for_obj", "Invalid Level 3!\n")),
			c.level_errors)
			<< c.label;
		if (!c.level_errors) {
			EXPECT_EQ(s.err, "") << c.label;
		}
		EXPECT_EQ(reply.head, nullptr) << c.label;
	}
}

TEST_F(ConstructTest, ExtAloneSwitchesTheDriverParameter)
{
	walk_device();
	marlet_request q =
		request(STATS_LVL_BASIC, STATS_OBJ_RADIO, STATS_TYPE_DATA, "wifi1", 0x40);
	// Recursion has no effect here: a single parameter is set on wifi1 and nothing below it is
	// visited.
	q.recursive = 1;
	EXPECT_EQ(handle(q), 0);
	auto sets = r.log(sim::Match{sim::Kind::setparam, std::nullopt, std::nullopt});
	ASSERT_EQ(sets.size(), 1u);
	EXPECT_EQ(sets[0].ifname, "wifi1");
	EXPECT_EQ(sets[0].cmd, 200);
	EXPECT_EQ(sets[0].param, 4501);
	EXPECT_EQ(sets[0].data, (Bytes{1, 0, 0, 0}));
	EXPECT_TRUE(stats_commands().empty());
	EXPECT_EQ(reply.head, nullptr);

	/* The channel's result is the request's. */
	r.clear_log();
	// The 19 given here comes back from the request as -19.
	r.fail(sim::Match{sim::Kind::setparam, 4501, std::nullopt}, 1, 19);
	EXPECT_EQ(handle(q), -19);

	/* With any other bit it is a statistics request. */
	r.clear_log();
	// Bit 0 makes the radio valid, and 0x40 then travels in the feature mask like any other bit.
	// Rebuilding q also drops the recursive flag, hence one command.
	q = request(STATS_LVL_BASIC, STATS_OBJ_RADIO, STATS_TYPE_DATA, "wifi1", 0x41);
	EXPECT_EQ(handle(q), 0);
	EXPECT_TRUE(r.log(sim::Match{sim::Kind::setparam, std::nullopt, std::nullopt}).empty());
	ASSERT_EQ(stats_commands().size(), 1u);
	EXPECT_EQ(attr_payload(stats_commands()[0].data, FEATURES), u64_bytes(0x41));
}

// Each of these requests is refused before any command is sent: -22 when the object does not fit
// the request, -1 when no object is found. The MLD address refused here for control statistics is
// accepted for data statistics in the walk test.
TEST_F(ConstructTest, RequestLevelChecks)
{
	walk_device();
	struct {
		const char *label;
		uint32_t obj, type;
		const char *ifname;
		uint8_t mld_link;
		const Mac *mac;
		int32_t result;
		std::string error;
	} cases[] = {
		{"control by MLD address", STATS_OBJ_STA, 1, "", 0, &MLD, -22,
		 err_re("send_request_per_object", "MLD MAC! Control Stats needs Link MAC!\n")},
		{"link flag on a radio", STATS_OBJ_RADIO, 0, "wifi0", 1, nullptr, -22,
		 err_re("send_request_per_object", "Link not part of MLD \n")},
		{"link flag on a VAP of no MLD", STATS_OBJ_VAP, 0, "ath2", 1, nullptr, -22,
		 err_re("send_request_per_object", "Link not part of MLD \n")},
		{"unknown station", STATS_OBJ_STA, 0, "", 0, nullptr, -1,
		 err_re("send_request_per_object", "No object found for 0 obj type\n")},
		{"unknown radio", STATS_OBJ_RADIO, 0, "wifi7", 0, nullptr, -1,
		 err_re("send_request_per_object", "No object found for 3 obj type\n")},
	};
	for (auto &c : cases) {
		r.clear_log();
		marlet_request q = request(STATS_LVL_BASIC, c.obj, c.type, c.ifname, 0x3);
		q.mld_link = c.mld_link;
		// A station case without an address gets one that no VAP lists. Its length is passed
		// explicitly because the literal contains zero bytes.
		if (c.mac)
			memcpy(q.sta_mac, c.mac->data(), 6);
		else if (c.obj == STATS_OBJ_STA)
			memcpy(q.sta_mac, "\x02\xcc\0\0\0\1", 6);
		Streams s;
		EXPECT_EQ(handle(q, &s), c.result) << c.label;
		if (c.result) {
			EXPECT_EQ(count_matches(s.err, c.error), 1u) << c.label << ": " << s.err;
			EXPECT_TRUE(stats_commands().empty()) << c.label;
		}
	}
}

/* A statistics reply of one VAP: level, object, identity, type, one RX group. */
Bytes vap_reply(const std::string &ifname)
{
	// Names must stay below 16 characters: the copy does not check the length, and the zero left
	// after the name ends the string that the test reads back.
	Bytes name(16, 0);
	std::copy(ifname.begin(), ifname.end(), name.begin());
	Bytes b;
	// Replies number their attributes differently from commands: 3 is the identity here, but TYPE
	// in a command. The group is nested, a 96-byte attribute 3 inside attribute 7.
	for (const Bytes &a : {nl_attr(1, {0}), nl_attr(2, {1}), nl_attr(3, name), nl_attr(6, {0}),
			       nl_attr(7, nl_attr(3, Bytes(96, 0x11)))})
		b.insert(b.end(), a.begin(), a.end());
	return b;
}

TEST_F(ConstructTest, FailedSendEndsTheWalkAndKeepsEarlierReplies)
{
	walk_device();
	int calls = 0;
	// The first command, for ath0, is answered; the second, for its first station, fails with -5.
	// The second station must then never be asked.
	r.on_vendor(334, [&](const std::string &ifname, const Bytes &) {
		sim::Reply rep;
		if (++calls == 2)
			rep.ret = -5;
		else
			rep.parts = {vap_reply(ifname)};
		return rep;
	});
	marlet_request q = request(STATS_LVL_BASIC, STATS_OBJ_VAP, STATS_TYPE_DATA, "ath0", 0x3);
	q.recursive = 1;
	Streams s;
	EXPECT_EQ(handle(q, &s), -5);
	EXPECT_EQ(count_matches(s.err,
				err_re("send_nl_command", "Couldn't send NL command, ret = -5\n")),
		  1u)
		<< s.err;
	EXPECT_EQ(sent(), (std::vector<std::string>{"1:ath0", "0:ath0:1"}));
	ASSERT_NE(reply.head, nullptr);
	// Head and tail being the same object shows that exactly one reply was kept, the one received
	// before the failure.
	EXPECT_EQ(reply.head, reply.tail);
	EXPECT_EQ(reply.head->obj, STATS_OBJ_VAP);
	EXPECT_STREQ(reinterpret_cast<const char *>(reply.head->obj_id), "ath0");
	EXPECT_EQ(live_contexts(), 0);
}

TEST_F(ConstructTest, RepliesOfEveryCommandReachTheBuffer)
{
	walk_device();
	// Station commands get a VAP reply as well, which is enough here because only the number of
	// objects is checked.
	r.on_vendor(334, [&](const std::string &ifname, const Bytes &) {
		sim::Reply rep;
		rep.parts = {vap_reply(ifname)};
		return rep;
	});
	marlet_request q = request(STATS_LVL_BASIC, STATS_OBJ_VAP, STATS_TYPE_DATA, "ath0", 0x3);
	q.recursive = 1;
	EXPECT_EQ(handle(q), 0);
	size_t n = 0;
	for (stats_obj *o = reply.head; o; o = o->next)
		n++;
	// One object each for ath0 and its two stations; a command whose reply replaced the earlier
	// ones would leave fewer.
	EXPECT_EQ(n, 3u);
}

} /* namespace */
