/*
 * marlet's asynchronous mode under load: the driver pushes 10^5 peer
 * statistics events while the host stops the delivery in the middle of the
 * stream.  Run under ThreadSanitizer this also checks that the event thread
 * and the host's start and stop share nothing unguarded.
 */
#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "marlet.h"
#include "simrouter.hpp"

namespace {

using sim::Bytes;

constexpr uint32_t PEER_STATS_EVENT = 178;
constexpr uint32_t RX_LINK = 3;        /* cache type: receive link statistics */
constexpr size_t LINK_STATS_LEN = 112; /* shortest receive link statistics buffer */
constexpr uint64_t EVENTS = 100000;
constexpr uint64_t STOP_AFTER = EVENTS / 2;

void put_le(Bytes &b, uint64_t v, size_t n)
{
	for (size_t i = 0; i < n; i++)
		b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

/* One netlink attribute: 16-bit length, 16-bit type, payload, padding to 4. */
void put_attr(Bytes &b, uint16_t type, const Bytes &payload)
{
	put_le(b, 4 + payload.size(), 2);
	put_le(b, type, 2);
	b.insert(b.end(), payload.begin(), payload.end());
	while (b.size() % 4)
		b.push_back(0);
}

/* Event 178: cache type (1), peer MAC (2), statistics (3), cookie (4) = `seq`. */
Bytes peer_event(uint64_t seq)
{
	Bytes type, cookie;
	put_le(type, RX_LINK, 4);
	put_le(cookie, seq, 8);
	Bytes b;
	put_attr(b, 1, type);
	put_attr(b, 2, {0x00, 0x11, 0x22, 0x33, 0x44, 0x55});
	put_attr(b, 3, Bytes(LINK_STATS_LEN, 0x5a));
	put_attr(b, 4, cookie);
	return b;
}

std::mutex g_mu;
std::vector<uint64_t> g_cookies;
std::atomic<uint64_t> g_delivered{0};

/* The host: records the cookie of every delivered station object. */
void on_peer_stats(marlet_request *req, const char *)
{
	uint64_t cookie = UINT64_MAX;
	stats_obj *o = req->reply->tail;
	if (o && o->stats) {
		auto *rec = reinterpret_cast<advance_sta_data_stats *>(o->stats);
		if (rec->peer_cache)
			cookie = rec->peer_cache->cookie;
	}
	std::lock_guard<std::mutex> l(g_mu);
	g_cookies.push_back(cookie);
	g_delivered.fetch_add(1);
}

class AsyncStress : public testing::Test {
protected:
	sim::Router &r = sim::Router::get();
	marlet_reply_buffer buf{};
	marlet_request req{};

	void SetUp() override
	{
		r.reset();
		r.add_radio("wifi0", {0x00, 0x03, 0x7f, 0x12, 0x34, 0x56});
		req.level = STATS_LVL_ADVANCE;
		req.stats_type = STATS_TYPE_DATA;
		req.reply = &buf;
		req.async_cb = on_peer_stats;
		std::lock_guard<std::mutex> l(g_mu);
		g_cookies.clear();
		g_delivered = 0;
	}
	void TearDown() override
	{
		marlet_request_async_stop(&req);
		r.reset();
	}

	/*
	 * Stops the delivery while `driver` still pushes events, then ends the
	 * driver and lets every queued event go.  Nothing may reach the host
	 * after the stop returned, and the reply buffer is left empty.  Returns
	 * the deliveries counted when the stop returned.
	 */
	uint64_t stop_while_pushing(std::atomic<bool> &stopped, std::thread &driver)
	{
		EXPECT_EQ(marlet_request_async_stop(&req), 0);
		uint64_t at_stop = g_delivered.load();
		stopped = true;
		driver.join();
		r.flush_events();
		EXPECT_EQ(g_delivered.load(), at_stop) << "no delivery after stop returned";
		EXPECT_EQ(buf.head, nullptr);
		EXPECT_EQ(buf.tail, nullptr);
		return at_stop;
	}
};

TEST_F(AsyncStress, StopInTheMiddleOfAHundredThousandEvents)
{
	ASSERT_EQ(marlet_request_async_start(&req), 0);

	std::atomic<bool> stopped{false};
	std::atomic<uint64_t> accepted{0};
	std::thread driver([&] {
		for (uint64_t seq = 0; seq < EVENTS && !stopped.load(); seq++) {
			Bytes ev = peer_event(seq);
			/* A full receive queue refuses the event: offer it again. */
			while (!stopped.load() && r.emit_event("ath0", PEER_STATS_EVENT, ev) == 0)
				std::this_thread::yield();
			if (!stopped.load())
				accepted.fetch_add(1);
		}
	});

	while (g_delivered.load() < STOP_AFTER)
		std::this_thread::yield();
	uint64_t at_stop = stop_while_pushing(stopped, driver);

	EXPECT_GE(at_stop, STOP_AFTER);
	EXPECT_LE(at_stop, accepted.load() + 1);
	std::lock_guard<std::mutex> l(g_mu);
	ASSERT_EQ(g_cookies.size(), at_stop);
	for (uint64_t i = 0; i < g_cookies.size(); i++)
		ASSERT_EQ(g_cookies[i], i) << "events arrive once each, in the driver's order";
}

TEST_F(AsyncStress, DeliveryRestartsAfterAStopUnderLoad)
{
	for (int round = 0; round < 3; round++) {
		ASSERT_EQ(marlet_request_async_start(&req), 0);
		uint64_t before = g_delivered.load();
		std::atomic<bool> stopped{false};
		std::thread driver([&] {
			Bytes ev = peer_event(round);
			while (!stopped.load())
				r.emit_event("ath0", PEER_STATS_EVENT, ev);
		});
		while (g_delivered.load() < before + 1000)
			std::this_thread::yield();
		stop_while_pushing(stopped, driver);
	}
}

} /* namespace */
