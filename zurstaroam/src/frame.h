/* The daemon's process frame: logging, signals, the timer loop and its pass. */
#ifndef ZURSTAROAM_FRAME_H
#define ZURSTAROAM_FRAME_H

extern "C" {
#include <libubox/uloop.h>
}

namespace zur {

/* Sets up logging and signals, enables the configured stations, runs the
 * loop until SIGTERM and returns the exit status (always 0). */
int daemon_run();

/* The status and metrics files that each pass replaces (NULL: none). */
void report_to(const char *status_path, const char *metrics_path);

/* The command line, [-s STATUS_FILE] [-m METRICS_FILE], then daemon_run;
 * anything else prints the usage on standard error and returns 2 before
 * anything is started. */
int daemon_main(int argc, char **argv);

/* The roam_timer callback: reloads each enabled, not disabled station's
 * settings, runs its roaming cycle, replaces the status and metrics files
 * asked for, and re-arms timer for 3000 ms.  After a
 * SIGTERM that the loop has not seen it ends the loop instead. */
void poll_stations(struct uloop_timeout *timer);

/* Enables the stations whose ifname option exists and arms roam_timer for
 * the first pass in 2000 ms. */
void stations_init();

} /* namespace zur */

#endif /* ZURSTAROAM_FRAME_H */
