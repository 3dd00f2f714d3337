/*
 * Allocation failures on demand, for test executables.
 *
 * Linking the OBJECT library `allocfail` puts calloc, realloc and free into
 * the executable, which exports them, so that the executable's own code and
 * every shared library it loads (libnl included) reach them ahead of libc.
 * They forward to the next definition found with dlsym(RTLD_NEXT, ...):
 * libc natively, the sanitizer runtime in a sanitizer build.  malloc is left
 * alone: the libraries under test do not call it, while operator new (the
 * simulated router, the test framework) does.
 *
 * Counting covers ALL threads: a library's service may run on a collector's
 * worker thread or on an event thread.  Arm, run the code under test, then
 * disarm before looking at the results.  Calls that libc makes itself are
 * not counted and never fail (the sanitizer runtime sets up every new
 * thread through libc calls that allocate and must not fail); those of
 * every other object, the dynamic loader included, are.  The loader
 * allocates a new thread's TLS only when no cached thread stack is reused,
 * so the count of a run that starts a thread can differ from run to run.
 *
 * The definitions are weak: a test file of the executable that defines its
 * own calloc/realloc/free takes precedence, and active() is then false.
 */
#ifndef ALLOCFAIL_HPP
#define ALLOCFAIL_HPP

#include <stddef.h>

#if defined(__SANITIZE_ADDRESS__)
#define ALLOCFAIL_LSAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
#define ALLOCFAIL_LSAN 1
#endif
#endif
#ifdef ALLOCFAIL_LSAN
#include <sanitizer/lsan_interface.h>
#endif

namespace allocfail {

/* The n-th calloc/realloc call from now on (n >= 1) fails, once; 0 disarms.
 * Resets count() and failures(). */
void fail_nth(unsigned long n);
/* Of the calloc/realloc calls for exactly `bytes` bytes (calloc: count
 * times size), the first `skip` go through and the `times` after them
 * fail; calls of other sizes go through.  Resets count() and failures(). */
void fail_size(size_t bytes, unsigned times = 1, unsigned skip = 0);
/* No further failures; count() and failures() keep their values. */
void disarm();

/* From now on only the calls made by the code of one loaded object (the
 * executable or a shared library: the one holding `addr`, e.g. a function
 * of it) are counted and may fail; null counts every call again.  false if
 * no object holds `addr` (nothing changes then). */
bool only_from(const void *addr);

/* calloc/realloc calls counted since the last fail_nth()/fail_size()/reset(). */
unsigned long count();
/* Calls made to fail since then. */
unsigned long failures();
/* Zeroes count() and failures() without arming. */
void reset();

/* Whether calloc of this executable is the interposer (probes it). */
bool active();

/*
 * Leak tracking.  While tracking is on, every block that calloc/realloc
 * hand out is recorded until it is freed (a block realloc moves is
 * re-recorded).  live() is the number of recorded blocks not yet freed.
 * track(true) forgets earlier records.  Blocks the dynamic loader asks for
 * (a new thread's TLS, link maps) are counted and may fail but are not
 * recorded: the loader keeps them in caches of its own.
 */
void track(bool on);
size_t live();

/* Under LeakSanitizer: checks the whole process for leaks now (the report
 * goes to standard error) and returns whether there were any.  Without it,
 * false.  (Inline: the interposer itself is built without the sanitizer.) */
inline bool lsan_leaks()
{
#ifdef ALLOCFAIL_LSAN
	return __lsan_do_recoverable_leak_check() != 0;
#else
	return false;
#endif
}

/* Starts tracking on construction; disarms, counts every caller again and
 * stops tracking on destruction, so that an early return of a test leaves
 * nothing armed. */
class Guard {
public:
	Guard() { track(true); }
	~Guard()
	{
		disarm();
		only_from(nullptr);
		track(false);
	}
	Guard(const Guard &) = delete;
	Guard &operator=(const Guard &) = delete;
};

} /* namespace allocfail */

#endif /* ALLOCFAIL_HPP */
