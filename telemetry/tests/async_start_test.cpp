/* Asynchronous mode: start, stop, and how they meet the event thread and synchronous requests. */
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "device_fixture.hpp"
#include "marlet_internal.h"

using namespace mtest;
using namespace marlet;

namespace {

const Mac PEER = {0x02, 0xaa, 0, 0, 0, 7};

/* A receive-link statistics event (cache type 3, 112-byte buffer) for PEER. */
Bytes link_event()
{
	Bytes type = {3, 0, 0, 0};
	Bytes b;
	for (const Bytes &a : {nl_attr(1, type), nl_attr(2, Bytes(PEER.begin(), PEER.end())),
			       nl_attr(3, Bytes(112, 0x5c)), nl_attr(4, u64_bytes(0x1234))})
		b.insert(b.end(), a.begin(), a.end());
	return b;
}

/*
 * The channel's start_event_thread, interposed: when a test arms the gate,
 * the next call waits inside until the test opens it, then returns the
 * gate's result (0: the channel's own start).
 */
struct StartGate {
	std::mutex mu;
	std::condition_variable cv;
	bool armed = false, entered = false, open = false;
	int result = 0;
};
StartGate g_gate;

} /* namespace */

extern "C" int start_event_thread(struct wifi_socket_context *sc)
{
	using start_fn = int (*)(struct wifi_socket_context *);
	static const start_fn real =
		reinterpret_cast<start_fn>(dlsym(RTLD_NEXT, "start_event_thread"));
	{
		std::unique_lock g(g_gate.mu);
		if (g_gate.armed) {
			g_gate.armed = false;
			g_gate.entered = true;
			g_gate.cv.notify_all();
			g_gate.cv.wait(g, [] { return g_gate.open; });
			if (g_gate.result)
				return g_gate.result;
		}
	}
	return real(sc);
}

namespace {

/* What the callbacks saw; the callback has no user pointer, so it lives here. */
struct Seen {
	std::mutex mu;
	std::condition_variable cv;
	std::vector<marlet_request *> reqs;
	std::vector<std::string> ifnames;
	std::vector<std::string> peers; /* obj_id of the delivered object */
	std::atomic<int> calls{0};
	/* Blocking callback: entered is set, then it waits until released. */
	bool block = false, entered = false, released = false;
};
Seen *g_seen;

void record_cb(marlet_request *req, const char *ifname)
{
	Seen &s = *g_seen;
	std::unique_lock g(s.mu);
	s.reqs.push_back(req);
	s.ifnames.push_back(ifname);
	const stats_obj *o = req->reply ? req->reply->head : nullptr;
	s.peers.push_back(o ? mac_text(o->obj_id) : "none");
	if (s.block) {
		s.entered = true;
		s.cv.notify_all();
		s.cv.wait(g, [&] { return s.released; });
		/* The buffer is still ours while we run. */
		s.peers.push_back(req->reply->head ? mac_text(req->reply->head->obj_id) : "gone");
	}
	s.calls++;
	s.cv.notify_all();
}

class AsyncStartTest : public DeviceTest {
protected:
	Seen seen;
	marlet_request areq{};

	void SetUp() override
	{
		DeviceTest::SetUp();
		g_seen = &seen;
		r.add_radio("wifi0", RADIO0);
		areq = request(STATS_LVL_ADVANCE, STATS_OBJ_STA, STATS_TYPE_DATA, "", 0);
		areq.async_cb = record_cb;
	}
	void TearDown() override
	{
		marlet_request_async_stop(&areq);
		g_seen = nullptr;
		DeviceTest::TearDown();
	}
	void emit(int n = 1)
	{
		for (int i = 0; i < n; i++)
			r.emit_event("ath0", 178, link_event());
		r.flush_events();
	}
};

TEST_F(AsyncStartTest, StartFailures)
{
	Streams s = capture([&] { EXPECT_EQ(marlet_request_async_start(nullptr), -22); });
	EXPECT_EQ(count_matches(s.err, err_re("marlet_request_async_start", "Invalid Input\n")),
		  1u);

	r.find("wifi0")->phy80211 = false;
	s = capture([&] { EXPECT_EQ(marlet_request_async_start(&areq), -22); });
	EXPECT_EQ(count_matches(s.err, err_re("marlet_init", "CFG80211 mode is disabled!\n")), 1u);
	EXPECT_EQ(count_matches(s.err, err_re("marlet_request_async_start",
					      "Unable to initialise \\(-22\\)!\n")),
		  1u);
	EXPECT_EQ(live_contexts(), 0);
	/* Not started: events go nowhere. */
	emit();
	EXPECT_EQ(seen.calls, 0);
}

TEST_F(AsyncStartTest, EventsReachTheCallbackUntilStop)
{
	ASSERT_EQ(marlet_request_async_start(&areq), 0);
	emit(2);
	EXPECT_EQ(seen.calls, 2);
	EXPECT_EQ(seen.reqs, (std::vector<marlet_request *>{&areq, &areq}));
	EXPECT_EQ(seen.ifnames, (std::vector<std::string>{"ath0", "ath0"}));
	EXPECT_EQ(seen.peers[0], "02:aa:00:00:00:07");
	/* Each delivery is freed once the callback returns. */
	EXPECT_EQ(reply.head, nullptr);

	EXPECT_EQ(marlet_request_async_stop(&areq), 0);
	EXPECT_EQ(live_contexts(), 0);
	emit();
	EXPECT_EQ(seen.calls, 2);
	/* And it can be started again. */
	ASSERT_EQ(marlet_request_async_start(&areq), 0);
	emit();
	EXPECT_EQ(seen.calls, 3);
}

TEST_F(AsyncStartTest, SecondStartKeepsTheFirstRegistration)
{
	marlet_reply_buffer other_reply{};
	marlet_request other = areq;
	other.reply = &other_reply;
	ASSERT_EQ(marlet_request_async_start(&areq), 0);
	EXPECT_EQ(marlet_request_async_start(&other), 0);
	EXPECT_EQ(live_contexts(), 1);
	emit();
	EXPECT_EQ(seen.reqs, std::vector<marlet_request *>{&areq});
}

TEST_F(AsyncStartTest, StopWithoutStartEmptiesTheBuffer)
{
	for (int i = 0; i < 2; i++)
		add_stats_obj(&reply, allocate_stats_obj());
	ASSERT_NE(reply.head, nullptr);
	EXPECT_EQ(marlet_request_async_stop(&areq), 0);
	EXPECT_EQ(reply.head, nullptr);
	EXPECT_EQ(reply.tail, nullptr);
	EXPECT_EQ(marlet_request_async_stop(nullptr), 0);
}

TEST_F(AsyncStartTest, SynchronousRequestLeavesTheDeliveryRunning)
{
	r.add_soc("soc0", {"wifi0"});
	vap("ath0", "wifi0", RADIO0);
	ASSERT_EQ(marlet_request_async_start(&areq), 0);

	marlet_reply_buffer sync_reply{};
	marlet_request q = request(STATS_LVL_BASIC, STATS_OBJ_VAP, STATS_TYPE_DATA, "ath0", 0x3);
	q.reply = &sync_reply;
	EXPECT_EQ(marlet_request_handle(&q), 0);
	EXPECT_EQ(stats_ifnames(), std::vector<std::string>{"ath0"});
	marlet_free_reply_buffer(&q);

	/* Only the asynchronous context is left, and it still delivers. */
	EXPECT_EQ(live_contexts(), 1);
	emit();
	EXPECT_EQ(seen.calls, 1);
	EXPECT_EQ(sock_ctx.cmd_ctx.event_cb, &parse_advance_sta_rdk);
}

/* Requests on the host's thread while another thread keeps the driver pushing events. */
TEST_F(AsyncStartTest, RequestsBesideStreamingEvents)
{
	r.add_soc("soc0", {"wifi0"});
	vap("ath0", "wifi0", RADIO0);
	ASSERT_EQ(marlet_request_async_start(&areq), 0);
	std::atomic<bool> run{true};
	std::thread producer([&] {
		while (run)
			r.emit_event("ath0", 178, link_event());
	});
	marlet_reply_buffer sync_reply{};
	for (int i = 0; i < 50; i++) {
		marlet_request q =
			request(STATS_LVL_BASIC, STATS_OBJ_VAP, STATS_TYPE_DATA, "ath0", 0x3);
		q.reply = &sync_reply;
		EXPECT_EQ(marlet_request_handle(&q), 0);
		marlet_free_reply_buffer(&q);
	}
	const int before = seen.calls;
	{
		std::unique_lock g(seen.mu);
		seen.cv.wait(g, [&] { return seen.calls > before; });
	}
	run = false;
	producer.join();
	r.flush_events();
	EXPECT_EQ(stats_commands().size(), 50u);
	EXPECT_EQ(live_contexts(), 1);
}

TEST_F(AsyncStartTest, StopWaitsForARunningCallback)
{
	seen.block = true;
	ASSERT_EQ(marlet_request_async_start(&areq), 0);
	r.emit_event("ath0", 178, link_event());
	{
		std::unique_lock g(seen.mu);
		seen.cv.wait(g, [&] { return seen.entered; });
	}
	std::atomic<bool> stopped{false};
	std::thread stopper([&] {
		marlet_request_async_stop(&areq);
		stopped = true;
	});
	/* However long this takes, stop may not return while the callback runs. */
	std::this_thread::sleep_for(std::chrono::milliseconds(50));
	EXPECT_FALSE(stopped);
	{
		std::lock_guard g(seen.mu);
		seen.released = true;
		seen.cv.notify_all();
	}
	stopper.join();
	EXPECT_TRUE(stopped);
	EXPECT_EQ(seen.calls, 1);
	ASSERT_EQ(seen.peers.size(), 2u);
	EXPECT_EQ(seen.peers[1], "02:aa:00:00:00:07");
	EXPECT_EQ(reply.head, nullptr);
}

TEST_F(AsyncStartTest, StopWhileEventsStream)
{
	for (int round = 0; round < 3; round++) {
		ASSERT_EQ(marlet_request_async_start(&areq), 0);
		std::atomic<bool> run{true};
		std::thread producer([&] {
			while (run)
				r.emit_event("ath0", 178, link_event());
		});
		{
			std::unique_lock g(seen.mu);
			int target = seen.calls + 5;
			seen.cv.wait(g, [&] { return seen.calls >= target; });
		}
		EXPECT_EQ(marlet_request_async_stop(&areq), 0);
		int after_stop = seen.calls;
		run = false;
		producer.join();
		r.flush_events();
		EXPECT_EQ(seen.calls, after_stop) << "a callback ran after stop returned";
		EXPECT_EQ(reply.head, nullptr);
	}
}

/*
 * The asynchronous mode stopped or started while a synchronous request
 * runs (here from inside the request's own driver command): each use
 * releases exactly the context it set up.
 */
class AsyncBesideRequestTest : public AsyncStartTest {
protected:
	void SetUp() override
	{
		AsyncStartTest::SetUp();
		r.add_soc("soc0", {"wifi0"});
		vap("ath0", "wifi0", RADIO0);
	}
	/* Runs `during` inside the request's statistics command; the request's result. */
	template <class F> int32_t request_with(F during)
	{
		r.on_vendor(334, [during](const std::string &, const Bytes &) {
			during();
			return sim::Reply{};
		});
		marlet_request q =
			request(STATS_LVL_BASIC, STATS_OBJ_VAP, STATS_TYPE_DATA, "ath0", 0x3);
		q.reply = &sync_reply;
		int32_t ret = marlet_request_handle(&q);
		marlet_free_reply_buffer(&q);
		return ret;
	}
	marlet_reply_buffer sync_reply{};
};

size_t open_fds()
{
	size_t n = 0;
	if (DIR *d = opendir("/proc/self/fd")) {
		while (readdir(d))
			n++;
		closedir(d);
	}
	return n;
}

TEST_F(AsyncBesideRequestTest, StopDuringARequest)
{
	const size_t fds = open_fds();
	ASSERT_EQ(marlet_request_async_start(&areq), 0);
	int host_fd = -1;
	EXPECT_EQ(request_with([&] {
			  EXPECT_EQ(marlet_request_async_stop(&areq), 0);
			  /* Likely the number of the socket stop has just closed. */
			  host_fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
		  }),
		  0);
	ASSERT_GE(host_fd, 0);
	EXPECT_NE(fcntl(host_fd, F_GETFD), -1) << "the request closed a descriptor it did not open";
	close(host_fd);
	EXPECT_EQ(live_contexts(), 0);
	EXPECT_EQ(open_fds(), fds);
	/* Both uses can start again. */
	ASSERT_EQ(marlet_request_async_start(&areq), 0);
	emit();
	EXPECT_EQ(seen.calls, 1);
}

TEST_F(AsyncBesideRequestTest, StartDuringARequest)
{
	const size_t fds = open_fds();
	EXPECT_EQ(request_with([&] { EXPECT_EQ(marlet_request_async_start(&areq), 0); }), 0);
	EXPECT_EQ(live_contexts(), 1) << "only the asynchronous context stays";
	emit();
	EXPECT_EQ(seen.calls, 1);
	EXPECT_EQ(marlet_request_async_stop(&areq), 0);
	EXPECT_EQ(live_contexts(), 0);
	EXPECT_EQ(open_fds(), fds) << "a socket was left open";
}

/*
 * Start and stop from two threads while a start is held inside its driver
 * set-up (the event-thread start): whatever the order, a start that
 * returned 0 is ended by the stop, and a start that fails fails for every
 * caller that waited for it.
 */
class AsyncRaceTest : public AsyncStartTest {
protected:
	void TearDown() override
	{
		open_gate();
		AsyncStartTest::TearDown();
		std::lock_guard g(g_gate.mu);
		g_gate.armed = g_gate.entered = g_gate.open = false;
		g_gate.result = 0;
	}
	/* Starts `areq` on a thread of its own, held inside the event-thread start. */
	std::thread held_start(int32_t *ret, int result = 0)
	{
		{
			std::lock_guard g(g_gate.mu);
			g_gate.armed = true;
			g_gate.result = result;
		}
		std::thread t([this, ret] { *ret = marlet_request_async_start(&areq); });
		std::unique_lock g(g_gate.mu);
		g_gate.cv.wait(g, [] { return g_gate.entered; });
		return t;
	}
	void open_gate()
	{
		std::lock_guard g(g_gate.mu);
		g_gate.open = true;
		g_gate.cv.notify_all();
	}
	/* Lets a second caller reach the library before the held start goes on. */
	static void let_second_caller_arrive()
	{
		std::this_thread::sleep_for(std::chrono::milliseconds(50));
	}
};

TEST_F(AsyncRaceTest, StopDuringAStartEndsThatStart)
{
	int32_t started = 1, stopped = 1;
	std::thread starter = held_start(&started);
	std::thread stopper([&] { stopped = marlet_request_async_stop(&areq); });
	let_second_caller_arrive();
	open_gate();
	starter.join();
	stopper.join();
	EXPECT_EQ(started, 0);
	EXPECT_EQ(stopped, 0);
	/* The stop ended the mode the start set up: no context, no delivery. */
	EXPECT_EQ(live_contexts(), 0);
	emit();
	EXPECT_EQ(seen.calls, 0);
	/* And the mode starts and stops again as usual. */
	ASSERT_EQ(marlet_request_async_start(&areq), 0);
	emit();
	EXPECT_EQ(seen.calls, 1);
	EXPECT_EQ(marlet_request_async_stop(&areq), 0);
	EXPECT_EQ(live_contexts(), 0);
}

TEST_F(AsyncRaceTest, StartDuringAFailingStartFailsToo)
{
	int32_t first = 1, second = 1;
	std::thread starter = held_start(&first, -EIO);
	std::thread other([&] { second = marlet_request_async_start(&areq); });
	let_second_caller_arrive();
	Streams s = capture([&] {
		open_gate();
		starter.join();
		other.join();
	});
	EXPECT_EQ(first, -EIO);
	EXPECT_EQ(second, -EIO) << "the start it waited for failed";
	EXPECT_EQ(count_matches(s.err, err_re("marlet_request_async_start",
					      "Unable to start event thread \\(-5\\)!\n")),
		  1u);
	EXPECT_EQ(live_contexts(), 0);
	emit();
	EXPECT_EQ(seen.calls, 0);
}

TEST_F(AsyncRaceTest, StartDuringAStartSharesItAndOneStopEndsBoth)
{
	int32_t first = 1, second = 1;
	std::thread starter = held_start(&first);
	std::thread other([&] { second = marlet_request_async_start(&areq); });
	let_second_caller_arrive();
	open_gate();
	starter.join();
	other.join();
	EXPECT_EQ(first, 0);
	EXPECT_EQ(second, 0);
	EXPECT_EQ(live_contexts(), 1);
	emit();
	EXPECT_EQ(seen.calls, 1);
	EXPECT_EQ(marlet_request_async_stop(&areq), 0);
	EXPECT_EQ(live_contexts(), 0);
	emit();
	EXPECT_EQ(seen.calls, 1);
}

} /* namespace */
