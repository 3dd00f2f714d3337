/*
 * Discovery: radios, VAPs and stations from /sys/class/net/, the two socket
 * ioctls and both station-list paths.
 */
#include <dirent.h>
#include <errno.h>

#include "fixture.hpp"
#include "norvis_internal.h"

using namespace nvt;

namespace {

TEST(RadioName, Rule)
{
	struct Case {
		const char *name;
		bool radio;
	} cases[] = {
		{"wifi0", true},   {"wifi12", true},     {"wifi", false}, {"wifi0a", false},
		{"wifi-1", false}, {"wifi0.sta", false}, {"ath0", false}, {"xwifi0", false},
	};
	for (const Case &c : cases)
		EXPECT_EQ(norvis::is_radio_ifname(c.name), c.radio) << c.name;
}

TEST(IfnameVector, AddGrowDestroy)
{
	norvis::ifname_vector v = {};
	ASSERT_EQ(norvis::ifname_vector_init(&v, 2), 0);
	EXPECT_EQ(v.capacity, 2u);
	EXPECT_EQ(norvis::sys_ifnames_add(&v, "a"), 0);
	EXPECT_EQ(norvis::sys_ifnames_add(&v, "b"), 0);
	EXPECT_EQ(norvis::sys_ifnames_add(&v, "c"), -12);
	ASSERT_EQ(norvis::ifname_vector_grow(&v), 0);
	EXPECT_EQ(v.capacity, 12u);
	testing::internal::CaptureStderr();
	EXPECT_EQ(norvis::sys_ifnames_add(&v, "sixteen-chars-xx"), -1);
	EXPECT_EQ(testing::internal::GetCapturedStderr(),
		  "norvis: Error - sys_ifnames_add(): 576 Error creating ifname \n");
	EXPECT_EQ(v.count, 2u);
	EXPECT_EQ(norvis::sys_ifnames_add(&v, "fifteen-chars-x"), 0);
	EXPECT_STREQ(v.items[2], "fifteen-chars-x");
	norvis::ifname_vector_destroy(&v);
	EXPECT_EQ(v.items, nullptr);
	EXPECT_EQ(v.capacity, 0u);
	norvis::ifname_vector_destroy(&v); /* no array: nothing to do */
}

/* The entry walk: whole entries of at least 440 bytes, stepping by each entry's length. */
TEST(StationListWalk, Entries)
{
	auto concat = [](std::vector<Rec> es) {
		sim::Bytes b;
		for (const Rec &e : es)
			b.insert(b.end(), e.b.begin(), e.b.end());
		return b;
	};
	struct Case {
		const char *what;
		sim::Bytes buf;
		std::vector<uint8_t> ids; /* last MAC byte of each node made */
	} cases[] = {
		{"three entries and a 200-byte tail",
		 concat({sta_entry(sta_mac(1)), sta_entry(sta_mac(2)), sta_entry(sta_mac(3)),
			 sta_entry(sta_mac(4), 200)}),
		 {1, 2, 3}},
		{"entry length 0 stops", concat({sta_entry(sta_mac(1)), Rec(440)}), {1}},
		{"entry longer than what remains stops",
		 concat({sta_entry(sta_mac(1)), Rec(440).u16(0, 441)}),
		 {1}},
		{"a longer entry is stepped over whole",
		 concat({sta_entry(sta_mac(1), 600), sta_entry(sta_mac(2))}),
		 {1, 2}},
		{"a short length steps inside the entry",
		 [] {
			 Rec e(880);
			 e.u16(0, 100);
			 e.put(45, sta_mac(1));
			 e.u16(100, 440);
			 e.put(145, sta_mac(2));
			 return e.b;
		 }(),
		 {1, 2}},
		{"less than 440 bytes", sta_entry(sta_mac(1), 439), {}},
		{"empty", {}, {}},
	};
	for (const Case &c : cases) {
		vaplevel_stats vap = {};
		int n = norvis::station_list_walk(&vap, c.buf.data(), c.buf.size());
		std::vector<uint8_t> ids;
		for (stats_hdr *h : children(&vap.hdr)) {
			auto *node = as<nodelevel_stats>(h);
			EXPECT_EQ(h->type, (uint32_t)STATS_LEVEL_NODE);
			EXPECT_EQ(h->parent, &vap.hdr);
			ids.push_back(node->macaddr[5]);
		}
		EXPECT_EQ(n, static_cast<int>(ids.size())) << c.what;
		EXPECT_EQ(ids, c.ids) << c.what;
		/* The node keeps the entry's first 440 bytes. */
		if (!ids.empty()) {
			EXPECT_EQ(memcmp(as<nodelevel_stats>(vap.hdr.child)->sta_info, c.buf.data(),
					 440),
				  0);
		}
		free_children(&vap.hdr);
	}
}

class Discovery : public Device, public testing::WithParamInterface<Mode> {
protected:
	Mode mode() const { return GetParam(); }
	sim::Iface &radio(const std::string &n, sim::Mac m) { return Device::radio(n, m, mode()); }
	std::vector<std::string> names(stats_hdr *h)
	{
		std::vector<std::string> v;
		for (stats_hdr *c : children(h))
			v.push_back(c->type == STATS_LEVEL_RADIO ? as<radiolevel_stats>(c)->ifname
								 : as<vaplevel_stats>(c)->ifname);
		return v;
	}
};

TEST_P(Discovery, CfgModeFollowsPhy80211)
{
	radio("wifi0", {0x00, 0x03, 0x7f, 0, 0, 1});
	EXPECT_EQ(norvis_is_cfg80211_mode_enabled(), mode() == Mode::vendor ? 1 : 0);
	/* Only wifi0 to wifi2 are looked at. */
	sim::Iface &w3 = r().add_radio("wifi3", {0x00, 0x03, 0x7f, 0, 0, 3});
	w3.phy80211 = true;
	EXPECT_EQ(norvis_is_cfg80211_mode_enabled(), mode() == Mode::vendor ? 1 : 0);
	sim::Iface &w2 = r().add_radio("wifi2", {0x00, 0x03, 0x7f, 0, 0, 2});
	w2.phy80211 = true;
	EXPECT_EQ(norvis_is_cfg80211_mode_enabled(), 1);
}

TEST_P(Discovery, EntriesNamesAndLinks)
{
	radio("wifi0", {0x00, 0x03, 0x7f, 0, 0, 1});
	radio("wifi1", {0x00, 0x03, 0x7f, 0, 0, 2});
	radio("wifi12", {0x00, 0x03, 0x7f, 0, 0, 3});
	/* Not radios: skipped, or VAPs when they have a parent file. */
	r().add("wifi").dtype = DT_LNK;
	r().add(".hidden").parent = "wifi0\n";
	sim::Iface &odd = r().add("wifi0a");
	odd.parent = "wifi1\n";
	odd.flags = 0x1;
	odd.mac = {0x10, 0x20, 0x30, 0x40, 0x50, 0x60};
	/* A VAP entry of type 0 and one of type 1 (FIFO) are skipped. */
	sim::Iface &t0 = vap("ath8", "wifi0", {0x02, 0x03, 0x7f, 0, 0, 1});
	t0.dtype = DT_UNKNOWN;
	sim::Iface &t1 = vap("ath9", "wifi0", {0x02, 0x03, 0x7f, 0, 0, 1});
	t1.dtype = DT_FIFO;
	/* MAC match on bytes 2-6 (the parent file would say otherwise). */
	sim::Iface &m = vap("ath0", "wifi1", {0x7e, 0x03, 0x7f, 0, 0, 1});
	(void)m;
	/* Parent match on 5 characters: "wifi10" goes to wifi1, listed before wifi12. */
	vap("ath1", "wifi10", {0x02, 0xaa, 0xbb, 0xcc, 0xdd, 0xee});
	/* Down VAPs are skipped; a running-only one is kept. */
	vap("ath2", "wifi0", {0x02, 0x03, 0x7f, 0, 0, 1}).flags = 0;
	vap("ath3", "wifi0", {0x02, 0x03, 0x7f, 0, 0, 1}).flags = 0x40;
	/*
	 * A directory entry (type 4) and a regular file (type 8) are fine.  Their parent
	 * file "wifi12" matches wifi1 on 5 characters before wifi12's MAC is tried.
	 */
	vap("ath4", "wifi12", {0x02, 0x03, 0x7f, 0, 0, 3}).dtype = DT_DIR;
	vap("ath5", "wifi12", {0x02, 0x03, 0x7f, 0, 0, 3}).dtype = DT_REG;

	stats_hdr *ap = request(STATS_LEVEL_AP);
	ASSERT_NE(ap, nullptr);
	std::vector<stats_hdr *> radios = children(ap);
	ASSERT_EQ(names(ap), (std::vector<std::string>{"wifi0", "wifi1", "wifi12"}));
	EXPECT_EQ(names(radios[0]), (std::vector<std::string>{"ath0", "ath3"}));
	EXPECT_EQ(names(radios[1]), (std::vector<std::string>{"wifi0a", "ath1", "ath4", "ath5"}));
	EXPECT_EQ(names(radios[2]), (std::vector<std::string>{}));
	auto *w0 = as<radiolevel_stats>(radios[0]);
	EXPECT_EQ(memcmp(w0->macaddr, "\x00\x03\x7f\x00\x00\x01", 6), 0);
	auto *ath0 = as<vaplevel_stats>(radios[0]->child);
	EXPECT_EQ(memcmp(ath0->macaddr, "\x7e\x03\x7f\x00\x00\x01", 6), 0);
	EXPECT_EQ(ath0->hdr.type, (uint32_t)STATS_LEVEL_VAP);
	EXPECT_EQ(ath0->hdr.parent, radios[0]);
}

TEST_P(Discovery, TotalFailures)
{
	struct Case {
		const char *what;
		std::function<void(Device &)> setup;
		std::string err;
	} cases[] = {
		{"orphaned VAP (its radio is not running)",
		 [](Device &) {
			 sim::Router::get().add_radio("wifi0", {0x00, 0x03, 0x7f, 0, 0, 1}, false);
			 sim::Iface &v = sim::Router::get().add_vap("ath0", "wifi0",
								    {0x02, 0x03, 0x7f, 0, 0, 1});
			 default_vap_params(v);
		 },
		 "norvis: Error - Serious: Found orphaned VAP\n"},
		{"name of 16 characters",
		 [](Device &) { sim::Router::get().add("sixteen-chars-xx"); },
		 "norvis: Error - stats_hierachy_init(): 878 Error creating ifname \n"},
		{"no /sys/class/net/",
		 [](Device &) { sim::Router::get().fail_path("/sys/class/net/", 1); },
		 std::string("/sys/class/net/: ") + strerror(ENOENT) + "\n"},
		{"SIOCGIFFLAGS fails",
		 [](Device &) {
			 sim::Router::get().add_radio("wifi0", {0x00, 0x03, 0x7f, 0, 0, 1});
			 sim::Router::get().fail({sim::Kind::ioctl, 0x8913, "wifi0"}, 1, 19);
		 },
		 std::string("SIOCGIFFLAGS: ") + strerror(ENODEV) + "\n"},
		{"SIOCGIFHWADDR fails for a VAP",
		 [](Device &) {
			 sim::Router::get().add_radio("wifi0", {0x00, 0x03, 0x7f, 0, 0, 1});
			 sim::Router::get().add_vap("ath0", "wifi0", {0x02, 0x03, 0x7f, 0, 0, 1});
			 sim::Router::get().fail({sim::Kind::ioctl, 0x8927, "ath0"}, 1, 19);
		 },
		 std::string("SIOCGIFHWADDR: ") + strerror(ENODEV) + "\n"},
	};
	for (const Case &c : cases) {
		r().reset();
		c.setup(*this);
		if (mode() == Mode::ioctl)
			if (sim::Iface *w = r().find("wifi0"))
				w->phy80211 = false;
		Captured cap;
		EXPECT_EQ(request(STATS_LEVEL_AP, "", nullptr, &cap), nullptr) << c.what;
		EXPECT_NE(cap.err.find(c.err), std::string::npos) << c.what << ": " << cap.err;
	}
}

TEST_P(Discovery, StationsInDriverOrder)
{
	radio("wifi0", {0x00, 0x03, 0x7f, 0, 0, 1});
	sim::Iface &v = vap("ath0", "wifi0", {0x02, 0x03, 0x7f, 0, 0, 1});
	for (uint8_t id = 1; id <= 9; id++)
		station(v, sta_mac(id), sta_entry(sta_mac(id)), sta_stats());
	/*
	 * Vendor mode: 9 entries come in reply parts of at most 3072 bytes (6 entries), here in 3.
	 */
	r().split_next({sim::Kind::generic, 214}, 3);
	stats_hdr *ap = request(STATS_LEVEL_AP);
	ASSERT_NE(ap, nullptr);
	std::vector<uint8_t> ids;
	for (stats_hdr *n : children(ap->child->child))
		ids.push_back(as<nodelevel_stats>(n)->macaddr[5]);
	EXPECT_EQ(ids, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

INSTANTIATE_TEST_SUITE_P(Modes, Discovery, testing::Values(Mode::vendor, Mode::ioctl), mode_name);

class VendorStations : public Device {};

/* Parameter 616 picks the station-list command: 6 -> 214, 1 -> 458, else none. */
TEST_F(VendorStations, CommandByParameter616)
{
	struct Case {
		uint32_t value;
		int cmd;
	} cases[] = {{6, 214}, {1, 458}, {0, 0}, {2, 0}};
	for (const Case &c : cases) {
		r().reset();
		radio("wifi0", {0x00, 0x03, 0x7f, 0, 0, 1});
		sim::Iface &v = vap("ath0", "wifi0", {0x02, 0x03, 0x7f, 0, 0, 1});
		v.set_param(200, 616, c.value);
		station(v, sta_mac(1), sta_entry(sta_mac(1)), sta_stats());
		stats_hdr *ap = request(STATS_LEVEL_AP);
		ASSERT_NE(ap, nullptr);
		EXPECT_EQ(children(ap->child->child).size(), c.cmd ? 1u : 0u) << c.value;
		for (int cmd : {214, 458}) {
			auto sent = r().log({sim::Kind::generic, cmd});
			ASSERT_EQ(sent.size(), cmd == c.cmd ? 1u : 0u) << c.value << " " << cmd;
			if (!sent.empty()) {
				EXPECT_EQ(sent[0].vendor_cmd, 74);
				EXPECT_EQ(sent[0].ifname, "ath0");
			}
		}
	}
}

/* A reply part handed to the callback: the walk, and word 3 offered again as 3072. */
TEST_F(VendorStations, ReplyHandler)
{
	vaplevel_stats vap = {};
	norvis::enum_target_vap = &vap;
	sim::Bytes buf(22000, 0);
	Rec e = sta_entry(sta_mac(1));
	memcpy(buf.data(), e.b.data(), 440);
	wifi_cmd_desc d = {};
	d.data = buf.data();
	d.length = 439; /* shorter than one entry: ignored, word 3 untouched */
	norvis::station_list_reply_handler(&d);
	EXPECT_EQ(d.length, 439u);
	EXPECT_EQ(vap.hdr.child, nullptr);
	d.length = 440;
	norvis::station_list_reply_handler(&d);
	EXPECT_EQ(d.length, 3072u);
	ASSERT_NE(vap.hdr.child, nullptr);
	d.length = 1u << 20; /* a channel that claims more than the buffer: walked within it */
	norvis::station_list_reply_handler(&d);
	norvis::enum_target_vap = nullptr;
	EXPECT_EQ(children(&vap.hdr).size(), 2u);
	free_children(&vap.hdr);
}

class IoctlStations : public Device {
protected:
	void SetUp() override
	{
		Device::SetUp();
		radio("wifi0", {0x00, 0x03, 0x7f, 0, 0, 1}, Mode::ioctl);
	}
	std::vector<uint16_t> offered_sizes(const char *ifname)
	{
		std::vector<uint16_t> v;
		for (const sim::Command &c : r().log({sim::Kind::ioctl, 0x89F6, ifname})) {
			uint16_t s;
			memcpy(&s, c.data.data() + 16 + sizeof(void *), 2);
			v.push_back(s);
		}
		return v;
	}
};

/* A list that fills the offered buffer exactly is asked for again with 10 bytes more. */
TEST_F(IoctlStations, BufferGrowsUntilTheListFits)
{
	sim::Iface &v = vap("ath0", "wifi0", {0x02, 0x03, 0x7f, 0, 0, 1});
	/* 50 entries of 440 bytes fill 22000 exactly; one of 25 more bytes needs 22025. */
	for (uint8_t id = 1; id <= 50; id++)
		station(v, sta_mac(id), sta_entry(sta_mac(id)), sta_stats());
	station(v, sta_mac(51), sta_entry(sta_mac(51), 25), sta_stats());
	stats_hdr *ap = request(STATS_LEVEL_AP);
	ASSERT_NE(ap, nullptr);
	EXPECT_EQ(offered_sizes("ath0"), (std::vector<uint16_t>{22000, 22010, 22020, 22030}));
	EXPECT_EQ(children(ap->child->child).size(), 50u);
	auto sent = r().log({sim::Kind::ioctl, 0x89F6});
	ASSERT_FALSE(sent.empty());
	EXPECT_STREQ(reinterpret_cast<const char *>(sent[0].data.data()), "ath0");
}

/* Past the 16-bit size the list is given up like a failing ioctl: a partial tree. */
TEST_F(IoctlStations, SizeNeverWrapsPast16Bits)
{
	sim::Iface &v0 = vap("ath0", "wifi0", {0x02, 0x03, 0x7f, 0, 0, 1});
	sim::Iface &v1 = vap("ath1", "wifi0", {0x02, 0x03, 0x7f, 0, 0, 1});
	for (int k = 0; k < 160; k++) /* 70400 bytes: never fits */
		station(v1, sta_mac(static_cast<uint8_t>(k)),
			sta_entry(sta_mac(static_cast<uint8_t>(k))), sta_stats());
	vap("ath2", "wifi0", {0x02, 0x03, 0x7f, 0, 0, 1});
	(void)v0;
	Captured cap;
	stats_hdr *ap = request(STATS_LEVEL_AP, "", nullptr, &cap);
	ASSERT_NE(ap, nullptr);
	std::vector<uint16_t> sizes = offered_sizes("ath1");
	ASSERT_FALSE(sizes.empty());
	EXPECT_EQ(sizes.back(), 65530);
	for (size_t k = 1; k < sizes.size(); k++)
		ASSERT_EQ(sizes[k], sizes[k - 1] + 10);
	EXPECT_NE(cap.err.find("IEEE80211_IOCTL_STA_INFO: "), std::string::npos);
	/* ath0 was linked before; ath1 and everything after it is not. */
	ASSERT_EQ(children(ap->child).size(), 1u);
	EXPECT_STREQ(as<vaplevel_stats>(ap->child->child)->ifname, "ath0");
}

TEST_F(IoctlStations, FailingListIoctlGivesPartialTree)
{
	vap("ath0", "wifi0", {0x02, 0x03, 0x7f, 0, 0, 1});
	vap("ath1", "wifi0", {0x02, 0x03, 0x7f, 0, 0, 1});
	r().fail({sim::Kind::ioctl, 0x89F6, "ath1"}, 1, 19);
	Captured cap;
	stats_hdr *ap = request(STATS_LEVEL_AP, "", nullptr, &cap);
	ASSERT_NE(ap, nullptr);
	EXPECT_EQ(cap.err.find(std::string("IEEE80211_IOCTL_STA_INFO: ") + strerror(ENODEV) +
			       "\n") != std::string::npos,
		  true)
		<< cap.err;
	ASSERT_EQ(children(ap->child).size(), 1u);
	EXPECT_EQ(ap->gathered, 1);
	/* A level-3 request for the VAP that was never linked does not find it. */
	r().fail({sim::Kind::ioctl, 0x89F6, "ath1"}, 1, 19);
	EXPECT_EQ(request(STATS_LEVEL_VAP, "ath1", nullptr, &cap), nullptr);
	EXPECT_EQ(cap.err.find("Could not find specified VAP.") != std::string::npos, true);
}

} /* namespace */
