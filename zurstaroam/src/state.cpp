/*
 * Holds the daemon's shared globals, set to their start values before main runs, and reads the
 * wall clock.
 */
#include "state.h"

#include <ctime>

namespace zur {

station_state stations[STATION_COUNT];
const char SECTION_NAMES[STATION_COUNT][5] = {"sta0", "sta1"};
roam_settings settings = ROAM_SETTINGS_DEFAULT;
roam_state roam = ROAM_STATE_START;
struct uloop_timeout roam_timer;
volatile sig_atomic_t stop_requested;
// Zeroed at start, so each activity is UNKNOWN and every *_known flag false.
station_report reports[STATION_COUNT];
daemon_report daemon_info;

long long unix_seconds()
{
	struct timespec ts;
	clock_gettime(CLOCK_REALTIME, &ts);
	return static_cast<long long>(ts.tv_sec);
}

} /* namespace zur */
