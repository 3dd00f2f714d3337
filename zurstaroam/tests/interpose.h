/* Seams of the unit tests at the process boundary: the test executable
 * defines sleep, the syslog calls and the marker's file calls, so that the
 * daemon's code runs unchanged while the tests watch. */
#ifndef ZURSTAROAM_INTERPOSE_H
#define ZURSTAROAM_INTERPOSE_H

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace seam {

/* Lines passed to vsyslog: priority and text. */
extern std::vector<std::pair<int, std::string>> syslog_lines;
/* The ident openlog was called with (empty if never). */
extern std::string syslog_ident;
extern int syslog_facility;

/* Called at every sleep with its seconds (the sleep itself takes no time);
 * each sleep is also recorded as {"sleep", "<seconds>"} in ZUR_FAKE_LOG. */
extern std::function<void(unsigned)> on_sleep;

/* Called with the name of each start-up call the test executable passes
 * through (uloop_init, uci_alloc_context, uloop_timeout_set, uloop_run_timeout,
 * epoll_wait) before it is made. */
extern std::function<void(const char *)> on_call;

/* From now on CLOCK_MONOTONIC runs speed times as fast as real time,
 * continuing from its current reading; 1 is the real pace. */
void set_clock_speed(int speed);

/* Where "/tmp/wpa_roaming" really lives for the daemon under test. */
extern std::string marker_path;

void reset();

} /* namespace seam */

#endif /* ZURSTAROAM_INTERPOSE_H */
