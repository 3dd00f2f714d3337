/* Vendor events: queues, the event thread, and the end of delivery at destroy. */
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "fake_backend.h"

namespace {

struct Delivered {
	std::string ifname;
	uint32_t sub_cmd;
	std::vector<uint8_t> data;
	std::thread::id thread;
	uintptr_t data_addr; /* where the callback found the data */
};

std::mutex g_mu;
std::vector<Delivered> g_events;

void record_event(char *ifname, uint32_t sub_cmd, uint8_t *data, size_t len)
{
	std::lock_guard<std::mutex> lk(g_mu);
	g_events.push_back({ifname, sub_cmd, std::vector<uint8_t>(data, data + len),
			    std::this_thread::get_id(), reinterpret_cast<uintptr_t>(data)});
}

std::vector<Delivered> take_events()
{
	std::lock_guard<std::mutex> lk(g_mu);
	return std::exchange(g_events, {});
}

void emit_numbered(uint32_t first, uint32_t count)
{
	for (uint32_t i = first; i < first + count; i++)
		wifi_chan_emit_event("ath0", 178, &i, sizeof i);
}

uint32_t number_of(const Delivered &e)
{
	uint32_t v = 0;
	EXPECT_EQ(e.data.size(), sizeof v);
	memcpy(&v, e.data.data(), sizeof v);
	return v;
}

class EventsTest : public ChannelTest {
protected:
	void SetUp() override
	{
		ChannelTest::SetUp();
		take_events();
	}
};

TEST_F(EventsTest, DeliveredInOrderOnTheEventThreadIncludingEarlyOnes)
{
	ctx.event_cb = record_event;
	emit_numbered(0, 3); /* before the thread exists: they wait in the queue */
	const uint8_t payload[] = {1, 2, 3, 4, 5};
	EXPECT_EQ(wifi_chan_emit_event("wifi0", 7, payload, sizeof payload), 1);
	ASSERT_EQ(wifi_nl80211_start_event_thread(&ctx), 0);
	emit_numbered(3, 3);
	wifi_chan_flush_events();

	auto ev = take_events();
	ASSERT_EQ(ev.size(), 7u);
	std::vector<uint32_t> order;
	for (auto &e : ev) {
		EXPECT_NE(e.thread, std::this_thread::get_id());
		EXPECT_EQ(e.thread, ev[0].thread);
		if (e.sub_cmd == 178)
			order.push_back(number_of(e));
	}
	EXPECT_EQ(order, (std::vector<uint32_t>{0, 1, 2, 3, 4, 5}));
	EXPECT_EQ(ev[3].ifname, "wifi0");
	EXPECT_EQ(ev[3].sub_cmd, 7u);
	EXPECT_EQ(ev[3].data, std::vector<uint8_t>(payload, payload + sizeof payload));
}

/*
 * Callbacks parse the data as netlink attributes in place: it must be
 * aligned for any field, whatever the length of the interface name.
 */
TEST_F(EventsTest, DataIsHandedOverEightByteAligned)
{
	ctx.event_cb = record_event;
	ASSERT_EQ(wifi_nl80211_start_event_thread(&ctx), 0);
	const char names[] = "abcdefghijklmno";
	const size_t lengths[] = {0, 1, 3, 8, 13};
	std::vector<uint8_t> payload(13);
	for (size_t k = 0; k < payload.size(); k++)
		payload[k] = static_cast<uint8_t>(0xa0 + k);
	for (size_t n = 1; n < sizeof names; n++)
		for (size_t len : lengths)
			wifi_chan_emit_event(std::string(names, n).c_str(),
					     static_cast<uint32_t>(n), payload.data(), len);
	wifi_chan_flush_events();
	auto ev = take_events();
	ASSERT_EQ(ev.size(), (sizeof names - 1) * std::size(lengths));
	for (size_t k = 0; k < ev.size(); k++) {
		const Delivered &e = ev[k];
		size_t len = lengths[k % std::size(lengths)];
		SCOPED_TRACE(e.ifname + " with " + std::to_string(len) + " bytes");
		EXPECT_EQ(e.data_addr % 8, 0u);
		EXPECT_EQ(e.ifname, std::string(names, e.sub_cmd));
		EXPECT_EQ(e.data, std::vector<uint8_t>(payload.begin(), payload.begin() + len));
	}
}

TEST_F(EventsTest, CallbackIsReadAtDeliveryAndNullDrops)
{
	ASSERT_EQ(wifi_nl80211_start_event_thread(&ctx), 0);
	ASSERT_EQ(wifi_nl80211_start_event_thread(&ctx), 0); /* no second thread */
	emit_numbered(0, 2);
	wifi_chan_flush_events();
	ctx.event_cb = record_event;
	emit_numbered(2, 2);
	wifi_chan_flush_events();
	auto ev = take_events();
	ASSERT_EQ(ev.size(), 2u);
	EXPECT_EQ(ev[0].thread, ev[1].thread);
	EXPECT_EQ(number_of(ev[0]), 2u);
	EXPECT_EQ(number_of(ev[1]), 3u);
}

TEST_F(EventsTest, EveryLiveContextGetsItsOwnCopy)
{
	wifi_socket_context sc{};
	ASSERT_EQ(init_socket_context(&sc, 790, 791), 0);
	sc.cmd_ctx.event_cb = record_event;
	ctx.event_cb = record_event;
	ASSERT_EQ(start_event_thread(&sc), 0);
	ASSERT_EQ(wifi_nl80211_start_event_thread(&ctx), 0);
	EXPECT_EQ(wifi_chan_emit_event("ath2", 1, "x", 1), 2);
	wifi_chan_flush_events();
	auto ev = take_events();
	ASSERT_EQ(ev.size(), 2u);
	EXPECT_NE(ev[0].thread, ev[1].thread);
	destroy_socket_context(&sc);
	EXPECT_EQ(wifi_chan_emit_event("ath2", 1, "x", 1), 1);
	wifi_chan_flush_events();
	EXPECT_EQ(take_events().size(), 1u);
}

TEST_F(EventsTest, SecondSetUpKeepsTheRunningThread)
{
	wifi_socket_context sc{};
	ASSERT_EQ(init_socket_context(&sc, 777, 778), 0);
	sc.cmd_ctx.event_cb = record_event;
	ASSERT_EQ(start_event_thread(&sc), 0);
	ASSERT_EQ(init_socket_context(&sc, 777, 778), 0);
	/*
	 * Queued on ctx (no thread, no callback) and once on sc: the second
	 * set-up added no context of its own.
	 */
	uint32_t n = 0;
	EXPECT_EQ(wifi_chan_emit_event("ath0", 178, &n, sizeof n), 2);
	wifi_chan_flush_events();
	EXPECT_EQ(take_events().size(), 1u);
	destroy_socket_context(&sc);
	destroy_socket_context(&sc); /* a second release is harmless */
	wifi_destroy_nl80211(nullptr);
	EXPECT_LT(start_event_thread(&sc), 0);
	EXPECT_LT(start_event_thread(nullptr), 0);
	EXPECT_LT(init_socket_context(nullptr, 1, 2), 0);
	EXPECT_LT(wifi_init_nl80211(nullptr), 0);
}

TEST_F(EventsTest, QueueIsBoundedAndCountsWhatItDrops)
{
	EXPECT_LT(wifi_chan_emit_event(nullptr, 1, "x", 1), 0);
	EXPECT_LT(wifi_chan_emit_event("ath0", 1, nullptr, 4), 0);
	ctx.event_cb = record_event;
	unsigned long dropped = wifi_chan_dropped_events();
	constexpr uint32_t limit = 4096;
	emit_numbered(0, limit + 10);
	EXPECT_EQ(wifi_chan_dropped_events() - dropped, 10u);
	ASSERT_EQ(wifi_nl80211_start_event_thread(&ctx), 0);
	wifi_chan_flush_events();
	auto ev = take_events();
	ASSERT_EQ(ev.size(), limit);
	EXPECT_EQ(number_of(ev.front()), 0u);
	EXPECT_EQ(number_of(ev.back()), limit - 1); /* the newest were dropped */
}

/*
 * Destroy while events stream in: no callback of the context may run once
 * destroy has returned.
 */
std::atomic<bool> g_destroyed;
std::atomic<int> g_late_calls;
std::atomic<int> g_calls;

void watch_destroy(char *, uint32_t, uint8_t *, size_t)
{
	if (g_destroyed.load())
		g_late_calls++;
	g_calls++;
	/* Stay a while, so that destroy usually meets a running callback. */
	for (int i = 0; i < 200; i++)
		std::this_thread::yield();
	if (g_destroyed.load())
		g_late_calls++;
}

TEST_F(EventsTest, NoCallbackAfterDestroy)
{
	for (int round = 0; round < 20; round++) {
		SCOPED_TRACE(round);
		/*
		 * On the heap and freed right after destroy, so that a channel
		 * still reading the context shows under ASan.
		 */
		auto c = std::make_unique<wifi_cmd_context>();
		ASSERT_EQ(wifi_init_nl80211(c.get()), 0);
		c->event_cb = watch_destroy;
		g_destroyed = false;
		g_late_calls = 0;
		g_calls = 0;
		ASSERT_EQ(wifi_nl80211_start_event_thread(c.get()), 0);
		std::thread producer([] { emit_numbered(0, 500); });
		while (g_calls.load() == 0)
			std::this_thread::yield();
		wifi_destroy_nl80211(c.get());
		g_destroyed = true;
		EXPECT_EQ(c->chan_priv[0], nullptr);
		c.reset();
		producer.join();
		wifi_chan_flush_events();
		EXPECT_EQ(g_late_calls.load(), 0);
	}
}

/* Destroy from the context's own callback ends delivery without a deadlock. */
wifi_cmd_context g_self_ctx;
std::atomic<int> g_self_calls;
void destroy_self(char *, uint32_t, uint8_t *, size_t)
{
	g_self_calls++;
	wifi_destroy_nl80211(&g_self_ctx);
}

TEST_F(EventsTest, DestroyFromOwnCallback)
{
	g_self_ctx = wifi_cmd_context{};
	g_self_calls = 0;
	ASSERT_EQ(wifi_init_nl80211(&g_self_ctx), 0);
	g_self_ctx.event_cb = destroy_self;
	emit_numbered(0, 5);
	ASSERT_EQ(wifi_nl80211_start_event_thread(&g_self_ctx), 0);
	wifi_chan_flush_events();
	EXPECT_EQ(g_self_calls.load(), 1);
	emit_numbered(5, 1);
	wifi_chan_flush_events();
	EXPECT_EQ(g_self_calls.load(), 1);
}

} /* namespace */
