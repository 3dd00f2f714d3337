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

/* The roam_timer callback: reloads each enabled, not disabled station's
 * settings, runs its roaming cycle, and re-arms timer for 3000 ms.  After a
 * SIGTERM that the loop has not seen it ends the loop instead. */
void poll_stations(struct uloop_timeout *timer);

/* Enables the stations whose ifname option exists and arms roam_timer for
 * the first pass in 2000 ms. */
void stations_init();

} /* namespace zur */

#endif /* ZURSTAROAM_FRAME_H */
