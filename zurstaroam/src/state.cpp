#include "state.h"

namespace zur {

station_state stations[STATION_COUNT];
const char SECTION_NAMES[STATION_COUNT][5] = {"sta0", "sta1"};
roam_settings settings = ROAM_SETTINGS_DEFAULT;
roam_state roam = ROAM_STATE_START;
struct uloop_timeout roam_timer;
volatile sig_atomic_t stop_requested;
station_report reports[STATION_COUNT];
daemon_report daemon_info;

} /* namespace zur */
