/* State of the daemon: two stations, the settings of the station being
 * processed, and the roaming progress both stations share. */
#ifndef ZURSTAROAM_STATE_H
#define ZURSTAROAM_STATE_H

#include <csignal>

extern "C" {
#include <libubox/uloop.h>
}

namespace zur {

constexpr int STATION_COUNT = 2;
constexpr int FREQ_SLOTS = 32;

struct station_state {
	int enabled;               /* set at start-up, never cleared */
	char ifname[256];          /* option ifname */
	int roam_rssi;             /* option r_r plus 10, dBm */
	char roam_freq[256];       /* option roam_freq; empty: use learned list */
	int freq_list[FREQ_SLOTS]; /* learned frequencies, 0 = empty slot */
	int first_scan_done;       /* the first plain scan was requested */
};

/* Rewritten from a station's own section right before its cycle. */
struct roam_settings {
	int scan_sleep1;    /* s, s_s1 */
	int scan_sleep2;    /* s, s_s2 */
	int scan_sleep3;    /* s, s_s3 */
	int roam_sleep0;    /* s, r_s0 */
	int roam_sleep1;    /* s, r_s1 */
	int rssi_diff;      /* dB, s_r_d */
	int full_scan_rssi; /* dBm, s_f_r */
	int zurroam_age;    /* s, zurroam_age */
};

struct roam_state {
	int last_signal;     /* signal at the last decision to roam, -1: none */
	int attempts;        /* targeted scans without a BSSID change */
	int full_scan_done;  /* the one full scan of the process's life */
	int bss_age_pending; /* the BSS expiration age is still to be sent */
};

constexpr roam_settings ROAM_SETTINGS_DEFAULT = {10, 20, 20, 6, 6, 7, -85, 180};
constexpr roam_state ROAM_STATE_START = {-1, 0, 0, 1};

/* Index 0 is section sta0, index 1 is sta1. */
extern station_state stations[STATION_COUNT];
extern roam_settings settings;
extern roam_state roam;
/* The daemon's only timer; its callback is poll_stations. */
extern struct uloop_timeout roam_timer;

/* Set by SIGTERM and never cleared: from then on no command starts and no
 * wait begins, a command under way is stopped, and the pass ends. */
extern volatile sig_atomic_t stop_requested;

[[nodiscard]] inline bool stopping() { return stop_requested != 0; }

} /* namespace zur */

#endif /* ZURSTAROAM_STATE_H */
