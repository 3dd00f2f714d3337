/* Counters that move with sim time, and the clocks sim time comes from. */
#include <stdio.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <functional>
#include <string>

#include "bytes.hpp"
#include "chan.hpp"

namespace {

using namespace simtest;

// Checks that stored values with a rate grow with sim time in the answers, and that the clock can
// be set by hand, read from a file or taken from the monotonic clock. SetUp loads the DEVICE
// scenario, whose "+rate" suffixes mark the moving fields. The fixture's helpers read one field
// each through the netlink channel or an ioctl and widen it to 64 bits, so that one table can
// compare both routes at the same sim time. An answer is the start value plus rate times seconds,
// rounded down and wrapped to the field's width.
uint64_t get_u64(const uint8_t *p, size_t off)
{
	uint64_t v;
	memcpy(&v, p + off, 8);
	return v;
}

// Must equal the station_stats address in DEVICE, or the lookups by MAC fail.
const sim::Mac STA1 = {0x00, 0x11, 0x22, 0x33, 0x44, 0x01};

/* Every stored value a query can return, each with a moving field. */
const char DEVICE[] = R"(iface wifi0
  record 219 zeros 16 @0 u64 1000 +2.5 @8 u32 4294967290 +3
  record 220 zeros 8 @0 u32 7 +1
  result 220 1
iface ath0
  parent wifi0
  record 223 zeros 12 @4 u64 0x100000000 +1000000
  param 200 616 u32 6 +0.5
  station zeros 8 @0 u16 8 @4 u32 100 +10
  station zeros 8 @0 u16 8 @4 u32 200 +20
  station_stats 00:11:22:33:44:01 zeros 8 @0 u64 50 +4
vendor_reply 334 zeros 4 @0 u32 9 +2
)";

// Holds a channel from Chan and a plain socket side by side, because most stored values are read
// by both routes. The ASSERT in SetUp stops a test whose scenario did not load.
class Clock : public ::testing::Test, protected Chan {
protected:
	sim::Router &r = sim::Router::get();
	int sock = -1;
	void SetUp() override
	{
		r.reset();
		std::string err;
		ASSERT_TRUE(r.load_scenario_text(DEVICE, ".", &err)) << err;
		sock = socket(AF_INET, SOCK_DGRAM, 0);
		ASSERT_GE(sock, 0);
	}
	void TearDown() override { close(sock); }

	std::array<uint8_t, 32> priv(const char *name, void *buf, uint16_t size)
	{
		return priv_request(name, buf, size);
	}
	/* The first 8 bytes of generic record `sub` at offset `off` (64-bit). */
	uint64_t generic_u64(const char *ifname, int sub, size_t off)
	{
		uint8_t buf[16] = {};
		EXPECT_EQ(generic(ifname, sub, buf, sizeof buf, sizeof buf), 0);
		return get_u64(buf, off);
	}
	uint64_t indirect(bool by_ioctl)
	{
		uint8_t rec[8] = {}, ind[32] = {};
		put_u32(ind, 0, sizeof rec);
		put_ptr(ind, IND_ADDR_OFF, rec);
		if (by_ioctl) {
			// Two hops: the private request points to ind, and ind holds the size and address of
			// rec. The size in the private request itself can therefore be 0.
			auto req = priv("wifi0", ind, 0);
			EXPECT_EQ(ioctl(sock, 0x89F0, req.data()), 0);
		} else {
			EXPECT_EQ(generic("wifi0", 220, ind, IND_LEN, IND_LEN), 0);
		}
		return get_u32(rec, 0);
	}
	uint64_t param_ioctl()
	{
		std::array<uint8_t, 32> req{};
		memcpy(req.data(), "ath0", 4);
		// The parameter number goes in at offset 16 and the value comes back in the same four
		// bytes.
		put_u32(req.data(), 16, 616);
		EXPECT_EQ(ioctl(sock, 0x8BE1, req.data()), 0);
		return get_u32(req.data(), 16);
	}
	uint64_t param_vendor()
	{
		uint8_t v[4] = {};
		EXPECT_EQ(getparam("ath0", 200, 616, v, sizeof v), 0);
		return get_u32(v, 0);
	}
	/* The second station-list entry's counter at offset 4. */
	uint64_t station_list(bool by_ioctl)
	{
		// Two 8-byte entries fill this exactly. The second starts at 8, so its counter lies at 8 +
		// 4 = 12.
		uint8_t buf[16] = {};
		if (by_ioctl) {
			auto req = priv("ath0", buf, sizeof buf);
			EXPECT_EQ(ioctl(sock, 0x89F6, req.data()), 0);
			return get_u32(buf, 12);
		}
		g_parts.clear();
		EXPECT_EQ(generic("ath0", 214, buf, sizeof buf, sizeof buf, collect_data), 0);
		EXPECT_EQ(g_parts.size(), 1u);
		// A failed EXPECT does not end the helper, so a missing or short part must be caught
		// before it is read.
		return g_parts.empty() || g_parts[0].size() < 16 ? 0
								 : get_u32(g_parts[0].data(), 12);
	}
	uint64_t station_stats(bool by_ioctl)
	{
		uint8_t buf[8] = {};
		// The MAC is written anew on each call, since the reply puts the counter over it.
		memcpy(buf, STA1.data(), 6);
		if (by_ioctl) {
			auto req = priv("ath0", buf, sizeof buf);
			EXPECT_EQ(ioctl(sock, 0x89F5, req.data()), 0);
		} else {
			EXPECT_EQ(generic("ath0", 224, buf, sizeof buf, sizeof buf), 0);
		}
		return get_u64(buf, 0);
	}
	uint64_t record_ioctl(const char *ifname, unsigned long req_no, size_t off, unsigned width)
	{
		uint8_t buf[16] = {};
		auto req = priv(ifname, buf, 0);
		EXPECT_EQ(ioctl(sock, req_no, req.data()), 0);
		return width == 4 ? get_u32(buf, off) : get_u64(buf, off);
	}
	uint64_t vendor_u32()
	{
		// vendor() empties g_parts first, so the size check sees this reply alone.
		EXPECT_EQ(vendor("ath0", 334), 0);
		return g_parts.size() == 1 && g_parts[0].size() == 4 ? get_u32(g_parts[0].data(), 0)
								     : 0;
	}
};

TEST_F(Clock, CountersMoveInEveryAnswer)
{
	struct Reader {
		const char *what;
		std::function<uint64_t()> read;
		uint64_t at[3]; /* at sim times 0, 2.5 and 10 */
	};
	// Just above 32 bits, so an answer that lost its upper half would show.
	const uint64_t big = 0x100000000;
	// Worked at 2.5 s: 1000 + 6.25 gives 1006, and 6 + 1.25 gives 7. The 32-bit counter starts 6
	// below the wrap and gains 7, giving 1; at 10 s it has gained 30, giving 24.
	const Reader readers[] = {
		{"generic 219, u64 +2.5/s",
		 [&] { return generic_u64("wifi0", 219, 0); },
		 {1000, 1006, 1025}},
		{"ioctl 0x89FB, u64",
		 [&] { return record_ioctl("wifi0", 0x89FB, 0, 8); },
		 {1000, 1006, 1025}},
		{"generic 219, u32 wraps",
		 [&] { return generic_u64("wifi0", 219, 8) & 0xffffffffu; },
		 {4294967290u, 1, 24}},
		{"ioctl 0x89FB, u32 wraps",
		 [&] { return record_ioctl("wifi0", 0x89FB, 8, 4); },
		 {4294967290u, 1, 24}},
		{"generic 223",
		 [&] { return generic_u64("ath0", 223, 4); },
		 {big, big + 2500000, big + 10000000}},
		{"ioctl 0x89F2",
		 [&] { return record_ioctl("ath0", 0x89F2, 4, 8); },
		 {big, big + 2500000, big + 10000000}},
		{"generic 220 (indirect)", [&] { return indirect(false); }, {7, 9, 17}},
		{"ioctl 0x89F0 (indirect)", [&] { return indirect(true); }, {7, 9, 17}},
		{"getparam 616", [&] { return param_vendor(); }, {6, 7, 11}},
		{"ioctl 0x8BE1", [&] { return param_ioctl(); }, {6, 7, 11}},
		{"generic 214, second entry", [&] { return station_list(false); }, {200, 250, 400}},
		{"ioctl 0x89F6, second entry", [&] { return station_list(true); }, {200, 250, 400}},
		{"generic 224", [&] { return station_stats(false); }, {50, 60, 90}},
		{"ioctl 0x89F5", [&] { return station_stats(true); }, {50, 60, 90}},
		{"vendor 334", [&] { return vendor_u32(); }, {9, 14, 29}},
	};
	const double times[3] = {0, 2.5, 10};
	for (int k = 0; k < 3; ++k) {
		// The first round uses the 0 left by reset. set_clock is absolute and advance_clock
		// relative, so 2.5 + 7.5 makes 10; these values are exact in binary, which allows
		// comparing for equality.
		if (k == 1)
			r.set_clock(2.5);
		else if (k == 2)
			r.advance_clock(7.5);
		ASSERT_EQ(r.now(), times[k]);
		for (const auto &rd : readers)
			EXPECT_EQ(rd.read(), rd.at[k]) << rd.what << " at " << times[k] << " s";
	}
	/* The stored values stand still; only answers move. */
	EXPECT_EQ(get_u64(r.find("wifi0")->records[219].data(), 0), 1000u);
}

TEST_F(Clock, SetParameterStopsItsCounter)
{
	// Time has passed before the set. If the counter went on from its old start, the answer at 200
	// s would be 6 + 100 = 106 instead of 3.
	r.set_clock(100);
	uint8_t v[4] = {};
	put_u32(v, 0, 3);
	wifi_cmd_desc d = {};
	d.data = v;
	d.length = sizeof v;
	ASSERT_EQ(wifi_cfg80211_send_setparam_command(&ctx, 200, 616, "ath0", &d, sizeof v, 0), 0);
	r.advance_clock(100);
	uint8_t out[4] = {};
	ASSERT_EQ(getparam("ath0", 200, 616, out, sizeof out), 0);
	EXPECT_EQ(get_u32(out, 0), 3u);
}

TEST_F(Clock, CounterFromTheApi)
{
	sim::Iface &vap = *r.find("ath0");
	vap.records[223] = sim::Bytes(2);
	// Offset 0, width 2, start 0xfff0, rate 8: at 3 s that is 65520 + 24 = 65544, which leaves 8
	// in 16 bits.
	vap.moving.records[223] = {{0, 2, 0xfff0, 8}}; /* grows the record to 2 bytes, wraps */
	r.set_clock(3);
	uint8_t buf[4] = {};
	ASSERT_EQ(generic("ath0", 223, buf, sizeof buf, sizeof buf), 0);
	EXPECT_EQ(get_u16(buf, 0), 0x0008);
}

TEST_F(Clock, ClockFileIsReadAtEachQuery)
{
	std::string path = ::testing::TempDir() + "/sim_clock";
	// The temporary stream closes at the end of the statement, so the text is in the file before
	// the next query.
	auto write = [&](const char *text) { std::ofstream(path, std::ios::trunc) << text; };
	write("4\n");
	r.use_clock_file(path);
	// 1000 + 4 * 2.5 = 1010; below, 8.5 s adds 21.25 and gives 1021.
	EXPECT_EQ(generic_u64("wifi0", 219, 0), 1010u);
	write("  8.5 ");
	EXPECT_EQ(r.now(), 8.5);
	EXPECT_EQ(generic_u64("wifi0", 219, 0), 1021u);
	// Blanks around the number are accepted, but the rest must be one finite number: "12x" is
	// refused rather than read as 12.
	for (const char *bad : {"", "soon", "12x", "nan", "inf"}) {
		write(bad);
		EXPECT_EQ(r.now(), 8.5) << "'" << bad << "' keeps the last reading";
	}
	unlink(path.c_str());
	EXPECT_EQ(r.now(), 8.5);
	// Reset also drops the clock file, so time returns to 0 instead of staying at the last
	// reading.
	r.reset();
	EXPECT_EQ(r.now(), 0);
}

TEST_F(Clock, MonotonicClockStartsAtZero)
{
	r.use_monotonic_clock();
	double a = r.now();
	// The sleep makes the strict comparison below hold even with a coarse clock.
	usleep(20 * 1000);
	double b = r.now();
	EXPECT_GE(a, 0);
	EXPECT_LT(a, b);
}

TEST_F(Clock, BadRates)
{
	struct Case {
		const char *text;
		const char *error;
	};
	// A rate must be a finite number that is not negative, and the message quotes it with its plus
	// sign. The bytes of an event are sent rather than stored, so they cannot carry a counter.
	const Case cases[] = {
		{"iface a\nrecord 1 zeros 8 @0 u64 1 +\n", "line 2: bad rate '+'"},
		{"iface a\nrecord 1 zeros 8 @0 u64 1 +-1\n", "line 2: bad rate '+-1'"},
		{"iface a\nrecord 1 zeros 8 @0 u64 1 +fast\n", "line 2: bad rate '+fast'"},
		{"iface a\nrecord 1 zeros 8 @0 u64 1 +inf\n", "line 2: bad rate '+inf'"},
		{"event_after generic 1 * a 2 zeros 4 @0 u32 1 +1\n",
		 "line 1: a moving counter is only for a stored value"},
	};
	for (const auto &c : cases) {
		std::string err;
		EXPECT_FALSE(r.load_scenario_text(c.text, ".", &err)) << c.text;
		EXPECT_EQ(err, c.error) << c.text;
	}
}

TEST_F(Clock, LaterPatchOfTheSameBytesReplacesTheCounter)
{
	std::string err;
	// In record 1 the later byte at 4 overlaps the 64-bit counter, which stops: the low half stays
	// 1 and byte 4 is 9. In record 2 the fields only adjoin, so both move: 5 + 10 = 15 and 6 + 20
	// = 26.
	ASSERT_TRUE(r.load_scenario_text("iface a\nrecord 1 zeros 8 @0 u64 1 +1 @4 u8 9\n"
					 "record 2 zeros 8 @0 u32 5 +1 @4 u32 6 +2\n",
					 ".", &err))
		<< err;
	r.set_clock(10);
	uint8_t buf[8] = {};
	ASSERT_EQ(generic("a", 1, buf, sizeof buf, sizeof buf), 0);
	EXPECT_EQ(get_u64(buf, 0), 0x0000000900000001u);
	ASSERT_EQ(generic("a", 2, buf, sizeof buf, sizeof buf), 0);
	EXPECT_EQ(get_u32(buf, 0), 15u);
	EXPECT_EQ(get_u32(buf, 4), 26u);
}

} /* namespace */
