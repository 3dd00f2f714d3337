/*
 * Paces repeated work against absolute deadlines, so the time the work takes does not add up as
 * drift. After interval_start, a caller waits, works, and passes the time the work began to
 * interval_advance. The wait never moves the deadline itself, so without that call the next wait
 * returns at once.
 */
#include "interval.hpp"

#include <errno.h>
#include <math.h>
#include <poll.h>
#include <stdlib.h>

#include "stop.hpp"

namespace tools {
namespace {

int64_t ns_between(const timespec &a, const timespec &b)
{
	return (static_cast<int64_t>(b.tv_sec) - a.tv_sec) * NSEC_PER_SEC + (b.tv_nsec - a.tv_nsec);
}

void add_ns(timespec *t, int64_t ns)
{
	// The nanoseconds may carry: 0.9 s plus 0.2 s makes 1100000000, which becomes one more second
	// and 100000000.
	int64_t nsec = t->tv_nsec + ns % NSEC_PER_SEC;
	t->tv_sec += static_cast<time_t>(ns / NSEC_PER_SEC + nsec / NSEC_PER_SEC);
	t->tv_nsec = static_cast<long>(nsec % NSEC_PER_SEC);
}

bool before(const timespec &a, const timespec &b)
{
	return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

} /* namespace */

bool parse_interval(const char *text, int64_t min_ns, int64_t *out_ns)
{
	if (!text || !*text)
		return false;
	char *end = nullptr;
	errno = 0;
	double v = strtod(text, &end);
	if (errno || *end || !isfinite(v))
		return false;
	double ns = nearbyint(v * static_cast<double>(NSEC_PER_SEC));
	// Compared as doubles, because converting a value outside the range of int64_t is undefined.
	if (ns < static_cast<double>(min_ns) || ns > static_cast<double>(INTERVAL_MAX_NS))
		return false;
	*out_ns = static_cast<int64_t>(ns);
	return true;
}

timespec monotonic_now()
{
	timespec ts;
	clock_gettime(CLOCK_MONOTONIC, &ts);
	return ts;
}

double seconds_between(const timespec &a, const timespec &b)
{
	return static_cast<double>(b.tv_sec - a.tv_sec) +
	       static_cast<double>(b.tv_nsec - a.tv_nsec) / static_cast<double>(NSEC_PER_SEC);
}

void interval_start(interval_clock *c, int64_t step_ns)
{
	c->next = monotonic_now();
	c->step_ns = step_ns;
}

void interval_advance(interval_clock *c, const timespec &began)
{
	int64_t behind = ns_between(c->next, began); /* >= 0: the deadline is not after `began` */
	// With a 1 s step and work begun 2.5 s after the deadline, 2 + 1 = 3 steps put the next one
	// 0.5 s after `began`. step_ns must not be 0.
	int64_t steps = behind < 0 ? 1 : behind / c->step_ns + 1;
	add_ns(&c->next, steps * c->step_ns);
}

wake interval_wait(const interval_clock *c, int input_fd)
{
	for (;;) {
		timespec now = monotonic_now();
		if (!before(now, c->next))
			return WAKE_DEADLINE;
		// Rounding this down would make the timeout 0 within the last millisecond and spin until
		// the deadline.
		int64_t left = ns_between(now, c->next);
		/* Whole milliseconds, rounded up; a day at most. */
		int timeout = static_cast<int>((left + 999999) / 1000000);
		pollfd fds[2] = {{stop_fd(), POLLIN, 0}, {input_fd, POLLIN, 0}};
		int n = poll(fds, input_fd >= 0 ? 2 : 1, timeout);
		if (n < 0 && errno != EINTR)
			return WAKE_ERROR;
		if (n <= 0)
			continue;
		if (fds[0].revents & POLLIN) {
			bool resize = false;
			if (stop_read(&resize))
				return WAKE_STOP;
			if (resize)
				return WAKE_RESIZE;
		}
		// A hangup or error counts as input too, or poll would keep returning at once with nothing
		// handled.
		if (input_fd >= 0 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR)))
			return WAKE_INPUT;
	}
}

} /* namespace tools */
