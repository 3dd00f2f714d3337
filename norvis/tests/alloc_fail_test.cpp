// Allocation failures: calloc and realloc of the test executable fail after a
// countdown, and every block they handed out is tracked until freed.  Each
// request is repeated with the failure moved one allocation further until
// it runs clean: every outcome must be a clean result or NULL, with nothing
// left allocated.
//
// The sanitizer runtimes own the allocator, so the injection is built only
// without them (the sanitizer build checks leaks on the other tests).
#include "fixture.hpp"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define NORVIS_ALLOC_INJECTION 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define NORVIS_ALLOC_INJECTION 0
#endif
#endif
#ifndef NORVIS_ALLOC_INJECTION
#define NORVIS_ALLOC_INJECTION 1
#endif

#if NORVIS_ALLOC_INJECTION

#include <errno.h>

#include <atomic>
#include <set>

extern "C" void *__libc_calloc(size_t, size_t);
extern "C" void *__libc_realloc(void *, size_t);
extern "C" void __libc_free(void *);

namespace {

std::atomic<long> g_fail_after{-1}; // -1: never fail
std::atomic<bool> g_track{false};
std::atomic_flag g_lock = ATOMIC_FLAG_INIT;
constexpr size_t kSlots = 1 << 14;
uintptr_t g_live[kSlots]; // open addressing, 0 = empty, 1 = deleted
std::atomic<long> g_live_count{0};

struct Spin {
	Spin()
	{
		while (g_lock.test_and_set(std::memory_order_acquire)) {
		}
	}
	~Spin() { g_lock.clear(std::memory_order_release); }
};

size_t slot_of(uintptr_t p) { return (p >> 4) * 2654435761u % kSlots; }

void track_add(void *p)
{
	if (!p)
		return;
	Spin s;
	for (size_t i = slot_of(reinterpret_cast<uintptr_t>(p)), n = 0; n < kSlots;
	     i = (i + 1) % kSlots, n++)
		if (g_live[i] <= 1) {
			g_live[i] = reinterpret_cast<uintptr_t>(p);
			g_live_count++;
			return;
		}
}

void track_remove(void *p)
{
	if (!p || g_live_count.load() == 0)
		return;
	Spin s;
	for (size_t i = slot_of(reinterpret_cast<uintptr_t>(p)), n = 0; n < kSlots && g_live[i];
	     i = (i + 1) % kSlots, n++)
		if (g_live[i] == reinterpret_cast<uintptr_t>(p)) {
			g_live[i] = 1;
			g_live_count--;
			return;
		}
}

bool should_fail()
{
	long left = g_fail_after.load();
	while (left >= 0) {
		if (g_fail_after.compare_exchange_weak(left, left - 1))
			return left == 0;
	}
	return false;
}

} // namespace

extern "C" __attribute__((visibility("default"))) void *calloc(size_t n, size_t size) __THROW
{
	if (should_fail()) {
		errno = ENOMEM;
		return nullptr;
	}
	void *p = __libc_calloc(n, size);
	if (g_track)
		track_add(p);
	return p;
}

extern "C" __attribute__((visibility("default"))) void *realloc(void *old, size_t size) __THROW
{
	if (should_fail()) {
		errno = ENOMEM;
		return nullptr;
	}
	void *p = __libc_realloc(old, size);
	if (p) {
		track_remove(old);
		if (g_track)
			track_add(p);
	}
	return p;
}

extern "C" __attribute__((visibility("default"))) void free(void *p) __THROW
{
	track_remove(p);
	__libc_free(p);
}

#endif // NORVIS_ALLOC_INJECTION

using namespace nvt;

namespace {

#if NORVIS_ALLOC_INJECTION

/* One level-1 request with allocation k failing; the result is freed at once. */
struct Outcome {
	int ret = 0;
	int calls = 0;
	bool had_result = false;
	bool fired = false; // the failure was used up
	long leaked = 0;
	std::string out, err;
};

Outcome run_failing(collector *coll, long k)
{
	struct Seen {
		int calls = 0;
		stats_hdr *res = nullptr;
	} seen;
	norvis_config cfg = {};
	cfg.level = STATS_LEVEL_AP;
	cfg.cb_ctx = &seen;
	cfg.result_cb_ex = [](stats_hdr *res, void *ctx, norvis_config *) {
		auto *s = static_cast<Seen *>(ctx);
		s->calls++;
		s->res = res;
	};
	Outcome o;
	testing::internal::CaptureStdout();
	testing::internal::CaptureStderr();
	g_track = true;
	g_fail_after = k;
	o.ret = norvis_get(coll, &cfg);
	o.fired = g_fail_after.load() < 0;
	g_fail_after = -1;
	if (seen.res)
		norvis_destroy(seen.res);
	g_track = false;
	o.out = testing::internal::GetCapturedStdout();
	o.err = testing::internal::GetCapturedStderr();
	o.calls = seen.calls;
	o.had_result = seen.res != nullptr;
	o.leaked = g_live_count.load();
	return o;
}

class AllocFail : public Device, public testing::WithParamInterface<Mode> {
protected:
	void build()
	{
		Mode m = GetParam();
		radio("wifi0", {0x00, 0x03, 0x7f, 0, 0, 1}, m);
		for (const char *name : {"ath0", "ath1"}) {
			sim::Iface &v = vap(name, "wifi0", {0x02, 0x03, 0x7f, 0, 0, 1});
			for (uint8_t id = 1; id <= 3; id++) {
				uint8_t k = static_cast<uint8_t>(id + (name[3] - '0') * 3);
				station(v, sta_mac(k), sta_entry(sta_mac(k)),
					sta_stats().u32(80, k));
			}
		}
	}
};

TEST(AllocFailGet, CopyNotAllocated)
{
	norvis_config cfg = {};
	cfg.result_cb = [](stats_hdr *) {};
	testing::internal::CaptureStdout();
	g_fail_after = 0;
	int ret = norvis_get(nullptr, &cfg);
	g_fail_after = -1;
	EXPECT_EQ(ret, -12);
	EXPECT_EQ(testing::internal::GetCapturedStdout(),
		  "ERROR!! norvis_get:3966 FAILED TO ALLOCATE\n");
}

TEST_P(AllocFail, EveryAllocationOfALevelOneRequest)
{
	build();
	std::string all_out, all_err;
	int nulls = 0;
	for (long k = 0;; k++) {
		ASSERT_LT(k, 1000) << "the request never ran clean";
		Outcome o = run_failing(coll_, k);
		all_out += o.out;
		all_err += o.err;
		EXPECT_EQ(o.leaked, 0) << "leak with allocation " << k << " failing";
		if (o.ret == -12) {
			EXPECT_EQ(o.calls, 0);
		} else {
			EXPECT_EQ(o.ret, 0) << k;
			EXPECT_EQ(o.calls, 1) << k;
			nulls += !o.had_result;
		}
		if (!o.fired) {
			ASSERT_TRUE(o.had_result) << "clean run without result";
			break;
		}
	}
	EXPECT_GT(nulls, 0);
	for (const char *msg : {"ERROR!! norvis_get:3966 FAILED TO ALLOCATE\n",
				"ERROR!! norvis_get_service:3773 ALLOC FAILURE\n",
				"ERROR!! radiolevel_gather_stats:1839 Failed to allocate memory\n"})
		EXPECT_NE(all_out.find(msg), std::string::npos) << msg;
	for (const char *msg : {"norvis: Error - Unable to allocate memory for node information\n",
				"norvis: Error - Unable to allocate memory for node stats\n"})
		EXPECT_NE(all_err.find(msg), std::string::npos) << msg;
}

// ioctl mode: a list that needs a larger buffer meets a failing realloc.
class AllocFailIoctl : public Device {};

TEST_F(AllocFailIoctl, GrowingStationBufferFails)
{
	radio("wifi0", {0x00, 0x03, 0x7f, 0, 0, 1}, Mode::ioctl);
	sim::Iface &v = vap("ath0", "wifi0", {0x02, 0x03, 0x7f, 0, 0, 1});
	for (uint8_t id = 1; id <= 51; id++)
		station(v, sta_mac(id), sta_entry(sta_mac(id)), sta_stats());
	bool failed_grow = false;
	for (long k = 0; k < 100 && !failed_grow; k++) {
		r().clear_log();
		Outcome o = run_failing(coll_, k);
		EXPECT_EQ(o.leaked, 0) << k;
		// The first list ioctl came back full and the larger buffer was refused.
		if (o.err.find("Unable to allocate memory for node information") !=
			    std::string::npos &&
		    r().log({sim::Kind::ioctl, 0x89F6}).size() == 1) {
			failed_grow = true;
			EXPECT_FALSE(o.had_result);
		}
	}
	EXPECT_TRUE(failed_grow);
}

INSTANTIATE_TEST_SUITE_P(Modes, AllocFail, testing::Values(Mode::vendor, Mode::ioctl), mode_name);

#endif // NORVIS_ALLOC_INJECTION

} // namespace
