/* Station listing: the VAP's station list read into station objects, in the driver's order. */
#include "hierarchy_fixture.hpp"

using namespace mtest;
using namespace marlet;

namespace {

// Gives stations to two VAPs that share an address and compares the whole tree as one string, so
// order and parentage are checked together.
TEST_F(HierarchyTest, StationsInDriverOrderWithTheirAddresses)
{
	basic_device();
	const Mac a = {0x02, 0xaa, 0, 0, 0, 1}, b = {0x02, 0xaa, 0, 0, 0, 2},
		  mld = {0x02, 0xbb, 0, 0, 0, 9};
	vap_with_stations("ath2", "wifi0", {0x02, 0x03, 0x7f, 0, 0, 0x10},
			  {sta_entry(a), sta_entry(b, mld, 600)});
	// The station on ath3 must stay out of the dump: the last argument here is 5, and only ath2 is
	// asked for its list.
	vap("ath3", "wifi0", {0x02, 0x03, 0x7f, 0, 0, 0x10}, true, 5).stations = {sta_entry(a)};
	ASSERT_NE(build_all(), nullptr);
	EXPECT_EQ(dump(list), "ap:wifi0{radio:wifi0{vap:ath0,vap:ath2{sta:ath2/02:aa:00:00:00:01,"
			      "sta:ath2/02:aa:00:00:00:02},vap:ath3},radio:wifi1{vap:ath1}}");
	// From the access point to wifi0, past ath0 to ath2, then down to its first station.
	const hier_object *s1 = list->first_child->first_child->next_sibling->first_child;
	const hier_object *s2 = s1->next_sibling;
	EXPECT_EQ(s1->is_mld_peer, 0);
	EXPECT_EQ(s2->is_mld_peer, 1);
	EXPECT_EQ(mac_text(s2->mld_mac), "02:bb:00:00:00:09");

	/* Station lists are asked only where parameter 616 is 6, with generic command 214. */
	auto lists = r.log(sim::Match{sim::Kind::generic, 214, std::nullopt});
	ASSERT_EQ(lists.size(), 1u);
	EXPECT_EQ(lists[0].ifname, "ath2");
	EXPECT_EQ(lists[0].vendor_cmd, 74);
}

TEST_F(HierarchyTest, StationListReplyBounds)
{
	const Mac a = {0x02, 0xaa, 0, 0, 0, 1}, b = {0x02, 0xaa, 0, 0, 0, 2};
	Bytes zero_len = sta_entry(a);
	zero_len[0] = zero_len[1] = 0;
	Bytes too_long = sta_entry(a);
	// The length is little-endian: 0xf4 + 0x01 * 256 = 500.
	too_long[0] = 0xf4; /* 500 declared, 440 present */
	too_long[1] = 0x01;
	// A bad entry must end the walk but keep the stations before it: b is not reached after the
	// zero length, while 100 stray bytes still leave a. 439 is one byte less than the 440 of a
	// default entry.
	struct {
		const char *label;
		std::vector<Bytes> entries;
		size_t stations;
	} cases[] = {
		{"one", {sta_entry(a)}, 1},
		{"short", {sta_entry(a, std::nullopt, 439)}, 0},
		{"zero length", {zero_len, sta_entry(b)}, 0},
		{"longer than the reply", {too_long}, 0},
		{"short tail", {sta_entry(a), Bytes(100, 0)}, 1},
		{"two", {sta_entry(a), sta_entry(b)}, 2},
	};
	for (auto &c : cases) {
		r.reset();
		r.add_radio("wifi0", RADIO0);
		r.add_soc("soc0", {"wifi0"});
		vap_with_stations("ath0", "wifi0", RADIO0, c.entries);
		ASSERT_NE(build_all(), nullptr) << c.label;
		const hier_object *v = list->first_child->first_child;
		EXPECT_EQ(count_siblings(v->first_child), c.stations) << c.label;
	}
}

TEST_F(HierarchyTest, StationListInPartsOffersTheWholeBufferAgain)
{
	r.add_radio("wifi0", RADIO0);
	r.add_soc("soc0", {"wifi0"});
	const Mac a = {0x02, 0xaa, 0, 0, 0, 1}, b = {0x02, 0xaa, 0, 0, 0, 2};
	/* Two parts: 1000 bytes, then 3400, which only fits into a fresh 3500. */
	vap_with_stations("ath0", "wifi0", RADIO0,
			  {sta_entry(a, std::nullopt, 1000), sta_entry(b, std::nullopt, 3400)});
	// If the second part got only the 2500 bytes left by the first, 3400 would not fit and b would
	// be missing from the dump.
	ASSERT_NE(build_all(), nullptr);
	EXPECT_EQ(dump(list), "ap:wifi0{radio:wifi0{vap:ath0{sta:ath0/02:aa:00:00:00:01,"
			      "sta:ath0/02:aa:00:00:00:02}}}");
}

} /* namespace */
