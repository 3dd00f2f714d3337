/* Reference collector: order, ownership, drain and destroy, synchronous mode. */
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "collector_host.h"

namespace {

// Exercises the collector in queued and synchronous mode with small heap requests. The services
// note each request's number and thread in globals guarded by one mutex, because they may run on
// the worker while the test thread reads. Tests insert requests, then drain or destroy the
// collector before they look at the results. Further services block, queue follow-ups or drain
// from inside, to check how waiting and shutdown behave while a service runs.
std::mutex g_mu;
std::vector<int> g_served;
std::vector<std::thread::id> g_threads;

/* A request as a library would hand it over: heap memory the service frees. */
struct Request {
	int number;
};

void serve_and_free(void *p)
{
	auto *r = static_cast<Request *>(p);
	{
		std::lock_guard<std::mutex> lk(g_mu);
		g_served.push_back(r->number);
		g_threads.push_back(std::this_thread::get_id());
	}
	free(r);
}

Request *make_request(int n)
{
	// Allocated with malloc because both the services and a refusing collector_insert release
	// requests with free.
	auto *r = static_cast<Request *>(malloc(sizeof(Request)));
	r->number = n;
	return r;
}

class CollectorTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		std::lock_guard<std::mutex> lk(g_mu);
		g_served.clear();
		g_threads.clear();
	}
	std::vector<int> served()
	{
		std::lock_guard<std::mutex> lk(g_mu);
		return g_served;
	}
};

TEST_F(CollectorTest, ServesOnceEachInOrderOnTheWorker)
{
	collector *c = collector_create(0);
	ASSERT_NE(c, nullptr);
	std::vector<int> want;
	for (int i = 0; i < 200; i++) {
		ASSERT_EQ(collector_insert(c, make_request(i), serve_and_free), 0);
		want.push_back(i);
	}
	// Without this wait the worker could still be serving when the results are compared.
	collector_drain(c);
	EXPECT_EQ(served(), want);
	{
		std::lock_guard<std::mutex> lk(g_mu);
		for (auto id : g_threads) {
			EXPECT_NE(id, std::this_thread::get_id());
			EXPECT_EQ(id, g_threads[0]);
		}
	}
	collector_destroy(c);
	EXPECT_EQ(served(), want); /* nothing served twice */
}

std::atomic<bool> g_release{false};
std::atomic<bool> g_slow_done{false};
void slow_service(void *)
{
	// Holds the worker inside the service until the test lets go.
	while (!g_release.load())
		std::this_thread::yield();
	g_slow_done = true;
}

TEST_F(CollectorTest, DrainWaitsForTheRunningService)
{
	collector *c = collector_create(0);
	ASSERT_NE(c, nullptr);
	g_release = false;
	g_slow_done = false;
	ASSERT_EQ(collector_insert(c, nullptr, slow_service), 0);
	std::thread releaser([] {
		// The delay gives the drain time to start first. Once the worker has taken the only item
		// the queue is empty, so just the serving flag keeps the drain waiting.
		std::this_thread::sleep_for(std::chrono::milliseconds(20));
		g_release = true;
	});
	collector_drain(c);
	EXPECT_TRUE(g_slow_done.load());
	releaser.join();
	collector_destroy(c);
}

/* A service that queues a follow-up request, as a host might. */
collector *g_chain_host;
void chain_service(void *p)
{
	auto *r = static_cast<Request *>(p);
	// Inserts the follow-up before serving its own request. Starting from 0, the chain ends at 5.
	if (r->number < 5) {
		EXPECT_EQ(
			collector_insert(g_chain_host, make_request(r->number + 1), chain_service),
			0);
	}
	serve_and_free(r);
}

TEST_F(CollectorTest, DestroyServesEverythingQueuedAlsoFromServices)
{
	for (int sync = 0; sync <= 1; sync++) {
		SCOPED_TRACE(sync);
		// Clears the records of the previous mode, since both rounds share one fixture.
		SetUp();
		g_chain_host = collector_create(sync);
		ASSERT_NE(g_chain_host, nullptr);
		ASSERT_EQ(collector_insert(g_chain_host, make_request(0), chain_service), 0);
		// Called while the chain may still be running. The worker stops only when it finds the
		// queue empty, and each follow-up is queued before its service returns, so none is lost.
		collector_destroy(g_chain_host);
		std::vector<int> got = served();
		// Queued mode serves 0 to 5 in order, but synchronous mode nests the calls and records 5
		// first and 0 last.
		std::sort(got.begin(), got.end());
		EXPECT_EQ(got, (std::vector<int>{0, 1, 2, 3, 4, 5}));
	}
}

/* A service that drains its own collector must not wait for itself. */
collector *g_self_host;
std::atomic<bool> g_drained_inside{false};
void drain_inside(void *)
{
	// Returns at once on the worker thread; waiting would never end, as the serving flag clears
	// only after this service returns.
	collector_drain(g_self_host);
	g_drained_inside = true;
}

TEST_F(CollectorTest, DrainFromAServiceReturns)
{
	g_self_host = collector_create(0);
	ASSERT_NE(g_self_host, nullptr);
	g_drained_inside = false;
	ASSERT_EQ(collector_insert(g_self_host, nullptr, drain_inside), 0);
	collector_drain(g_self_host);
	EXPECT_TRUE(g_drained_inside.load());
	collector_destroy(g_self_host);
}

TEST_F(CollectorTest, SynchronousModeServesBeforeInsertReturns)
{
	collector *c = collector_create(1);
	ASSERT_NE(c, nullptr);
	ASSERT_EQ(collector_insert(c, make_request(7), serve_and_free), 0);
	EXPECT_EQ(served(), std::vector<int>{7});
	{
		std::lock_guard<std::mutex> lk(g_mu);
		EXPECT_EQ(g_threads[0], std::this_thread::get_id());
	}
	collector_drain(c);
	collector_destroy(c);
}

TEST_F(CollectorTest, BadArgumentsAreRefused)
{
	collector *c = collector_create(0);
	ASSERT_NE(c, nullptr);
	/*
	 * A refused request is the collector's to free (the sanitizer build
	 * reports a leak otherwise).
	 */
	EXPECT_EQ(collector_insert(nullptr, make_request(1), serve_and_free), -22);
	EXPECT_EQ(collector_insert(c, make_request(2), nullptr), -22);
	collector_drain(c);
	// Neither refused request may reach a service, even after a drain.
	EXPECT_TRUE(served().empty());
	collector_destroy(c);
	collector_drain(nullptr);
	collector_destroy(nullptr);
}

} /* namespace */
