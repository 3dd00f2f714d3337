/* Generic, get-parameter and set-parameter commands through a fake backend. */
#include <netlink/attr.h>

#include <array>
#include <cstring>
#include <thread>

#include "fake_backend.h"

namespace {

constexpr uint8_t GUARD = 0xA5;

/* A 16-byte buffer with guard bytes after it, so a copy past word 3 shows. */
struct GuardedBuffer {
	std::array<uint8_t, 64> bytes;
	GuardedBuffer() { bytes.fill(GUARD); }
	uint8_t *data() { return bytes.data(); }
	// `from` is the first offset that must be untouched; a stray write of the GUARD value itself
	// would not show.
	bool guards_intact(size_t from) const
	{
		for (size_t i = from; i < bytes.size(); i++)
			if (bytes[i] != GUARD)
				return false;
		return true;
	}
};

struct SeenPart {
	std::vector<uint8_t> data;
	size_t length;
	std::thread::id thread;
};

/* What the reply callback saw, and what it puts back into word 3. */
std::vector<SeenPart> g_seen;
// Indexed by part number; parts past its end leave word 3 as the channel set it.
std::vector<size_t> g_put_back;

void record_part(wifi_cmd_desc *d)
{
	auto *p = static_cast<uint8_t *>(d->data);
	// The bytes are copied out because the next part overwrites the same buffer.
	g_seen.push_back(
		{std::vector<uint8_t>(p, p + d->length), d->length, std::this_thread::get_id()});
	size_t i = g_seen.size() - 1;
	if (i < g_put_back.size())
		d->length = g_put_back[i];
}

// Consecutive byte values from `base`, so shifted data compares unequal: pattern(3, 0x10) gives
// 0x10, 0x11, 0x12.
std::vector<uint8_t> pattern(size_t n, uint8_t base)
{
	std::vector<uint8_t> v(n);
	for (size_t i = 0; i < n; i++)
		v[i] = static_cast<uint8_t>(base + i);
	return v;
}

class CommandsTest : public ChannelTest {
protected:
	void SetUp() override
	{
		ChannelTest::SetUp();
		// These globals outlive a test, and parts left from an earlier one would shift the index
		// into g_put_back.
		g_seen.clear();
		g_put_back.clear();
	}
};

TEST_F(CommandsTest, GenericRepliesAreCutToWordThreeAndDeliveredBeforeReturn)
{
	/* Parts of 10, 30 and 12 bytes; the callback puts back 8, then 16. */
	const std::vector<std::vector<uint8_t>> parts = {pattern(10, 0x10), pattern(30, 0x40),
							 pattern(12, 0x80)};
	// Word 3 through the run: 16 takes part one whole and becomes 10, then the callback sets 8;
	// part two is cut from 30 to 8, then the callback sets 16; part three fits and makes it 12.
	fake.generic = [&](const char *, int, int, void *, size_t, size_t, wifi_reply_sink *sink,
			   int32_t *) {
		for (auto &p : parts)
			EXPECT_EQ(wifi_reply_part(sink, p.data(), p.size()), 0);
		/* The next part is offered what the last callback put back. */
		return 0;
	};
	g_put_back = {8, 16, 16};
	GuardedBuffer buf;
	wifi_cmd_desc d{};
	d.data = buf.data();
	d.length = 16;
	d.reply_cb = record_part;

	ASSERT_EQ(wifi_cfg80211_send_generic_command(&ctx, 74, 214, "ath0", &d, 16), 0);
	ASSERT_EQ(g_seen.size(), 3u);
	EXPECT_EQ(g_seen[0].data, parts[0]); /* 10 of 16 */
	EXPECT_EQ(g_seen[1].data,
		  std::vector<uint8_t>(parts[1].begin(), parts[1].begin() + 8)); /* cut to 8 */
	EXPECT_EQ(g_seen[2].data, parts[2]);                                     /* 12 of 16 */
	// wifi_reply_part calls the callback directly, so it runs on the sending thread rather than an
	// event thread.
	for (auto &s : g_seen)
		EXPECT_EQ(s.thread, std::this_thread::get_id());
	EXPECT_TRUE(buf.guards_intact(16));
}

TEST_F(CommandsTest, GenericPassesTheRequestAndSetsWordFour)
{
	std::string seen_if;
	int seen_vendor = 0, seen_sub = 0;
	size_t seen_req_len = 0, seen_buf_len = 0;
	std::vector<uint8_t> seen_req;
	fake.generic = [&](const char *ifname, int vendor_cmd, int sub_cmd, void *req,
			   size_t req_len, size_t buf_len, wifi_reply_sink *, int32_t *result) {
		seen_if = ifname;
		seen_vendor = vendor_cmd;
		seen_sub = sub_cmd;
		seen_req_len = req_len;
		seen_buf_len = buf_len;
		auto *p = static_cast<uint8_t *>(req);
		seen_req.assign(p, p + req_len);
		p[0] = 0xEE; /* the driver answers in place */
		*result = 1234;
		return 0;
	};
	std::array<uint8_t, 24> buf = {1, 2, 3, 4, 5, 6};
	wifi_cmd_desc d{};
	d.data = buf.data();
	d.length = buf.size();
	// The command length 6 is shorter than the 24-byte buffer, so the backend must see the two as
	// separate values.
	ASSERT_EQ(wifi_cfg80211_send_generic_command(&ctx, 74, 224, "ath1", &d, 6), 0);
	EXPECT_EQ(seen_if, "ath1");
	EXPECT_EQ(seen_vendor, 74);
	EXPECT_EQ(seen_sub, 224);
	EXPECT_EQ(seen_req_len, 6u);
	EXPECT_EQ(seen_buf_len, buf.size());
	EXPECT_EQ(seen_req, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
	EXPECT_EQ(buf[0], 0xEE);
	EXPECT_EQ(d.result, 1234);

	/* A command length beyond the buffer (word 3) is bounded by the buffer. */
	ASSERT_EQ(wifi_cfg80211_send_generic_command(&ctx, 74, 224, "ath1", &d, 3072), 0);
	// Word 3 is still 24, since the backend handed over no reply part, so min(3072, 24) gives 24.
	EXPECT_EQ(seen_req_len, buf.size());

	/* Without a reply callback a part still lands in the buffer, with its length in word 3. */
	fake.generic = [](const char *, int, int, void *, size_t, size_t, wifi_reply_sink *sink,
			  int32_t *) {
		// A local array will do, because wifi_reply_part copies the bytes before it returns.
		const uint8_t part[3] = {7, 8, 9};
		return wifi_reply_part(sink, part, sizeof part);
	};
	ASSERT_EQ(wifi_cfg80211_send_generic_command(&ctx, 74, 214, "ath1", &d, 4), 0);
	EXPECT_EQ(d.length, 3u);
	EXPECT_EQ(std::vector<uint8_t>(buf.begin(), buf.begin() + 3),
		  (std::vector<uint8_t>{7, 8, 9}));
}

TEST_F(CommandsTest, FailedGenericSendLeavesTheDescriptorAlone)
{
	fake.generic = [](const char *, int, int, void *, size_t, size_t, wifi_reply_sink *,
			  int32_t *result) {
		*result = 99;
		// The send returns on a negative result before it copies `*result`, so the 99 is
		// discarded.
		return -19; /* unknown interface */
	};
	uint8_t buf[8] = {};
	wifi_cmd_desc d{};
	d.data = buf;
	d.length = sizeof buf;
	// Differs from both zero and the backend's 99, so a write of either to word 4 shows.
	d.result = -7;
	EXPECT_EQ(wifi_cfg80211_send_generic_command(&ctx, 74, 214, "nosuch0", &d, 8), -19);
	EXPECT_EQ(d.result, -7);
	EXPECT_EQ(d.length, sizeof buf);
}

/* Attribute 1 of a get-parameter reply, parsed as a host would parse it. */
struct ParsedParam {
	bool present;
	std::vector<uint8_t> payload;
};

ParsedParam parse_param_attrs(const wifi_cmd_desc &d)
{
	// Two slots, since nla_parse fills the indexes up to the highest type it is given, here 1.
	nlattr *tb[2] = {};
	// The stream length includes padding while nla_len below does not: a 5-byte value gives a
	// 12-byte stream (4 header, 5 value, 3 padding) and a 5-byte payload.
	EXPECT_EQ(nla_parse(tb, 1, static_cast<nlattr *>(d.vendor_attrs),
			    static_cast<int>(d.vendor_attrs_len), nullptr),
		  0);
	if (!tb[1])
		return {false, {}};
	auto *p = static_cast<uint8_t *>(nla_data(tb[1]));
	return {true, std::vector<uint8_t>(p, p + nla_len(tb[1]))};
}

TEST_F(CommandsTest, GetParamFillsWordZeroAndTheAttributeStream)
{
	struct Case {
		const char *name;
		std::vector<uint8_t> value; /* what the driver holds */
		size_t buf_len;             /* word 3 */
		std::vector<uint8_t> want;  /* delivered */
	};
	const std::vector<Case> cases = {
		{"u32", u32_bytes(6), 4, u32_bytes(6)},
		{"text", {'m', 'l', 'd', '0', 0}, 16, {'m', 'l', 'd', '0', 0}},
		{"cut to buffer", pattern(12, 1), 5, pattern(5, 1)},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		int seen_cmd = 0, seen_param = 0;
		fake.getparam = [&](const char *, int cmd, int param, void *out, size_t out_len) {
			seen_cmd = cmd;
			seen_param = param;
			// A backend may write at most `out_len` bytes. In the last case 12 held bytes become
			// 5, and the returned count sets both word 3 and the attribute's length.
			size_t n = std::min(out_len, c.value.size());
			memcpy(out, c.value.data(), n);
			return static_cast<int>(n);
		};
		GuardedBuffer buf;
		wifi_cmd_desc d{};
		d.data = buf.data();
		d.length = c.buf_len;
		ASSERT_EQ(
			wifi_cfg80211_send_getparam_command(&ctx, 200, 616, "ath0", &d, c.buf_len),
			0);
		EXPECT_EQ(seen_cmd, 200);
		EXPECT_EQ(seen_param, 616);
		EXPECT_EQ(std::vector<uint8_t>(buf.data(), buf.data() + c.want.size()), c.want);
		// Checked from word 3, not from the end of the value: in the "text" case bytes 5 to 15
		// still belong to the caller's buffer.
		EXPECT_TRUE(buf.guards_intact(c.buf_len));
		EXPECT_EQ(d.length, c.want.size());
		ParsedParam p = parse_param_attrs(d);
		EXPECT_TRUE(p.present);
		EXPECT_EQ(p.payload, c.want);
	}

	/* The 32-bit value also passes a u32 policy. */
	fake.getparam = [](const char *, int, int, void *out, size_t) {
		uint32_t v = 0xdeadbeef;
		memcpy(out, &v, 4);
		return 4;
	};
	uint32_t value = 0;
	wifi_cmd_desc d{};
	d.data = &value;
	d.length = 4;
	ASSERT_EQ(wifi_cfg80211_send_getparam_command(&ctx, 200, 114, "wifi0", &d, 4), 0);
	// With NLA_U32 nla_parse refuses a payload under four bytes, so this checks the attribute's
	// length as well as its value.
	nla_policy policy[2] = {};
	policy[1].type = NLA_U32;
	nlattr *tb[2] = {};
	ASSERT_EQ(nla_parse(tb, 1, static_cast<nlattr *>(d.vendor_attrs),
			    static_cast<int>(d.vendor_attrs_len), policy),
		  0);
	ASSERT_NE(tb[1], nullptr);
	EXPECT_EQ(nla_get_u32(tb[1]), 0xdeadbeefu);
	EXPECT_EQ(value, 0xdeadbeefu);
}

TEST_F(CommandsTest, SetParamHandsTheValueBoundedByTheBuffer)
{
	std::vector<uint8_t> seen;
	int seen_param = 0;
	fake.setparam = [&](const char *, int, int param, const void *val, size_t len) {
		seen_param = param;
		auto *p = static_cast<const uint8_t *>(val);
		seen.assign(p, p + len);
		return 0;
	};
	uint32_t one = 1;
	wifi_cmd_desc d{};
	d.data = &one;
	d.length = 4;
	ASSERT_EQ(wifi_cfg80211_send_setparam_command(&ctx, 200, 4501, "ath0", &d, 4, 0), 0);
	EXPECT_EQ(seen_param, 4501);
	EXPECT_EQ(seen, u32_bytes(1));
	// Word 3 is still 4, so the length is min(64, 4); unbounded, the backend would read past
	// `one`.
	ASSERT_EQ(wifi_cfg80211_send_setparam_command(&ctx, 200, 4501, "ath0", &d, 64, 0), 0);
	EXPECT_EQ(seen.size(), 4u);

	fake.setparam = [](const char *, int, int, const void *, size_t) { return -22; };
	EXPECT_EQ(wifi_cfg80211_send_setparam_command(&ctx, 200, 4501, "ath0", &d, 4, 0), -22);
}

TEST_F(CommandsTest, BadArgumentsFailWithoutReachingTheDriver)
{
	// All three entries succeed, so a negative result in the loop can come only from the channel's
	// own checks.
	fake.generic = [](const char *, int, int, void *, size_t, size_t, wifi_reply_sink *,
			  int32_t *) { return 0; };
	fake.getparam = [](const char *, int, int, void *, size_t) { return 0; };
	fake.setparam = [](const char *, int, int, const void *, size_t) { return 0; };
	uint8_t buf[4] = {};
	wifi_cmd_desc good{};
	good.data = buf;
	good.length = 4;
	wifi_cmd_desc no_data{};
	no_data.length = 4;
	// Valid memory, but never put on the live list, so find_live misses it and the send gives
	// -EBADF.
	wifi_cmd_context never_set_up{};

	struct Case {
		const char *name;
		wifi_cmd_context *ctx;
		const char *ifname;
		wifi_cmd_desc *desc;
	};
	// Each row spoils one argument and keeps the others valid, so a lost check shows under its own
	// name.
	const Case cases[] = {
		{"null context", nullptr, "ath0", &good},
		{"context not set up", &never_set_up, "ath0", &good},
		{"null interface", &ctx, nullptr, &good},
		{"null descriptor", &ctx, "ath0", nullptr},
		{"no data buffer", &ctx, "ath0", &no_data},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		EXPECT_LT(wifi_cfg80211_send_generic_command(c.ctx, 74, 214, c.ifname, c.desc, 4),
			  0);
		EXPECT_LT(wifi_cfg80211_send_getparam_command(c.ctx, 200, 616, c.ifname, c.desc, 4),
			  0);
		EXPECT_LT(wifi_cfg80211_send_setparam_command(c.ctx, 200, 616, c.ifname, c.desc, 4,
							      0),
			  0);
	}
	// command_target turns every row away before a backend entry is called.
	EXPECT_EQ(fake.calls, 0);
	EXPECT_LT(wifi_reply_part(nullptr, buf, 4), 0);
}

TEST(ChannelNoBackend, ModeIsZeroAndEverySendFails)
{
	// The attachment is process-wide, so the test detaches explicitly instead of relying on what
	// ran before.
	wifi_chan_attach_backend(nullptr, nullptr);
	EXPECT_EQ(get_config_mode_type(), 0);

	wifi_socket_context sc{};
	ASSERT_EQ(init_socket_context(&sc, 779, 781), 0);
	EXPECT_EQ(sc.cmd_ctx.cmd_sock_id, 779);
	EXPECT_EQ(sc.cmd_ctx.event_sock_id, 781);
	std::array<uint8_t, 8> buf = {9, 9, 9, 9, 9, 9, 9, 9};
	wifi_cmd_desc d{};
	d.data = buf.data();
	d.length = buf.size();
	d.result = 5;
	EXPECT_LT(wifi_cfg80211_send_generic_command(&sc.cmd_ctx, 74, 214, "ath0", &d, 8), 0);
	EXPECT_LT(wifi_cfg80211_send_getparam_command(&sc.cmd_ctx, 200, 616, "ath0", &d, 8), 0);
	EXPECT_LT(wifi_cfg80211_send_setparam_command(&sc.cmd_ctx, 200, 616, "ath0", &d, 8, 0), 0);
	// Building a message needs only a live context; the backend is first looked up in send_nlmsg.
	nl_msg *msg = wifi_cfg80211_prepare_command(&sc.cmd_ctx, 334, "ath0");
	ASSERT_NE(msg, nullptr);
	EXPECT_LT(send_nlmsg(&sc.cmd_ctx, msg, &d), 0); /* takes the message all the same */
	// Every send stopped at the missing backend, before the buffer or a descriptor word was
	// written.
	EXPECT_EQ(buf, (std::array<uint8_t, 8>{9, 9, 9, 9, 9, 9, 9, 9}));
	EXPECT_EQ(d.result, 5);
	EXPECT_EQ(d.length, buf.size());
	EXPECT_EQ(d.vendor_attrs, nullptr);
	// No event thread was started, so this frees the state without a join.
	destroy_socket_context(&sc);

	FakeBackend fake;
	fake.mode = 3;
	wifi_chan_attach_backend(&FakeBackend::ops, &fake);
	EXPECT_EQ(get_config_mode_type(), 3);
	// Detached before `fake` leaves scope, because the channel keeps its address.
	wifi_chan_attach_backend(nullptr, nullptr);
}

} /* namespace */
