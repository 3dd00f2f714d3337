/* Vendor nl80211 messages: what the backend decodes, and the replies. */
#include <netlink/attr.h>
#include <netlink/msg.h>

#include <cstring>

#include "fake_backend.h"

namespace {

// Runs vendor commands from message building to reply delivery against the fake backend. The
// fixture installs a vendor handler that copies what it is handed, plays the scripted reply parts
// into the sink and returns a scripted code. A test sets those parts and that code, builds a
// message, optionally adds attributes between start_vendor_data and end_vendor_data, and passes it
// to send_nlmsg. The copies are compared only after the send, when the message itself is gone.
struct VendorSeen {
	std::string ifname;
	int sub_cmd = -1;
	std::vector<uint8_t> attrs;
	bool had_attrs = false;
};

class VendorTest : public ChannelTest {
protected:
	void SetUp() override
	{
		ChannelTest::SetUp();
		// The backend table looks this handler up at call time, so it can be installed after the
		// base set-up has attached the fake.
		fake.vendor = [this](const char *ifname, int sub_cmd, const void *attrs, size_t len,
				     wifi_reply_sink *sink) {
			seen.ifname = ifname;
			seen.sub_cmd = sub_cmd;
			seen.had_attrs = attrs != nullptr;
			auto *p = static_cast<const uint8_t *>(attrs);
			// A null pointer with length 0 gives an empty range here, so a message without
			// attributes needs no separate branch.
			seen.attrs.assign(p, p + len);
			for (auto &r : replies)
				EXPECT_EQ(wifi_reply_part(sink, r.data(), r.size()), 0);
			return result;
		};
	}

	VendorSeen seen;
	std::vector<std::vector<uint8_t>> replies;
	int result = 0;
};

TEST_F(VendorTest, BackendGetsExactlyTheAttributesPutIn)
{
	nl_msg *msg = wifi_cfg80211_prepare_command(&ctx, 334, "ath0");
	ASSERT_NE(msg, nullptr);
	nlattr *nest = start_vendor_data(msg);
	ASSERT_NE(nest, nullptr);
	const uint8_t blob[6] = {0xde, 0xad, 0xbe, 0xef, 0x01, 0x02};
	ASSERT_EQ(nla_put_u8(msg, 1, 3), 0);
	ASSERT_EQ(nla_put_u32(msg, 7, 0x1ffffbf), 0);
	ASSERT_EQ(nla_put(msg, 2, sizeof blob, blob), 0);
	ASSERT_EQ(nla_put_flag(msg, 9), 0);
	ASSERT_EQ(nla_put_u64(msg, 4, 0x0102030405060708ull), 0);
	end_vendor_data(msg, nest);

	// The expected bytes are encoded by hand in the same order as above, without the header of the
	// enclosing nest. With padding the five attributes take 8 + 8 + 12 + 4 + 12 = 44 bytes; the
	// 6-byte blob, for example, has length field 10 and two zero bytes after it.
	std::vector<uint8_t> want;
	put_attr(want, 1, {3});
	put_attr(want, 7, u32_bytes(0x1ffffbf));
	put_attr(want, 2, std::vector<uint8_t>(blob, blob + sizeof blob));
	put_attr(want, 9, {});
	uint64_t v64 = 0x0102030405060708ull;
	std::vector<uint8_t> b64(8);
	memcpy(b64.data(), &v64, 8);
	put_attr(want, 4, b64);

	wifi_cmd_desc d{};
	ASSERT_EQ(send_nlmsg(&ctx, msg, &d), 0);
	EXPECT_EQ(seen.ifname, "ath0");
	EXPECT_EQ(seen.sub_cmd, 334);
	EXPECT_EQ(seen.attrs, want);
}

TEST_F(VendorTest, MessageWithoutVendorDataReachesTheBackend)
{
	nl_msg *msg = wifi_cfg80211_prepare_command(&ctx, 12, "wifi1");
	ASSERT_NE(msg, nullptr);
	wifi_cmd_desc d{};
	ASSERT_EQ(send_nlmsg(&ctx, msg, &d), 0);
	EXPECT_EQ(seen.ifname, "wifi1");
	EXPECT_EQ(seen.sub_cmd, 12);
	EXPECT_TRUE(seen.attrs.empty());
}

std::vector<std::vector<uint8_t>> g_reply_attrs;
std::vector<size_t> g_reply_len3;
void record_attrs(wifi_cmd_desc *d)
{
	// The descriptor is reused for each part, so the bytes and length must be copied during the
	// call.
	auto *p = static_cast<uint8_t *>(d->vendor_attrs);
	g_reply_attrs.emplace_back(p, p + d->vendor_attrs_len);
	g_reply_len3.push_back(d->length);
}

TEST_F(VendorTest, EachReplyPartReachesTheCallbackBeforeReturn)
{
	std::vector<uint8_t> a, b;
	put_attr(a, 1, u32_bytes(42));
	put_attr(b, 2, {1, 2, 3});
	put_attr(b, 3, u32_bytes(7));
	replies = {a, b};
	g_reply_attrs.clear();
	g_reply_len3.clear();

	uint8_t send_record[16] = {};
	wifi_cmd_desc d{};
	d.data = send_record;
	// Goes in as 16, but the callback sees the size of the current part instead: 8 for a, then 16
	// for b.
	d.length = sizeof send_record;
	d.want_attrs = 1;
	d.reply_cb = record_attrs;
	nl_msg *msg = wifi_cfg80211_prepare_command(&ctx, 334, "ath0");
	ASSERT_NE(msg, nullptr);
	ASSERT_EQ(send_nlmsg(&ctx, msg, &d), 0);
	ASSERT_EQ(g_reply_attrs.size(), 2u);
	EXPECT_EQ(g_reply_attrs[0], a);
	EXPECT_EQ(g_reply_attrs[1], b);
	EXPECT_EQ(g_reply_len3, (std::vector<size_t>{a.size(), b.size()}));
	EXPECT_EQ(d.data, send_record); /* word 0 stays the caller's */

	/* The second part parses with libnl to its two attributes. */
	nlattr *tb[4] = {};
	// The descriptor still points at the last part after the send returns. Maximum type 3 needs
	// the four slots of tb, since index 0 counts too.
	ASSERT_EQ(nla_parse(tb, 3, static_cast<nlattr *>(d.vendor_attrs),
			    static_cast<int>(d.vendor_attrs_len), nullptr),
		  0);
	ASSERT_NE(tb[3], nullptr);
	EXPECT_EQ(nla_get_u32(tb[3]), 7u);
}

TEST_F(VendorTest, FailuresAreNegativeAndTheMessageIsAlwaysTaken)
{
	wifi_cmd_desc d{};
	EXPECT_LT(send_nlmsg(&ctx, nullptr, &d), 0);
	/* Each of these messages is freed by send_nlmsg; ASan's leak check sees any that is not. */
	EXPECT_LT(send_nlmsg(&ctx, wifi_cfg80211_prepare_command(&ctx, 334, "ath0"), nullptr), 0);
	EXPECT_LT(send_nlmsg(nullptr, wifi_cfg80211_prepare_command(&ctx, 334, "ath0"), &d), 0);
	// Zeroed and never passed to wifi_init_nl80211, so both sending and preparing on it must fail.
	wifi_cmd_context other{};
	EXPECT_LT(send_nlmsg(&other, wifi_cfg80211_prepare_command(&ctx, 334, "ath0"), &d), 0);
	// The backend's own error code has to come back unchanged.
	result = -19;
	EXPECT_EQ(send_nlmsg(&ctx, wifi_cfg80211_prepare_command(&ctx, 334, "ath9"), &d), -19);
	EXPECT_EQ(seen.ifname, "ath9");

	/* A message that is not a vendor command of this channel. */
	nl_msg *foreign = nlmsg_alloc_simple(0x30, 0);
	ASSERT_NE(foreign, nullptr);
	// An unchanged count shows that the foreign message was refused before it reached the backend.
	int calls = fake.calls;
	EXPECT_LT(send_nlmsg(&ctx, foreign, &d), 0);
	EXPECT_EQ(fake.calls, calls);

	EXPECT_EQ(wifi_cfg80211_prepare_command(nullptr, 334, "ath0"), nullptr);
	EXPECT_EQ(wifi_cfg80211_prepare_command(&ctx, 334, nullptr), nullptr);
	EXPECT_EQ(wifi_cfg80211_prepare_command(&other, 334, "ath0"), nullptr);
	EXPECT_EQ(start_vendor_data(nullptr), nullptr);
	end_vendor_data(nullptr, nullptr);
}

} /* namespace */
