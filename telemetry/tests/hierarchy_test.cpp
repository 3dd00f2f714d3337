/* Object hierarchy: discovery, placement, limits, MLD affiliation and the head search. */
#include <functional>

#include "hierarchy_fixture.hpp"

using namespace mtest;
using namespace marlet;

namespace {

// Fills the simulated router with interfaces, SoC lists and station lists, builds the object tree
// from them and compares its text form with the expected one. Other tests run find_head_object()
// on a built tree to see which object a request starts from and which MLD marks are set. The
// limits share one parameterized test whose cases bring their own setup and check. The router has
// to be filled before the build; a test that changes it afterwards builds again.
TEST_F(HierarchyTest, RunningRadiosAndUpVapsOnly)
{
	r.add_radio("wifi2", {0x00, 0x03, 0x7f, 0, 0, 0x30}, /*running=*/false);
	basic_device();
	/* The SoC lists a radio that does not run first; the AP takes the first running one. */
	r.add_soc("soc0", {"wifi3", "wifi2", "wifi1", "wifi0"});
	// Its MAC agrees with wifi0 in bytes two to six, so only being down keeps ath2 out; ath3 is up
	// and is left out because its radio wifi2 does not run.
	vap("ath2", "wifi0", {0x02, 0x03, 0x7f, 0, 0, 0x10}, /*up=*/false);
	vap("ath3", "wifi2", {0x02, 0x03, 0x7f, 0, 0, 0x30});
	sim::Iface &fifo = r.add_radio("wifi3", {0x00, 0x03, 0x7f, 0, 0, 0x40});
	fifo.dtype = DT_FIFO; /* entries of type 0 and 1 are not interfaces */
	ASSERT_NE(build_all(), nullptr);
	EXPECT_EQ(dump(list), "ap:wifi1{radio:wifi1{vap:ath1},radio:wifi0{vap:ath0}}");
}

TEST_F(HierarchyTest, VapPlacedByMacBytesTwoToSixBeforeItsParentFile)
{
	basic_device();
	/* MAC of wifi0 but for the first byte: wifi0's child, whatever "parent" says. */
	vap("athx", "wifi1", {0x06, 0x03, 0x7f, 0x00, 0x00, 0x10});
	/* Last byte differs from every radio: placed by its parent file. */
	vap("athy", "wifi1", {0x02, 0x03, 0x7f, 0x00, 0x00, 0x11});
	ASSERT_NE(build_all(), nullptr);
	EXPECT_EQ(dump(list),
		  "ap:wifi0{radio:wifi0{vap:ath0,vap:athx},radio:wifi1{vap:ath1,vap:athy}}");
}

TEST_F(HierarchyTest, ParentFileComparedOverFiveCharacters)
{
	r.add_radio("wifi1", RADIO0);
	r.add_soc("soc0", {"wifi1"});
	// Bytes two to six match no radio here, so the parent file decides: "wifi10" and "wifi1" agree
	// in their first five characters, and ath0 lands on wifi1.
	vap("ath0", "wifi10", {0x02, 0x55, 0, 0, 0, 0});
	ASSERT_NE(build_all(), nullptr);
	EXPECT_EQ(dump(list), "ap:wifi1{radio:wifi1{vap:ath0}}");
}

// One limit: setup fills the router past it, warning is the expected text as a regular expression,
// warnings is how often it must appear, and check looks at what was kept.
struct LimitCase {
	const char *label;
	std::function<void(sim::Router &)> setup;
	const char *warning;
	size_t warnings;
	std::function<void(const hier_object *)> check;
};

class HierarchyLimitTest : public HierarchyTest,
			   public testing::WithParamInterface<const LimitCase *> {};

TEST_P(HierarchyLimitTest, ExtraNamesWarnedAndIgnored)
{
	const LimitCase &c = *GetParam();
	c.setup(r);
	Streams s = capture([&] { build_all(); });
	EXPECT_EQ(count_matches(s.out, warn_re("fetch_all_interfaces", c.warning)), c.warnings)
		<< s.out;
	c.check(list);
}

const LimitCase SOC_LIMIT{
	"Soc",
	[](sim::Router &r) {
		for (int i = 0; i < 5; i++) {
			std::string radio = "wifi" + std::to_string(i);
			r.add_radio(radio, {0x00, 0x03, 0x7f, 0, 0, static_cast<uint8_t>(i)});
			r.add_soc("soc" + std::to_string(i), {radio});
		}
		r.add_soc("soc5", {"wifi0"}); /* would be a sixth access point */
	},
	"SOC Interfaces exceeded limit\n", 1,
	[](const hier_object *l) { EXPECT_EQ(count_siblings(l), 5u); }};

const LimitCase RADIO_LIMIT{
	"Radio",
	[](sim::Router &r) {
		// Seven radios against a limit of five: wifi5 and wifi6 are each warned about and dropped.
		// Of the three names the SoC lists only wifi4 is then known, so the tree has one radio.
		for (int i = 0; i < 7; i++)
			r.add_radio("wifi" + std::to_string(i),
				    {0x00, 0x03, 0x7f, 0, 0, static_cast<uint8_t>(i)});
		r.add_soc("soc0", {"wifi5", "wifi6", "wifi4"});
	},
	"Radio Interfaces exceeded limit\n", 2,
	[](const hier_object *l) { EXPECT_EQ(dump(l), "ap:wifi4{radio:wifi4}"); }};

const LimitCase VAP_LIMIT{"Vap",
			  [](sim::Router &r) {
				  r.add_radio("wifi0", RADIO0);
				  r.add_soc("soc0", {"wifi0"});
				  // ath0 to ath84 fill the 85 places; ath85 and ath86 give the two warnings. The
				  // MAC matches no radio, so the parent file places the VAPs on wifi0.
				  for (int i = 0; i < 87; i++)
					  r.add_vap("ath" + std::to_string(i), "wifi0",
						    {0x02, 0x55, 0, 0, 0, 0})
						  .set_param(200, 616, 0);
			  },
			  "Vap Interfaces exceeded limit\n", 2,
			  [](const hier_object *l) {
				  ASSERT_NE(l, nullptr);
				  const hier_object *radio = l->first_child;
				  ASSERT_NE(radio, nullptr);
				  EXPECT_EQ(count_siblings(radio->first_child), 85u);
				  const hier_object *v = radio->first_child;
				  while (v->next_sibling)
					  v = v->next_sibling;
				  EXPECT_STREQ(v->name, "ath84");
			  }};

INSTANTIATE_TEST_SUITE_P(Limits, HierarchyLimitTest,
			 testing::Values(&SOC_LIMIT, &RADIO_LIMIT, &VAP_LIMIT),
			 [](const testing::TestParamInfo<const LimitCase *> &i) {
				 // The label becomes part of the test name, so it must be unique and hold only
				 // letters, digits or underscores.
				 return std::string(i.param->label);
			 });

TEST_F(HierarchyTest, SocSelectionByName)
{
	r.add_radio("wifi0", RADIO0);
	r.add_radio("wifi1", RADIO1);
	r.add_soc("soc0", {"wifi0"});
	r.add_soc("soc1", {"wifi1"});
	struct {
		uint32_t obj;
		const char *ifname;
		const char *tree;
	} cases[] = {
		{STATS_OBJ_AP, "", "ap:wifi0{radio:wifi0},ap:wifi1{radio:wifi1}"},
		{STATS_OBJ_AP, "soc1", "ap:wifi1{radio:wifi1}"},
		{STATS_OBJ_AP, "soc7", ""},
		/* Only access-point requests choose a SoC. */
		{STATS_OBJ_RADIO, "wifi1", "ap:wifi0{radio:wifi0},ap:wifi1{radio:wifi1}"},
	};
	// build() frees the tree of the case before. For soc7 nothing matches, and the null list dumps
	// as an empty string.
	for (auto &c : cases) {
		build(request(0, c.obj, 0, c.ifname, 0x3));
		EXPECT_EQ(dump(list), c.tree) << c.ifname;
	}
}

TEST_F(HierarchyTest, SocSkippedWhenItsDirectoryIsMissingOrHasALongName)
{
	basic_device();
	r.add("soc1"); /* no device/net */
	sim::Iface &soc2 = r.add_soc("soc2", {"wifi1"});
	// The 16-character name comes first in soc2's list. It drops the whole SoC, so the valid wifi1
	// behind it does not make a second access point.
	soc2.device_net->insert(soc2.device_net->begin(), sim::DirEntry{"abcdefghijklmnop"});
	Streams s = capture([&] { build_all(); });
	EXPECT_EQ(dump(list), "ap:wifi0{radio:wifi0{vap:ath0},radio:wifi1{vap:ath1}}");
	EXPECT_EQ(count_matches(s.err, "/sys/class/net/soc1/device/net: "), 1u) << s.err;
	EXPECT_EQ(count_matches(s.err, err_re("get_active_radio_intf_for_soc",
					      "Unable to fetch interface name\n")),
		  1u)
		<< s.err;
}

TEST_F(HierarchyTest, RadioNamesMatchOverFiveCharacters)
{
	/* The SoC's wifi10 is taken for wifi1, the first radio agreeing in 5 characters. */
	r.add_radio("wifi1", RADIO0, /*running=*/false);
	// wifi10 runs, but it is looked up as wifi1, which does not; with no running radio the SoC
	// gives no access point and the build returns null.
	r.add_radio("wifi10", RADIO1);
	r.add_soc("soc0", {"wifi10"});
	EXPECT_EQ(build_all(), nullptr);

	r.find("wifi1")->flags = 0x41;
	r.find("soc0")->device_net = std::vector<sim::DirEntry>{{"wifi1"}, {"wifi10"}};
	ASSERT_NE(build_all(), nullptr);
	EXPECT_EQ(dump(list), "ap:wifi1{radio:wifi1,radio:wifi10}");
	// The search compares five characters too, so asking for wifi10 stops at wifi1, the earlier
	// sibling.
	marlet_request q = request(0, STATS_OBJ_RADIO, 0, "wifi10", 0x3);
	uint8_t mld_flag = 0;
	hier_object *head = find_head_object(&q, list, &mld_flag);
	ASSERT_NE(head, nullptr);
	EXPECT_STREQ(head->name, "wifi1");
}

TEST_F(HierarchyTest, MldAffiliationNeedsTheMldInterfaceUp)
{
	basic_device();
	r.find("ath0")->set_param_text(200, 798, "mld0");
	r.find("ath1")->set_param_text(200, 798, "mld1");
	// 0x1 alone is enough for the MLD to count as up; mld1 has no flags, so ath1 keeps has_mld at
	// 0 although its parameter names an MLD.
	r.add("mld0").flags = 0x1;
	r.add("mld1").flags = 0;
	ASSERT_NE(build_all(), nullptr);
	const hier_object *ath0 = list->first_child->first_child;
	const hier_object *ath1 = list->first_child->next_sibling->first_child;
	EXPECT_EQ(ath0->has_mld, 1);
	EXPECT_STREQ(ath0->mld_name, "mld0");
	EXPECT_EQ(ath1->has_mld, 0);
	auto asks = r.log(sim::Match{sim::Kind::getparam, 798, std::string("ath0")});
	ASSERT_EQ(asks.size(), 1u);
	EXPECT_EQ(asks[0].cmd, 200);
}

/* An MLD name that fills the whole parameter buffer is read to 15 characters, no further. */
TEST_F(HierarchyTest, MldNameFillingTheBufferIsCut)
{
	basic_device();
	// 19 characters are set. The interface exists only under the first 15, so has_mld can be 1
	// only if the cut name is the one looked up.
	r.find("ath0")->set_param_text(200, 798, "mld0123456789abcdef");
	r.add("mld0123456789ab").flags = 0x1;
	ASSERT_NE(build_all(), nullptr);
	const hier_object *ath0 = list->first_child->first_child;
	EXPECT_EQ(ath0->has_mld, 1);
	EXPECT_STREQ(ath0->mld_name, "mld0123456789ab");
}

TEST_F(HierarchyTest, MldNameSearchReturnsEachLinkOnce)
{
	basic_device();
	vap("ath2", "wifi0", {0x02, 0x03, 0x7f, 0, 0, 0x10});
	for (const char *v : {"ath0", "ath1"})
		r.find(v)->set_param_text(200, 798, "mld0");
	r.add("mld0").flags = 0x41;
	ASSERT_NE(build_all(), nullptr);
	marlet_request q = request(0, STATS_OBJ_VAP, 0, "mld0", 0x3);
	std::vector<std::string> found;
	uint8_t mld_flag = 0;
	// The same request is repeated on the same tree. Each hit comes back marked as claimed, the
	// next call goes on to another link, and null ends the loop after ath0 and ath1. ath2 names no
	// MLD and is passed over.
	while (hier_object *h = find_head_object(&q, list, &mld_flag)) {
		found.push_back(h->name);
		EXPECT_EQ(h->mld_claimed, 1);
	}
	EXPECT_EQ(found, (std::vector<std::string>{"ath0", "ath1"}));
	EXPECT_EQ(mld_flag, 1);

	/* A VAP asked by its own name is returned without marks. */
	marlet_request own = request(0, STATS_OBJ_VAP, 0, "ath2", 0x3);
	uint8_t own_flag = 0;
	hier_object *h = find_head_object(&own, list, &own_flag);
	ASSERT_NE(h, nullptr);
	EXPECT_STREQ(h->name, "ath2");
	EXPECT_EQ(own_flag, 0);
	EXPECT_EQ(h->mld_claimed, 0);
}

TEST_F(HierarchyTest, StationsFoundByLinkOrMldAddress)
{
	basic_device();
	const Mac link1 = {0x02, 0xaa, 0, 0, 0, 1}, link2 = {0x02, 0xaa, 0, 0, 0, 2},
		  link3 = {0x02, 0xaa, 0, 0, 0, 3}, mld = {0x02, 0xbb, 0, 0, 0, 9};
	/*
	 * An MLD station whose MLD address is its second link's address, seen
	 * first on ath0; a link address still finds its own link.
	 */
	r.find("ath0")->set_param(200, 616, 6);
	r.find("ath0")->stations = {sta_entry(link1, link2)};
	r.find("ath1")->set_param(200, 616, 6);
	r.find("ath1")->stations = {sta_entry(link2, link2), sta_entry(link3, mld)};
	ASSERT_NE(build_all(), nullptr);
	struct {
		Mac mac;
		const char *vap;
		uint8_t mld_matched;
	} cases[] = {{link2, "ath1", 0}, {link1, "ath0", 0}, {mld, "ath1", 1}};
	// link2 is the MLD address of the station on ath0 and the link address of one on ath1. The
	// answer is ath1 with mld_matched 0, so a link match wins over an MLD match met earlier in the
	// tree. The address in mld is no station's link address; it is found through the entry of
	// link3, with mld_matched 1.
	for (auto &c : cases) {
		marlet_request q = request(0, STATS_OBJ_STA, 0, "", 0x3);
		memcpy(q.sta_mac, c.mac.data(), 6);
		uint8_t mld_flag = 0;
		hier_object *h = find_head_object(&q, list, &mld_flag);
		ASSERT_NE(h, nullptr);
		EXPECT_EQ(h->type, STATS_OBJ_STA);
		EXPECT_STREQ(h->parent->name, c.vap) << mac_text(c.mac.data());
		EXPECT_EQ(h->mld_matched, c.mld_matched);
	}
	marlet_request q = request(0, STATS_OBJ_STA, 0, "", 0x3);
	memcpy(q.sta_mac, "\x02\xcc\0\0\0\1", 6);
	uint8_t mld_flag = 0;
	EXPECT_EQ(find_head_object(&q, list, &mld_flag), nullptr);
}

TEST_F(HierarchyTest, HeadOfAccessPointAndUnknownTypes)
{
	r.add_radio("wifi0", RADIO0);
	r.add_radio("wifi1", RADIO1);
	r.add_soc("soc0", {"wifi0"});
	r.add_soc("soc1", {"wifi1"});
	ASSERT_NE(build_all(), nullptr);
	uint8_t mld_flag = 0;
	marlet_request ap = request(0, STATS_OBJ_AP, 0, "", 0x3);
	EXPECT_EQ(find_head_object(&ap, list, &mld_flag), list);
	marlet_request bad = request(0, 7, 0, "", 0x3);
	// Type 7 is reported, yet the search still returns the start of the list and not null.
	Streams s = capture([&] { EXPECT_EQ(find_head_object(&bad, list, &mld_flag), list); });
	EXPECT_EQ(count_matches(s.err, err_re("find_head_object", "Invalid Object Type 7!\n")), 1u);
}

TEST_F(HierarchyTest, FailedBuilds)
{
	struct {
		const char *label;
		std::function<void(sim::Router &)> fault;
		std::vector<std::string> errors;
	} cases[] = {
		{"sysfs cannot be opened",
		 [](sim::Router &r) { r.fail_path("/sys/class/net/"); },
		 {"/sys/class/net/: ",
		  err_re("build_object_list", "Unable to fetch Interfaces!\n")}},
		{"16-character name",
		 [](sim::Router &r) { r.add("abcdefghijklmnop"); },
		 {err_re("fetch_all_interfaces", "Unable to fetch interface name\n"),
		  err_re("build_object_list", "Unable to fetch Interfaces!\n")}},
		{"station state unreadable",
		 [](sim::Router &r) {
			 // Only ath1 fails, but what could be built for wifi0 is given up too: the result is
			 // null, not half a tree.
			 r.fail(sim::Match{sim::Kind::getparam, 616, std::string("ath1")});
		 },
		 {err_re("build_child_sta_list", "Couldn't send NL command; -5\n"),
		  err_re("build_object_list", "Failed to build Object List! Clean existing\n")}},
	};
	for (auto &c : cases) {
		// Each case starts from a full device and adds one fault, so the null result comes from
		// that fault alone.
		r.reset();
		basic_device();
		c.fault(r);
		Streams s = capture([&] { EXPECT_EQ(build_all(), nullptr) << c.label; });
		for (auto &e : c.errors)
			EXPECT_EQ(count_matches(s.err, e), 1u) << c.label << ": " << s.err;
	}
	/* A 15-character name is fine. */
	r.reset();
	basic_device();
	r.add("abcdefghijklmno");
	EXPECT_NE(build_all(), nullptr);
}

} /* namespace */
