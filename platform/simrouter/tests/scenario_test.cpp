/* Scenario files loaded into the model. */
#include <errno.h>
#include <stdio.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "bytes.hpp"
#include "chan.hpp"

namespace {

// Loads scenario text and files into the simulated router and checks what they produce. Interface
// settings are read back from the model, while replies, events and failures are observed through
// the channel and a real ioctl call. Malformed input must be refused with a message naming the
// line. The helpers attr and cat build the netlink attributes that select among vendor replies.
// The router is shared by the process, so each test starts with a reset.
class Scenario : public ::testing::Test {
protected:
	sim::Router &r = sim::Router::get();
	void SetUp() override { r.reset(); }
};

TEST_F(Scenario, DescribesADevice)
{
	std::string dir = ::testing::TempDir();
	{
		// The inner block closes the stream, so the bytes are written out before the scenario is
		// loaded.
		std::ofstream f(dir + "/sim_record.bin", std::ios::binary);
		f.write("\x01\x02\x03", 3);
	}
	// A setting belongs to the nearest 'iface' line above it. Indentation is only for the reader:
	// the cases in ErrorsNameTheLine do without it.
	const std::string text = R"(# a radio, a VAP and a chip
mode 0
iface wifi0
  flags up,running
  mac 00:03:7f:12:34:56
  phy80211
  param 200 0x1059 u32 12
  record 219 zeros 336 @0 u64 0x1122334455667788 @104 u16 0xfffe
  result 220 2
iface ath0
  dtype dir
  flags 0x1
  mac 02:03:7F:12:34:56
  parent wifi0
  param 200 798 text mld 0
  record 223 file sim_record.bin
  station hex 0800 0102 0304 0506
  station zeros 2 @0 u16 2
  station_stats 00:11:22:33:44:01 hex aabb
iface soc0
  device_net wifi0 wifi1:dir
vendor_reply 334 hex 0500030042000000
vendor_reply 334 u32 7
event_after generic 250 * wifi0 195 hex 01
fail ioctl 0x89f6 ath0 always 22
)";
	std::string err;
	ASSERT_TRUE(r.load_scenario_text(text, dir, &err)) << err;
	EXPECT_EQ(r.mode(), 0);

	sim::Iface *w = r.find("wifi0");
	ASSERT_NE(w, nullptr);
	// Up is 0x1 and running is 0x40, which together make 0x41.
	EXPECT_EQ(w->flags, 0x41);
	EXPECT_EQ(w->mac, (sim::Mac{0x00, 0x03, 0x7f, 0x12, 0x34, 0x56}));
	EXPECT_TRUE(w->phy80211);
	// The scenario gives wifi0 no dtype, so this is the default, a symbolic link.
	EXPECT_EQ(w->dtype, DT_LNK);
	EXPECT_EQ(w->param_u32(200, 0x1059), 12u);
	ASSERT_EQ(w->records[219].size(), 336u);
	// The 64-bit value is stored low half first, so 0x55667788 is at offset 0 and 0x11223344 at
	// offset 4.
	EXPECT_EQ(simtest::get_u32(w->records[219].data(), 0), 0x55667788u);
	EXPECT_EQ(simtest::get_u32(w->records[219].data(), 4), 0x11223344u);
	EXPECT_EQ(simtest::get_u16(w->records[219].data(), 104), 0xfffe);
	EXPECT_EQ(w->results[220], 2);

	sim::Iface *a = r.find("ath0");
	ASSERT_NE(a, nullptr);
	EXPECT_EQ(a->dtype, DT_DIR);
	EXPECT_EQ(a->flags, 0x1);
	// The scenario line names only wifi0; the newline that the sysfs file ends with is added on
	// loading.
	EXPECT_EQ(a->parent, "wifi0\n");
	// Text values get a terminating zero, making six bytes of "mld 0". The extra parentheses keep
	// the macro from splitting its argument at the comma inside the braces.
	EXPECT_EQ((a->params[{200, 798}]), (sim::Bytes{'m', 'l', 'd', ' ', '0', 0}));
	EXPECT_EQ(a->records[223], (sim::Bytes{1, 2, 3}));
	ASSERT_EQ(a->stations.size(), 2u);
	// Spaces between hex digits are only separators: the groups are bytes in written order, not
	// 16-bit numbers to be swapped.
	EXPECT_EQ(a->stations[0], (sim::Bytes{8, 0, 1, 2, 3, 4, 5, 6}));
	EXPECT_EQ(a->stations[1], (sim::Bytes{2, 0}));
	EXPECT_EQ((a->station_stats[{0, 0x11, 0x22, 0x33, 0x44, 1}]), (sim::Bytes{0xaa, 0xbb}));

	sim::Iface *s = r.find("soc0");
	ASSERT_NE(s, nullptr);
	ASSERT_TRUE(s->device_net.has_value());
	ASSERT_EQ(s->device_net->size(), 2u);
	// The ":dir" suffix sets the entry's type and is not part of its name.
	EXPECT_EQ((*s->device_net)[1].name, "wifi1");
	EXPECT_EQ((*s->device_net)[1].dtype, DT_DIR);

	/* The command-level lines, through the channel and the ioctl. */
	simtest::Chan chan;
	// The event thread must run before command 250 is sent, as the event checked below is
	// delivered through it.
	ASSERT_EQ(wifi_nl80211_start_event_thread(&chan.ctx), 0);
	ASSERT_EQ(chan.vendor("ath0", 334), 0);
	// Two vendor_reply lines for the same sub-command add up to one reply of two parts, in file
	// order; the second does not replace the first.
	ASSERT_EQ(simtest::g_parts.size(), 2u);
	EXPECT_EQ(simtest::g_parts[0], (sim::Bytes{5, 0, 3, 0, 0x42, 0, 0, 0}));
	EXPECT_EQ(simtest::g_parts[1], (sim::Bytes{7, 0, 0, 0}));
	// The record is empty because the test is after the event that command 250 triggers, not its
	// reply.
	w->records[250] = {};
	uint8_t req[4] = {};
	ASSERT_EQ(chan.generic("wifi0", 250, req, sizeof req, sizeof req), 0);
	// Events are delivered apart from the command's own reply, so they are flushed before the list
	// is read.
	r.flush_events();
	auto ev = simtest::events();
	ASSERT_EQ(ev.size(), 1u);
	EXPECT_EQ(ev[0].ifname, "wifi0");
	EXPECT_EQ(ev[0].sub_cmd, 195u);
	EXPECT_EQ(ev[0].data, sim::Bytes{1});
	uint8_t priv[32] = "ath0";
	int sock = socket(AF_INET, SOCK_DGRAM, 0);
	// Clearing errno keeps a leftover value from passing for the injected 22.
	errno = 0;
	EXPECT_EQ(ioctl(sock, 0x89F6, priv), -1);
	EXPECT_EQ(errno, 22);
	close(sock);
}

TEST_F(Scenario, ErrorsNameTheLine)
{
	struct Case {
		const char *text;
		const char *error;
	};
	const Case cases[] = {
		{"flags up\n", "line 1: 'flags' before any 'iface'"},
		{"iface wifi0\nmac 00:11:22:33:44\n", "line 2: bad MAC address '00:11:22:33:44'"},
		{"iface wifi0\n\nrecord 223 hex abc\n", "line 3: odd number of hex digits"},
		{"iface wifi0\nrecord x zeros 4\n", "line 2: bad number 'x'"},
		{"iface wifi0\nrecord 1 zeros 4 @2 u24 1\n", "line 2: bad width 'u24'"},
		{"iface wifi0\nrecord 1 file /nonexistent/x\n",
		 "line 2: cannot read '/nonexistent/x'"},
		{"iface wifi0\nflags up,sideways\n", "line 2: bad flag 'sideways'"},
		{"iface wifi0123456789abc\n",
		 "line 1: expected: iface <name of at most 15 characters>"},
		{"frobnicate\n", "line 1: unknown keyword 'frobnicate'"},
		{"fail sysctl 1 * 1\n", "line 1: bad command kind 'sysctl'"},
		{"vendor_reply 334 attr 2 u9 1 hex 00\n", "line 1: bad attribute value form 'u9'"},
		{"vendor_reply 334 attr 6 mac 00:11 hex 00\n", "line 1: bad MAC address '00:11'"},
		{"vendor_reply 334 attr 2 u8\n", "line 1: missing value of attribute 2"},
		{"vendor_reply 334 ifname a ifname b hex 00\n",
		 "line 1: expected: vendor_reply <sub-cmd> [ifname <name>] [attr <n> <value>]... "
		 "<data>"},
		{"event_every 0 ath0 178 hex 00\n", "line 1: expected: event_every <milliseconds> "
						    "<event-ifname> <event-sub-cmd> <data>"},
	};
	for (const auto &c : cases) {
		std::string err;
		// The router is not reset between cases, so loading must accept an 'iface' line for an
		// interface that an earlier case may have added.
		EXPECT_FALSE(r.load_scenario_text(c.text, ".", &err)) << c.text;
		EXPECT_EQ(err, c.error) << c.text;
	}
}

/* One netlink attribute: length, type, payload, padding to 4 bytes. */
sim::Bytes attr(uint16_t type, const sim::Bytes &payload)
{
	// The length covers the 4-byte header and the payload but not the padding: a 6-byte MAC gives
	// 10, while the attribute takes up 12 bytes.
	uint16_t len = static_cast<uint16_t>(4 + payload.size());
	sim::Bytes a;
	a.reserve(len + 3u);
	// Length and type are each written low byte first.
	for (unsigned v : {unsigned{len}, unsigned{len} >> 8, unsigned{type}, unsigned{type} >> 8})
		a.push_back(static_cast<uint8_t>(v));
	a.insert(a.end(), payload.begin(), payload.end());
	// Rounds up to a multiple of 4 with zero bytes: 10 + 3 = 13, and clearing the two low bits
	// leaves 12.
	a.resize((a.size() + 3) & ~size_t{3});
	return a;
}

// Parts from attr() are already padded, so each following attribute starts on a 4-byte boundary as
// netlink requires.
sim::Bytes cat(std::initializer_list<sim::Bytes> parts)
{
	sim::Bytes out;
	for (const auto &p : parts)
		out.insert(out.end(), p.begin(), p.end());
	return out;
}

TEST_F(Scenario, VendorRepliesForAnInterfaceAndAttributes)
{
	// The two lines for wifi0 with attribute 2 equal to 3 are not adjacent, yet form one reply of
	// two parts, 02 and then 0203. The last line checks that a name beginning with "text" is not
	// taken for the data keyword.
	const std::string text = R"(iface wifi0
iface ath0
iface text0
vendor_reply 334 ifname wifi0 attr 2 u8 4 hex 01
vendor_reply 334 ifname wifi0 attr 2 u8 3 hex 02
vendor_reply 334 ifname ath0 attr 2 u8 0 attr 6 mac 00:11:22:33:44:01 hex 03
vendor_reply 334 ifname wifi0 attr 2 u8 3 hex 0203
vendor_reply 334 attr 4 flag hex 04
vendor_reply 334 ifname ath0 attr 4 absent attr 5 u64 0x41 hex 05
vendor_reply 7 ifname text0 text a b
)";
	std::string err;
	ASSERT_TRUE(r.load_scenario_text(text, ".", &err)) << err;
	const sim::Bytes sta1 = attr(6, {0x00, 0x11, 0x22, 0x33, 0x44, 0x01});
	const sim::Bytes sta2 = attr(6, {0x00, 0x11, 0x22, 0x33, 0x44, 0x02});
	// The value 0x41 of a u64 condition is matched as eight bytes, lowest first.
	const sim::Bytes feat = attr(5, {0x41, 0, 0, 0, 0, 0, 0, 0});
	struct Case {
		const char *what;
		const char *ifname;
		int sub;
		sim::Bytes attrs;
		int ret;
		std::vector<sim::Bytes> parts;
	};
	const Case cases[] = {
		{"object 4 on wifi0", "wifi0", 334, attr(2, {4}), 0, {{1}}},
		{"object 3 on wifi0, two parts, among other attributes",
		 "wifi0",
		 334,
		 cat({attr(1, {1}), attr(2, {3}), attr(3, {0})}),
		 0,
		 {{2}, {2, 3}}},
		{"the last of a repeated attribute counts",
		 "wifi0",
		 334,
		 cat({attr(2, {4}), attr(2, {3})}),
		 0,
		 {{2}, {2, 3}}},
		{"a two-byte value is not the u8", "wifi0", 334, attr(2, {3, 0}), -EINVAL, {}},
		{"a station by its MAC", "ath0", 334, cat({attr(2, {0}), sta1}), 0, {{3}}},
		{"another station: no reply for it",
		 "ath0",
		 334,
		 cat({attr(2, {0}), sta2}),
		 -EINVAL,
		 {}},
		{"a flag on any interface",
		 "ath0",
		 334,
		 cat({attr(2, {0}), attr(4, {}), sta2}),
		 0,
		 {{4}}},
		{"an absent attribute and a 64-bit value",
		 "ath0",
		 334,
		 cat({attr(2, {1}), feat}),
		 0,
		 {{5}}},
		{"no matching reply", "wifi0", 334, attr(2, {1}), -EINVAL, {}},
		{"text after an interface named text0", "text0", 7, {}, 0, {{'a', ' ', 'b', 0}}},
	};
	simtest::Chan chan;
	for (const auto &c : cases) {
		EXPECT_EQ(chan.vendor(c.ifname, c.sub, c.attrs), c.ret) << c.what;
		// The whole list is compared, so a refused command must leave it empty, without parts from
		// the case before.
		EXPECT_EQ(simtest::g_parts, c.parts) << c.what;
	}
}

TEST_F(Scenario, EventsPushedEveryPeriodUntilReset)
{
	std::string err;
	ASSERT_TRUE(
		r.load_scenario_text("iface ath3\nevent_every 2 ath3 178 hex 0102\n", ".", &err))
		<< err;
	simtest::Chan chan;
	ASSERT_EQ(wifi_nl80211_start_event_thread(&chan.ctx), 0);
	// Waits for three events instead of a fixed time, so the test does not depend on the 2 ms
	// period being kept exactly.
	while (simtest::events().size() < 3)
		usleep(1000);
	r.reset();
	// Events already queued at the reset may still arrive; flushing them first makes the count
	// taken next final.
	r.flush_events();
	auto ev = simtest::events();
	for (const auto &e : ev) {
		EXPECT_EQ(e.ifname, "ath3");
		EXPECT_EQ(e.sub_cmd, 178u);
		EXPECT_EQ(e.data, (sim::Bytes{1, 2}));
	}
	usleep(20 * 1000); /* ten periods: none comes after the reset */
	r.flush_events();
	EXPECT_EQ(simtest::events().size(), ev.size());
}

TEST_F(Scenario, FileNamesAreRelativeToTheScenario)
{
	// The scenario gets a directory of its own, so the bare name rec.bin resolves only if it is
	// looked up beside the scenario file.
	std::string dir = ::testing::TempDir() + "/simscen";
	mkdir(dir.c_str(), 0700);
	{
		// Both streams are temporaries that close at the end of their statements, so the files are
		// complete before loading.
		std::ofstream(dir + "/rec.bin", std::ios::binary) << "XYZ";
		std::ofstream(dir + "/dev.scn") << "iface ath1\nrecord 223 file rec.bin\n";
	}
	std::string err;
	ASSERT_TRUE(r.load_scenario_file(dir + "/dev.scn", &err)) << err;
	EXPECT_EQ(r.find("ath1")->records[223], (sim::Bytes{'X', 'Y', 'Z'}));
	EXPECT_FALSE(r.load_scenario_file(dir + "/missing.scn", &err));
	EXPECT_EQ(err, "cannot read '" + dir + "/missing.scn'");
}

} /* namespace */
