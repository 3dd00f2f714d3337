/*
 * Work repeated at a fixed interval on CLOCK_MONOTONIC (the live view, the
 * metrics exporter).  Times are whole nanoseconds in a timespec, so that a
 * deadline moves by the interval however long the clock has run.
 */
#ifndef TOOLS_INTERVAL_HPP
#define TOOLS_INTERVAL_HPP

#include <stdint.h>
#include <time.h>

namespace tools {

/* The intervals a tool takes, in nanoseconds. */
constexpr int64_t NSEC_PER_SEC = 1000000000;
constexpr int64_t INTERVAL_MAX_NS = 86400 * NSEC_PER_SEC; /* a day */

/*
 * A number of seconds (fractions allowed) from `min_ns` to INTERVAL_MAX_NS,
 * as nanoseconds; false for anything else.
 */
[[nodiscard]] bool parse_interval(const char *text, int64_t min_ns, int64_t *out_ns);

timespec monotonic_now();
/* Seconds from `a` to `b` (negative when b is earlier). */
double seconds_between(const timespec &a, const timespec &b);

struct interval_clock {
	timespec next; /* the deadline */
	int64_t step_ns;
};

/* The first deadline is now. */
void interval_start(interval_clock *c, int64_t step_ns);

/*
 * After the work that began at `began`: the next deadline is the first
 * whole interval after the current one that is later than `began` (an
 * interval is skipped only when the work itself outlasted it).
 */
void interval_advance(interval_clock *c, const timespec &began);

/* What ended a wait. */
enum wake { WAKE_DEADLINE, WAKE_STOP, WAKE_RESIZE, WAKE_INPUT, WAKE_ERROR };

/*
 * Waits until the deadline, a stop signal or a resize (stop.hpp), or until
 * `input_fd` (-1: none) can be read.
 */
wake interval_wait(const interval_clock *c, int input_fd);

} /* namespace tools */

#endif /* TOOLS_INTERVAL_HPP */
