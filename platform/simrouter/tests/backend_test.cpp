/* The model behind the real driver command channel. */
#include <errno.h>
#include <netlink/attr.h>
#include <netlink/msg.h>
#include <string.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bytes.hpp"
#include "chan.hpp"

namespace {

using namespace simtest;

// Sends commands through the netlink channel that Chan opens and checks how the simulated router
// answers them. SetUp resets the router shared through sim::Router::get() and adds one radio and
// one VAP. A test then stores records, stations, parameters or handlers in the model, sends a
// command and compares the caller's buffer, the reply parts in g_parts or the request log. Faults
// and extra events are registered before the command they are meant for. Chan's constructor
// empties g_parts and the event list, but generic() does not, so a test that collects parts twice
// clears them itself.
class Backend : public ::testing::Test, protected Chan {
protected:
	sim::Router &r = sim::Router::get();
	void SetUp() override
	{
		r.reset();
		r.add_radio("wifi0", {0, 3, 0x7f, 1, 2, 3});
		r.add_vap("ath0", "wifi0", {2, 3, 0x7f, 1, 2, 3});
	}
	std::vector<sim::Bytes> stations(size_t n, uint16_t len)
	{
		std::vector<sim::Bytes> v;
		for (size_t k = 0; k < n; ++k)
			v.push_back(sta_entry(len, static_cast<uint8_t>(k)));
		return v;
	}
	// Concatenates entries from up to but not including to. The end is clamped to the list size,
	// so the default takes the rest and a range past the end gives fewer entries.
	static sim::Bytes join(const std::vector<sim::Bytes> &v, size_t from = 0,
			       size_t to = SIZE_MAX)
	{
		sim::Bytes all;
		for (size_t k = from; k < std::min(to, v.size()); ++k)
			all.insert(all.end(), v[k].begin(), v[k].end());
		return all;
	}
};

TEST_F(Backend, ModeFollowsTheModel)
{
	// After a reset the mode reads 1; set_mode changes the next answer without reopening the
	// channel.
	EXPECT_EQ(get_config_mode_type(), 1);
	r.set_mode(0);
	EXPECT_EQ(get_config_mode_type(), 0);
}

TEST_F(Backend, GenericRecordsAndResults)
{
	sim::Iface &vap = *r.find("ath0");
	vap.records[223] = pattern(1612, 5);
	vap.results[223] = 7;
	sim::Bytes buf(1612);
	int32_t result = -1;
	ASSERT_EQ(generic("ath0", 223, buf.data(), buf.size(), buf.size(), nullptr, &result), 0);
	EXPECT_EQ(buf, pattern(1612, 5));
	EXPECT_EQ(result, 7);

	// A known interface without the record gives -EOPNOTSUPP, an unknown interface -ENODEV.
	EXPECT_EQ(generic("ath0", 219, buf.data(), buf.size(), buf.size()), -EOPNOTSUPP);
	EXPECT_EQ(generic("ath9", 223, buf.data(), buf.size(), buf.size()), -ENODEV);

	auto log = r.log({sim::Kind::generic, 223, "ath0"});
	ASSERT_EQ(log.size(), 1u);
	EXPECT_EQ(log[0].vendor_cmd, 74);
	EXPECT_EQ(log[0].data.size(), 1612u);
	// The two refused requests are logged as well, including the one to the unknown ath9, which
	// makes three.
	EXPECT_EQ(r.log().size(), 3u);
}

TEST_F(Backend, IndirectRequestAndStationStatistics)
{
	sim::Iface &w = *r.find("wifi0");
	w.results[220] = 1;
	sim::Bytes work(81696, 0xaa);
	uint8_t ind[24] = {};
	put_u32(ind, 0, 81696);
	put_ptr(ind, IND_ADDR_OFF, work.data());
	int32_t result = -1;
	// On a 64-bit host the 16 bytes sent end right after the buffer address (8 + 8). The result is
	// read from the descriptor, not from the request.
	ASSERT_EQ(generic("wifi0", 220, ind, 16, 16, nullptr, &result), 0);
	EXPECT_EQ(result, 1);
	EXPECT_EQ(work[0], 0xaa); /* no record: the buffer is left alone */
	w.records[220] = pattern(5272, 6);
	ASSERT_EQ(generic("wifi0", 220, ind, 16, 16, nullptr, &result), 0);
	EXPECT_TRUE(std::equal(work.begin(), work.begin() + 5272, pattern(5272, 6).begin()));
	// Byte 5272 keeps its fill value: the record's length limits the copy, although the request
	// offers 81696 bytes.
	EXPECT_EQ(work[5272], 0xaa);

	const sim::Mac sta = {0, 0x11, 0x22, 0x33, 0x44, 2};
	r.find("ath0")->station_stats[sta] = pattern(1576, 7);
	sim::Bytes rec(1576);
	// The first six bytes of the buffer select the station, and the reply then overwrites them.
	memcpy(rec.data(), sta.data(), 6);
	ASSERT_EQ(generic("ath0", 224, rec.data(), 1576, 3072), 0);
	EXPECT_EQ(rec, pattern(1576, 7));
	// The buffer now starts with pattern bytes 7, 14, 21, 28, 35, 42. With the last one set to 9
	// they name no known station, hence -EINVAL.
	rec[5] = 9;
	EXPECT_EQ(generic("ath0", 224, rec.data(), 1576, 3072), -EINVAL);
}

TEST_F(Backend, StationListsComeInPartsOfWholeEntries)
{
	struct Case {
		int sub;
		size_t count;
		uint16_t len;
		size_t offer;
		std::vector<size_t> per_part; /* entries per reply part */
	};
	// A part holds as many whole entries as fit the offer: 3072 / 440 gives 6 (2640 bytes) and
	// leaves 1 of 7, while 3500 / 440 gives 7. Three entries of 1000 fill an offer of 3000
	// exactly, and an empty list succeeds without a callback.
	const Case cases[] = {
		{214, 7, 440, 3072, {6, 1}},
		{458, 7, 440, 3072, {6, 1}},
		{214, 8, 440, 3500, {7, 1}},
		{214, 0, 440, 3072, {}},
		{214, 3, 1000, 3000, {3}},
		{214, 2, 4000, 3072, {1, 1}}, /* longer than the offer: alone, cut by the channel */
	};
	for (const auto &c : cases) {
		g_parts.clear();
		auto entries = stations(c.count, c.len);
		r.find("ath0")->stations = entries;
		sim::Bytes buf(22000);
		ASSERT_EQ(generic("ath0", c.sub, buf.data(), c.offer, c.offer, collect_data), 0);
		// This must stop the test on a mismatch, because the loop below indexes g_parts by the
		// expected count.
		ASSERT_EQ(g_parts.size(), c.per_part.size()) << c.count << "x" << c.len;
		size_t at = 0;
		for (size_t p = 0; p < c.per_part.size(); ++p) {
			sim::Bytes want = join(entries, at, at + c.per_part[p]);
			// Shortens the expectation just for the 4000-byte entries, which arrive as 3072 bytes.
			want.resize(std::min(want.size(), c.offer));
			EXPECT_EQ(g_parts[p], want) << "part " << p;
			at += c.per_part[p];
		}
	}
}

TEST_F(Backend, SplitAndShortReplies)
{
	auto entries = stations(9, 440);
	r.find("ath0")->stations = entries;
	sim::Bytes buf(22000);
	// Six entries would fit one part, so three parts of three show that the split was asked for
	// and still falls between entries.
	r.split_next({sim::Kind::generic, 214, "ath0"}, 3);
	ASSERT_EQ(generic("ath0", 214, buf.data(), 3072, 3072, collect_data), 0);
	ASSERT_EQ(g_parts.size(), 3u);
	for (size_t p = 0; p < 3; ++p)
		EXPECT_EQ(g_parts[p], join(entries, 3 * p, 3 * p + 3));

	g_parts.clear();
	// With no interface named, the fault matches a request to ath0. The reply becomes one part of
	// 1000 bytes, which ends 120 bytes into the third entry.
	r.truncate_next({sim::Kind::generic, 214, std::nullopt}, 1000);
	ASSERT_EQ(generic("ath0", 214, buf.data(), 3072, 3072, collect_data), 0);
	ASSERT_EQ(g_parts.size(), 1u);
	sim::Bytes want = join(entries);
	want.resize(1000);
	EXPECT_EQ(g_parts[0], want);

	g_parts.clear();
	ASSERT_EQ(generic("ath0", 214, buf.data(), 3072, 3072, collect_data), 0);
	EXPECT_EQ(g_parts.size(), 2u); /* faults were for one reply only */

	r.find("ath0")->records[223] = pattern(1612, 1);
	g_parts.clear();
	r.split_next({sim::Kind::generic, 223, std::nullopt}, 2);
	ASSERT_EQ(generic("ath0", 223, buf.data(), 1612, 1612, collect_data), 0);
	ASSERT_EQ(g_parts.size(), 2u);
	// Where a plain record is cut is left open; the parts must add up to 1612 bytes and join in
	// order.
	EXPECT_EQ(g_parts[0].size() + g_parts[1].size(), 1612u);
	sim::Bytes joined = g_parts[0];
	joined.insert(joined.end(), g_parts[1].begin(), g_parts[1].end());
	EXPECT_EQ(joined, pattern(1612, 1));
}

TEST_F(Backend, Parameters)
{
	sim::Iface &vap = *r.find("ath0");
	vap.set_param(200, 616, 6);
	vap.set_param_text(200, 798, "mld0");
	r.find("wifi0")->set_param(200, 0x1059, 12);
	uint32_t v = 0;
	ASSERT_EQ(getparam("ath0", 200, 616, &v, 4), 0);
	EXPECT_EQ(v, 6u);
	ASSERT_EQ(getparam("wifi0", 200, 0x1059, &v, 4), 0);
	EXPECT_EQ(v, 12u);
	char text[16] = {};
	ASSERT_EQ(getparam("ath0", 200, 798, text, sizeof text), 0);
	EXPECT_STREQ(text, "mld0");
	EXPECT_LT(getparam("ath0", 200, 617, &v, 4), 0);
	EXPECT_LT(getparam("ath0", 313, 616, &v, 4), 0); /* another command's table */

	r.truncate_next({sim::Kind::getparam, 798, std::nullopt}, 2);
	// Clears the earlier "mld0", so that the two bytes of the shortened reply are followed by a
	// terminator.
	memset(text, 0, sizeof text);
	ASSERT_EQ(getparam("ath0", 200, 798, text, sizeof text), 0);
	EXPECT_STREQ(text, "ml");

	uint32_t one = 1;
	wifi_cmd_desc d = {};
	d.data = &one;
	d.length = 4;
	ASSERT_EQ(wifi_cfg80211_send_setparam_command(&ctx, 200, 4501, "ath0", &d, 4, 0), 0);
	EXPECT_EQ(vap.param_u32(200, 4501), 1u);
	auto log = r.log({sim::Kind::setparam, 4501, "ath0"});
	ASSERT_EQ(log.size(), 1u);
	EXPECT_EQ(log[0].cmd, 200);
	// The value is logged in host byte order, so 1 comes first on a little-endian machine.
	EXPECT_EQ(log[0].data, (sim::Bytes{1, 0, 0, 0}));
}

TEST_F(Backend, VendorCommandsReachTheirHandler)
{
	sim::Bytes seen;
	std::string seen_if;
	// The handler captures locals by reference, so it may run only while this test does. Its two
	// byte strings come back as two reply parts.
	r.on_vendor(334, [&](const std::string &ifname, const sim::Bytes &attrs) {
		seen_if = ifname;
		seen = attrs;
		return sim::Reply{0, 0, {{1, 2, 3, 4}, {5, 6, 7, 8, 9, 10, 11, 12}}, {}};
	});
	nl_msg *msg = wifi_cfg80211_prepare_command(&ctx, 334, "ath0");
	ASSERT_NE(msg, nullptr);
	nlattr *nest = start_vendor_data(msg);
	ASSERT_NE(nest, nullptr);
	ASSERT_EQ(nla_put_u8(msg, 3, 0x42), 0);
	end_vendor_data(msg, nest);
	wifi_cmd_desc d = {};
	d.want_attrs = 1;
	d.reply_cb = collect_attrs;
	ASSERT_EQ(send_nlmsg(&ctx, msg, &d), 0);
	EXPECT_EQ(seen_if, "ath0");
	/* one attribute: length 5, type 3, the byte, three bytes of padding */
	EXPECT_EQ(seen, (sim::Bytes{5, 0, 3, 0, 0x42, 0, 0, 0}));
	ASSERT_EQ(g_parts.size(), 2u);
	EXPECT_EQ(g_parts[1], (sim::Bytes{5, 6, 7, 8, 9, 10, 11, 12}));
	EXPECT_EQ(r.log({sim::Kind::vendor, 334, "ath0"})[0].data, seen);

	msg = wifi_cfg80211_prepare_command(&ctx, 335, "ath0");
	ASSERT_NE(msg, nullptr);
	// Building a message for a number without a handler works; the error appears when it is sent.
	EXPECT_EQ(send_nlmsg(&ctx, msg, &d), -EOPNOTSUPP);
}

TEST_F(Backend, EventsReachLiveContexts)
{
	ASSERT_EQ(wifi_nl80211_start_event_thread(&ctx), 0);
	EXPECT_EQ(r.emit_event("ath0", 178, {1, 2, 3}), 1);

	/* A firmware request answered by events after its reply. */
	r.on_generic(250, [](const std::string &ifname, const sim::Bytes &req, size_t) {
		return sim::Reply{0, 0, {}, {{ifname, 195, req}}};
	});
	// This event is queued behind the one the handler returns, so {9} is expected last.
	r.emit_after({sim::Kind::generic, 250, std::nullopt}, {"wifi0", 195, {9}});
	sim::Bytes req = {0xde, 0xad};
	ASSERT_EQ(generic("wifi0", 250, req.data(), 2, 2), 0);
	// Callbacks may still be pending when the command returns; without the flush the copy below
	// could miss events.
	r.flush_events();

	// A local copy taken under the lock hides the global of the same name, so the checks need no
	// lock.
	auto g_events = events();
	ASSERT_EQ(g_events.size(), 3u);
	EXPECT_EQ(g_events[0].ifname, "ath0");
	EXPECT_EQ(g_events[0].sub_cmd, 178u);
	EXPECT_EQ(g_events[0].data, (sim::Bytes{1, 2, 3}));
	EXPECT_EQ(g_events[1].data, req);
	EXPECT_EQ(g_events[2].data, sim::Bytes{9});
}

TEST_F(Backend, FailingCommandsAndVanishingInterfaces)
{
	sim::Iface &vap = *r.find("ath0");
	vap.set_param(200, 616, 6);
	uint32_t v;
	r.fail({sim::Kind::getparam, 616, std::nullopt}, 1, EBUSY);
	EXPECT_EQ(getparam("ath0", 200, 616, &v, 4), -EBUSY);
	EXPECT_EQ(getparam("ath0", 200, 616, &v, 4), 0);
	// No command number matches any generic command on ath0, and no error number means EIO. The
	// radio stays unaffected and answers with an empty list.
	r.fail({sim::Kind::generic, std::nullopt, "ath0"}, sim::ALWAYS);
	sim::Bytes buf(3072);
	for (int k = 0; k < 3; ++k)
		EXPECT_EQ(generic("ath0", 214, buf.data(), 3072, 3072), -EIO);
	EXPECT_EQ(generic("wifi0", 214, buf.data(), 3072, 3072), 0);

	// Counting starts here: two more requests are answered, the third gets -ENODEV and the
	// interface is gone from the model.
	r.vanish_after("wifi0", 2);
	EXPECT_EQ(generic("wifi0", 214, buf.data(), 3072, 3072), 0);
	EXPECT_EQ(generic("wifi0", 214, buf.data(), 3072, 3072), 0);
	EXPECT_EQ(generic("wifi0", 214, buf.data(), 3072, 3072), -ENODEV);
	EXPECT_EQ(r.find("wifi0"), nullptr);
}

} /* namespace */
