/*
 * Defines functions with the names of libc, uloop and uci calls in the test executable, so that
 * the daemon's calls arrive here first. Sleep and the syslog calls are replaced outright and only
 * recorded. The file calls swap in the marker's test path and, like the loop and uci calls, go on
 * to the real function found by next_symbol. The monotonic clock can be made to run faster through
 * a pair of anchors. The recordings, hooks and clock settings are globals, so they last from one
 * test to the next until seam::reset() is called.
 */
#include "interpose.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/epoll.h>
#include <uci.h>

extern "C" {
#include <libubox/uloop.h>
}
#include <string>
#include <syslog.h>
#include <unistd.h>

namespace seam {
std::vector<std::pair<int, std::string>> syslog_lines;
std::string syslog_ident;
int syslog_facility = -1;
std::function<void(unsigned)> on_sleep;
std::function<void(const char *)> on_call;
std::string marker_path = "/nonexistent/zurstaroam-test/wpa_roaming";

void reset()
{
	syslog_lines.clear();
	syslog_ident.clear();
	syslog_facility = -1;
	on_sleep = nullptr;
	on_call = nullptr;
	set_clock_speed(1);
	marker_path = "/nonexistent/zurstaroam-test/wpa_roaming";
}
} /* namespace seam */

namespace {

// RTLD_NEXT searches the objects loaded after this one. A plain lookup could find the wrapper
// itself and recurse without end.
template <typename F> F next_symbol(const char *name)
{
	return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

const char *redirect(const char *path)
{
	// Only the exact path is replaced; a null or other path passes through. The returned pointer
	// belongs to marker_path and is good until that string changes.
	return path && strcmp(path, "/tmp/wpa_roaming") == 0 ? seam::marker_path.c_str() : path;
}

/* The marker's removal names it from the working directory; what lies
 * below it is reached through its descriptor. */
const char *redirect_at(int dirfd, const char *path)
{
	return dirfd == AT_FDCWD ? redirect(path) : path;
}

using clock_fn = int (*)(clockid_t, struct timespec *);

clock_fn real_clock()
{
	static clock_fn f = next_symbol<clock_fn>("clock_gettime");
	return f;
}

int clock_speed = 1;
int64_t anchor_real_ns, anchor_virtual_ns;

// The seconds are widened before the multiplication, which would overflow a 32-bit time_t.
int64_t to_ns(const struct timespec &ts) { return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec; }

int64_t virtual_ns(int64_t real_ns)
{
	// With both anchors at 100 s and a speed of 10, a real reading of 101 s gives 110 s.
	return anchor_virtual_ns + (real_ns - anchor_real_ns) * clock_speed;
}

void called(const char *name)
{
	if (seam::on_call)
		seam::on_call(name);
}

void append_record(const char *log, const std::string &a, const std::string &b)
{
	FILE *f = fopen(log, "ab");
	if (!f)
		return;
	// A record is the number of fields, then each field, all ended by NUL. The NULs go in through
	// %c because one inside the format would end it.
	fprintf(f, "2%c%s%c%s%c", 0, a.c_str(), 0, b.c_str(), 0);
	fclose(f);
}

void capture(int pri, const char *fmt, va_list ap)
{
	// A longer line is cut to 2047 characters.
	char buf[2048];
	vsnprintf(buf, sizeof(buf), fmt, ap);
	seam::syslog_lines.emplace_back(pri, buf);
}

} /* namespace */

void seam::set_clock_speed(int speed)
{
	struct timespec r;
	real_clock()(CLOCK_MONOTONIC, &r);
	int64_t real = to_ns(r);
	// The current reading must be worked out with the old speed and the old anchors, so both are
	// replaced only after this.
	anchor_virtual_ns = virtual_ns(real);
	anchor_real_ns = real;
	clock_speed = speed;
}

extern "C" {

int clock_gettime(clockid_t id, struct timespec *ts)
{
	int rc = real_clock()(id, ts);
	// Other clocks and failed calls are handed back untouched.
	if (rc == 0 && id == CLOCK_MONOTONIC && clock_speed != 1) {
		int64_t v = virtual_ns(to_ns(*ts));
		ts->tv_sec = static_cast<time_t>(v / 1000000000);
		ts->tv_nsec = static_cast<long>(v % 1000000000);
	}
	return rc;
}

unsigned int sleep(unsigned int seconds)
{
	// The record is written before the hook runs, so anything the hook logs comes after it. The 0
	// returned at the end tells the caller the whole time has passed.
	if (const char *log = getenv("ZUR_FAKE_LOG"))
		append_record(log, "sleep", std::to_string(seconds));
	if (seam::on_sleep)
		seam::on_sleep(seconds);
	return 0;
}

void openlog(const char *ident, int, int facility)
{
	// Building a std::string from a null pointer is undefined, hence the empty text.
	seam::syslog_ident = ident ? ident : "";
	seam::syslog_facility = facility;
}

void vsyslog(int pri, const char *fmt, va_list ap) { capture(pri, fmt, ap); }

/* glibc's fortified syslog() calls this; its headers do not declare it. */
extern "C" void __vsyslog_chk(int pri, int, const char *fmt, va_list ap);
void __vsyslog_chk(int pri, int, const char *fmt, va_list ap) { capture(pri, fmt, ap); }

int access(const char *path, int mode)
{
	static auto real = next_symbol<int (*)(const char *, int)>("access");
	return real(redirect(path), mode);
}

int unlinkat(int dirfd, const char *path, int flags)
{
	static auto real = next_symbol<int (*)(int, const char *, int)>("unlinkat");
	return real(dirfd, redirect_at(dirfd, path), flags);
}

/* With 64-bit file offsets on a 32-bit target the headers name this
 * openat64, and so does this definition: forward to the same. */
int openat(int dirfd, const char *path, int flags, ...)
{
#ifdef __USE_FILE_OFFSET64
	static auto real = next_symbol<int (*)(int, const char *, int, ...)>("openat64");
#else
	static auto real = next_symbol<int (*)(int, const char *, int, ...)>("openat");
#endif
	va_list ap;
	va_start(ap, flags);
	// The mode is read only with O_CREAT, since fetching an argument the caller did not pass is
	// undefined.
	mode_t mode = (flags & O_CREAT) ? static_cast<mode_t>(va_arg(ap, int)) : 0;
	va_end(ap);
	return real(dirfd, redirect_at(dirfd, path), flags, mode);
}

int uloop_init(void)
{
	static auto real = next_symbol<int (*)()>("uloop_init");
	// The hook runs before the real call, so a test sees the order of the start-up calls even if
	// one of them fails.
	called("uloop_init");
	return real();
}

int uloop_timeout_set(struct uloop_timeout *timeout, int msecs)
{
	static auto real = next_symbol<int (*)(struct uloop_timeout *, int)>("uloop_timeout_set");
	called("uloop_timeout_set");
	return real(timeout, msecs);
}

int uloop_run_timeout(int timeout)
{
	static auto real = next_symbol<int (*)(int)>("uloop_run_timeout");
	called("uloop_run_timeout");
	return real(timeout);
}

/* Called from the loop's shared library: exported from the executable. */
__attribute__((visibility("default"))) int epoll_wait(int fd, struct epoll_event *events, int max,
						      int timeout)
{
	static auto real = next_symbol<int (*)(int, struct epoll_event *, int, int)>("epoll_wait");
	called("epoll_wait");
	return real(fd, events, max, timeout);
}

struct uci_context *uci_alloc_context(void)
{
	static auto real = next_symbol<struct uci_context *(*)()>("uci_alloc_context");
	called("uci_alloc_context");
	return real();
}

} /* extern "C" */
