/*
 * A scriptable driver backend for the channel tests: each test sets the
 * handlers it needs; calls without a handler fail with -95.
 */
#ifndef CHANNEL_TEST_FAKE_BACKEND_H
#define CHANNEL_TEST_FAKE_BACKEND_H

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "wifi_channel.h"
#include "wifi_channel_backend.h"

struct FakeBackend {
	int mode = 1;
	std::function<int(const char *ifname, int vendor_cmd, int sub_cmd, void *req,
			  size_t req_len, size_t buf_len, wifi_reply_sink *sink, int32_t *result)>
		generic;
	std::function<int(const char *ifname, int cmd, int param, void *out, size_t out_len)>
		getparam;
	std::function<int(const char *ifname, int cmd, int param, const void *val, size_t len)>
		setparam;
	std::function<int(const char *ifname, int sub_cmd, const void *attrs, size_t attrs_len,
			  wifi_reply_sink *sink)>
		vendor;
	int calls = 0;

	static FakeBackend &of(void *user) { return *static_cast<FakeBackend *>(user); }
	static const wifi_chan_backend ops;
};

inline const wifi_chan_backend FakeBackend::ops = {
	[](void *u) { return of(u).mode; },
	[](void *u, const char *ifname, int vendor_cmd, int sub_cmd, void *req, size_t req_len,
	   size_t buf_len, wifi_reply_sink *sink, int32_t *result) {
		auto &f = of(u);
		f.calls++;
		return f.generic ? f.generic(ifname, vendor_cmd, sub_cmd, req, req_len, buf_len,
					     sink, result)
				 : -95;
	},
	[](void *u, const char *ifname, int cmd, int param, void *out, size_t out_len) {
		auto &f = of(u);
		f.calls++;
		return f.getparam ? f.getparam(ifname, cmd, param, out, out_len) : -95;
	},
	[](void *u, const char *ifname, int cmd, int param, const void *val, size_t len) {
		auto &f = of(u);
		f.calls++;
		return f.setparam ? f.setparam(ifname, cmd, param, val, len) : -95;
	},
	[](void *u, const char *ifname, int sub_cmd, const void *attrs, size_t attrs_len,
	   wifi_reply_sink *sink) {
		auto &f = of(u);
		f.calls++;
		return f.vendor ? f.vendor(ifname, sub_cmd, attrs, attrs_len, sink) : -95;
	},
};

/* Attaches a fresh fake backend and one initialised command context. */
class ChannelTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		wifi_chan_attach_backend(&FakeBackend::ops, &fake);
		ctx = wifi_cmd_context{};
		ctx.cmd_sock_id = 777;
		ctx.event_sock_id = 778;
		ASSERT_EQ(wifi_init_nl80211(&ctx), 0);
	}
	void TearDown() override
	{
		wifi_destroy_nl80211(&ctx);
		wifi_chan_attach_backend(nullptr, nullptr);
	}

	FakeBackend fake;
	wifi_cmd_context ctx{};
};

/*
 * Netlink attribute bytes as they stand on the wire: 16-bit length (header
 * included), 16-bit type, payload, zero padding to 4 bytes.
 */
inline void put_attr(std::vector<uint8_t> &out, uint16_t type, const std::vector<uint8_t> &payload)
{
	uint16_t len = static_cast<uint16_t>(4 + payload.size());
	uint8_t hdr[4];
	memcpy(hdr, &len, 2); /* host byte order, as netlink has it */
	memcpy(hdr + 2, &type, 2);
	out.insert(out.end(), hdr, hdr + 4);
	out.insert(out.end(), payload.begin(), payload.end());
	while (out.size() % 4)
		out.push_back(0);
}

inline std::vector<uint8_t> u32_bytes(uint32_t v)
{
	std::vector<uint8_t> b(4);
	memcpy(b.data(), &v, 4);
	return b;
}

#endif /* CHANNEL_TEST_FAKE_BACKEND_H */
