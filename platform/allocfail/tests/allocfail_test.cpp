#include "allocfail.hpp"

#include <errno.h>
#include <linux/types.h> /* libnl-tiny's headers use its types without including it */
#include <netlink/socket.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

/* Calls through a volatile pointer so that the compiler cannot fold or drop
 * allocations it sees whole. */
void *(*volatile do_calloc)(size_t, size_t) = calloc;
void *(*volatile do_realloc)(void *, size_t) = realloc;
void (*volatile do_free)(void *) = free;

void hidden_anchor() {}
/* An address in no loaded object. */
const void *const allocfail_test_no_object = reinterpret_cast<const void *>(uintptr_t{16});

class AllocFail : public testing::Test {
protected:
	void TearDown() override
	{
		allocfail::disarm();
		allocfail::only_from(nullptr);
		allocfail::track(false);
	}
};

TEST_F(AllocFail, IsTheExecutablesCalloc) { EXPECT_TRUE(allocfail::active()); }

TEST_F(AllocFail, NthCallFailsOnce)
{
	allocfail::fail_nth(3);
	std::vector<void *> got;
	for (int i = 0; i < 6; i++) {
		errno = 0;
		void *p = i % 2 ? do_realloc(nullptr, 24) : do_calloc(2, 12);
		got.push_back(p);
		if (i == 2) {
			EXPECT_EQ(errno, ENOMEM);
		}
	}
	EXPECT_EQ(allocfail::count(), 6u);
	EXPECT_EQ(allocfail::failures(), 1u);
	for (int i = 0; i < 6; i++) {
		EXPECT_EQ(got[i] == nullptr, i == 2) << i;
		do_free(got[i]);
	}
	/* Re-arming counts from the arming call. */
	allocfail::fail_nth(1);
	EXPECT_EQ(do_calloc(1, 1), nullptr);
	void *p = do_calloc(1, 1);
	EXPECT_NE(p, nullptr);
	do_free(p);
}

TEST_F(AllocFail, SizeFailsTheGivenNumberOfTimes)
{
	/* calloc is matched on count times size. */
	allocfail::fail_size(96, 2);
	struct {
		bool use_realloc;
		size_t n, size;
		bool fails;
	} calls[] = {
		{false, 1, 95, false}, {false, 8, 12, true},  {true, 0, 97, false},
		{true, 0, 96, true},   {false, 96, 1, false}, /* both failures used up */
	};
	for (auto &c : calls) {
		void *p = c.use_realloc ? do_realloc(nullptr, c.size) : do_calloc(c.n, c.size);
		EXPECT_EQ(p == nullptr, c.fails) << c.n << " x " << c.size;
		do_free(p);
	}
	EXPECT_EQ(allocfail::failures(), 2u);
	EXPECT_EQ(allocfail::count(), 5u);

	/* Skipping: the 2nd and 3rd of that size fail. */
	allocfail::fail_size(56, 2, 1);
	std::vector<bool> failed;
	for (int i = 0; i < 5; i++) {
		void *q = do_calloc(1, 56);
		failed.push_back(q == nullptr);
		do_free(q);
	}
	EXPECT_EQ(failed, (std::vector<bool>{false, true, true, false, false}));

	allocfail::fail_size(40, 5);
	allocfail::disarm();
	void *p = do_calloc(1, 40);
	EXPECT_NE(p, nullptr);
	do_free(p);
	EXPECT_EQ(allocfail::failures(), 0u);
}

TEST_F(AllocFail, FailedReallocLeavesTheBlock)
{
	auto *p = static_cast<unsigned char *>(do_calloc(1, 64));
	ASSERT_NE(p, nullptr);
	memset(p, 0xa5, 64);
	allocfail::fail_nth(1);
	EXPECT_EQ(do_realloc(p, 4096), nullptr);
	for (int i = 0; i < 64; i++)
		ASSERT_EQ(p[i], 0xa5) << i;
	void *q = do_realloc(p, 4096);
	ASSERT_NE(q, nullptr);
	EXPECT_EQ(static_cast<unsigned char *>(q)[63], 0xa5);
	do_free(q);
}

TEST_F(AllocFail, CallsOfOtherThreadsAreCounted)
{
	/* Starting a thread allocates too: a size nothing else uses. */
	allocfail::fail_size(7777);
	void *a = nullptr, *b = nullptr;
	std::thread t([&] {
		a = do_calloc(1, 7777);
		b = do_calloc(1, 7777);
	});
	t.join();
	allocfail::disarm();
	EXPECT_EQ(a, nullptr);
	EXPECT_NE(b, nullptr);
	EXPECT_EQ(allocfail::failures(), 1u);
	EXPECT_GE(allocfail::count(), 2u);
	do_free(b);
}

TEST_F(AllocFail, SharedLibrariesReachIt)
{
	/* libnl allocates its socket with calloc. */
	struct nl_sock *ok = nl_socket_alloc();
	ASSERT_NE(ok, nullptr);
	nl_socket_free(ok);
	allocfail::fail_nth(1);
	EXPECT_EQ(nl_socket_alloc(), nullptr);
	EXPECT_EQ(allocfail::failures(), 1u);
}

TEST_F(AllocFail, CountingLimitedToOneObject)
{
	/* libnl's calls only: the test's own go through uncounted. */
	ASSERT_TRUE(allocfail::only_from(reinterpret_cast<void *>(&nl_socket_alloc)));
	allocfail::fail_nth(1);
	void *own = do_calloc(1, 16);
	EXPECT_NE(own, nullptr);
	EXPECT_EQ(allocfail::count(), 0u);
	EXPECT_EQ(nl_socket_alloc(), nullptr);
	EXPECT_EQ(allocfail::failures(), 1u);

	/* The executable's calls only: libnl's go through uncounted. */
	ASSERT_TRUE(allocfail::only_from(reinterpret_cast<void *>(&hidden_anchor)));
	allocfail::fail_nth(1);
	struct nl_sock *sk = nl_socket_alloc();
	EXPECT_NE(sk, nullptr);
	EXPECT_EQ(allocfail::count(), 0u);
	EXPECT_EQ(do_calloc(1, 16), nullptr);
	nl_socket_free(sk);
	do_free(own);

	EXPECT_FALSE(allocfail::only_from(allocfail_test_no_object));
	ASSERT_TRUE(allocfail::only_from(nullptr));
	allocfail::fail_nth(1);
	EXPECT_EQ(nl_socket_alloc(), nullptr);
}

TEST_F(AllocFail, TrackingCountsLiveBlocks)
{
	void *before = do_calloc(1, 32);
	allocfail::track(true);
	EXPECT_EQ(allocfail::live(), 0u);
	void *a = do_calloc(4, 8);
	void *b = do_realloc(nullptr, 100);
	EXPECT_EQ(allocfail::live(), 2u);
	b = do_realloc(b, 100000); /* likely moves: still one block */
	EXPECT_EQ(allocfail::live(), 2u);
	do_free(before); /* not recorded: no change */
	EXPECT_EQ(allocfail::live(), 2u);
	do_free(a);
	EXPECT_EQ(allocfail::live(), 1u);
	allocfail::fail_nth(1);
	EXPECT_EQ(do_calloc(1, 8), nullptr); /* a failed call records nothing */
	EXPECT_EQ(allocfail::live(), 1u);
	do_free(b);
	EXPECT_EQ(allocfail::live(), 0u);

	void *c = do_calloc(1, 8);
	allocfail::track(true); /* forgets c */
	EXPECT_EQ(allocfail::live(), 0u);
	do_free(c);
	EXPECT_EQ(allocfail::live(), 0u);

	/* A thread's TLS comes from the loader, which keeps it cached. */
	for (int i = 0; i < 3; i++)
		std::thread([] { do_free(do_calloc(1, 8)); }).join();
	EXPECT_EQ(allocfail::live(), 0u);
}

#if defined(__SANITIZE_ADDRESS__)
/* The only reference to the block is its complement; the thread that
 * allocated it (whose stack may hold stale copies) is gone. */
uintptr_t hidden_block()
{
	uintptr_t hidden = 0;
	std::thread([&] { hidden = ~reinterpret_cast<uintptr_t>(do_calloc(1, 4321)); }).join();
	return hidden;
}

TEST_F(AllocFail, LeakSanitizerSeesTrackedBlocks)
{
	allocfail::track(true); /* the record must not count as a reference */
	volatile uintptr_t hidden = hidden_block();
	testing::internal::CaptureStderr();
	bool leaked = allocfail::lsan_leaks();
	std::string report = testing::internal::GetCapturedStderr();
	do_free(reinterpret_cast<void *>(~hidden));
	EXPECT_TRUE(leaked);
	EXPECT_NE(report.find("4321 byte(s)"), std::string::npos) << report;
	EXPECT_FALSE(allocfail::lsan_leaks());
}
#endif

} /* namespace */
