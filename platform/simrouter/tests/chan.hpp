/* A channel context for tests that drive the model through the real channel. */
#ifndef SIMROUTER_TEST_CHAN_HPP
#define SIMROUTER_TEST_CHAN_HPP

#include <string.h>

#include <gtest/gtest.h>
#include <netlink/msg.h>

#include <mutex>
#include <vector>

#include "simrouter.hpp"
#include "wifi_channel.h"

namespace simtest {

/* Reply parts as the descriptor showed them to the reply callback. */
inline std::vector<sim::Bytes> g_parts;
inline size_t g_offer = 0;

inline void collect_data(wifi_cmd_desc *d)
{
	auto *p = static_cast<uint8_t *>(d->data);
	g_parts.emplace_back(p, p + d->length);
	d->length = g_offer; /* offer the whole size again, as station-list handlers do */
}

inline void collect_attrs(wifi_cmd_desc *d)
{
	auto *p = static_cast<uint8_t *>(d->vendor_attrs);
	g_parts.emplace_back(p, p + d->vendor_attrs_len);
}

inline std::mutex g_ev_mu;
inline std::vector<sim::Event> g_events;

inline void on_event(char *ifname, uint32_t sub_cmd, uint8_t *data, size_t len)
{
	std::lock_guard g(g_ev_mu);
	g_events.push_back({ifname, sub_cmd, sim::Bytes(data, data + len)});
}

inline std::vector<sim::Event> events()
{
	std::lock_guard g(g_ev_mu);
	return g_events;
}

struct Chan {
	wifi_cmd_context ctx;

	Chan()
	{
		g_parts.clear();
		{
			std::lock_guard g(g_ev_mu);
			g_events.clear();
		}
		memset(&ctx, 0, sizeof ctx);
		ctx.cmd_sock_id = 779;
		ctx.event_sock_id = 781;
		ctx.event_cb = on_event;
		EXPECT_EQ(wifi_init_nl80211(&ctx), 0);
	}
	~Chan() { wifi_destroy_nl80211(&ctx); }

	int generic(const char *ifname, int sub, void *buf, size_t buf_len, size_t len,
		    wifi_reply_cb cb = nullptr, int32_t *result = nullptr)
	{
		wifi_cmd_desc d = {};
		d.data = buf;
		d.length = buf_len;
		d.reply_cb = cb;
		g_offer = buf_len;
		int rc = wifi_cfg80211_send_generic_command(&ctx, 74, sub, ifname, &d, len);
		if (result)
			*result = d.result;
		return rc;
	}
	int getparam(const char *ifname, int cmd, int param, void *buf, size_t len)
	{
		wifi_cmd_desc d = {};
		d.data = buf;
		d.length = len;
		return wifi_cfg80211_send_getparam_command(&ctx, cmd, param, ifname, &d, len);
	}
	/*
	 * Vendor command `sub` whose vendor data is `attrs`, bytes as they are
	 * (an attribute stream); the reply parts land in g_parts.
	 */
	int vendor(const char *ifname, int sub, const sim::Bytes &attrs = {})
	{
		g_parts.clear();
		nl_msg *msg = wifi_cfg80211_prepare_command(&ctx, sub, ifname);
		if (!msg)
			return -1000;
		if (!attrs.empty()) {
			nlattr *nest = start_vendor_data(msg);
			void *room = nest ? nlmsg_reserve(msg, attrs.size(), 4) : nullptr;
			if (!room) {
				nlmsg_free(msg);
				return -1001;
			}
			memcpy(room, attrs.data(), attrs.size());
			end_vendor_data(msg, nest);
		}
		wifi_cmd_desc d = {};
		d.want_attrs = 1;
		d.reply_cb = collect_attrs;
		return send_nlmsg(&ctx, msg, &d);
	}
};

} /* namespace simtest */

#endif
