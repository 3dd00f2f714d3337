/*
 * Replaces calloc in the test executable so that chosen calls return null, and hands every other
 * call to glibc's own allocator.
 */
#include "alloc_fail.hpp"

#include <atomic>

#if DT_ALLOC_FAIL

namespace {
std::atomic<size_t> g_size{0};
std::atomic<int> g_left{0};
std::atomic<int> g_failed{0};
} // namespace

extern "C" void *__libc_calloc(size_t n, size_t size);

extern "C" __attribute__((visibility("default"))) void *calloc(size_t n, size_t size)
{
	// Two threads may both see 1 left, but only the one whose fetch_sub returns 1 fails its call.
	if (g_left.load() > 0 && n * size == g_size.load() && g_left.fetch_sub(1) > 0) {
		g_failed++;
		return nullptr;
	}
	return __libc_calloc(n, size);
}

namespace dt {
void fail_calloc(size_t size, int times)
{
	g_size = size;
	g_failed = 0;
	g_left = times;
}
int calloc_failures() { return g_failed.load(); }
} // namespace dt

#else

namespace dt {
void fail_calloc(size_t, int) {}
int calloc_failures() { return 0; }
} // namespace dt

#endif
