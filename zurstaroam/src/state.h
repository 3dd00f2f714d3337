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
/* Name of each station's section, by index. */
extern const char SECTION_NAMES[STATION_COUNT][5];
extern roam_settings settings;
extern roam_state roam;
/* The daemon's only timer; its callback is poll_stations. */
extern struct uloop_timeout roam_timer;

/* What the daemon tells an operator about a station (status file and
 * metrics).  The *_known flags say whether a value was read: a value the
 * daemon does not know is reported as unknown, never as 0. */
/* UNKNOWN until the station's first pass. */
enum class station_activity { UNKNOWN, DISABLED, NO_LINK, GOOD, WEAK, SCANNING };

/* Outside commands, counted as started (run), not started or not ended
 * with status 0 (failed, which includes timed_out), and stopped at their
 * bound (timed_out). */
struct command_tally {
	unsigned long long run;
	unsigned long long failed;
	unsigned long long timed_out;
};

struct station_report {
	station_activity activity;
	bool settings_known; /* roam_rssi holds this station's threshold */
	bool bssid_known;
	char bssid[18];
	bool ssid_known;
	char ssid[33];
	bool frequency_known;
	int frequency; /* MHz */
	bool signal_known;
	int signal;               /* dBm */
	unsigned fruitless_scans; /* since the station last moved or lost its link */
	bool scan_known;          /* last_scan_* hold the last scan asked for */
	long long last_scan_time; /* Unix seconds */
	bool last_scan_full;      /* a scan of all channels, else targeted */
	bool roam_known;          /* last_roam_* hold the last roam */
	long long last_roam_time;
	char roam_from[18];
	char roam_to[18];
	int roam_signal_before;
	bool roam_signal_after_known; /* the first reading after the roam */
	int roam_signal_after;
	unsigned long long roams; /* BSSID changes after a scan the daemon asked for */
	unsigned long long full_scans;
	unsigned long long targeted_scans;
	command_tally commands;
};

extern station_report reports[STATION_COUNT];

/* The daemon as a whole, for the same report. */
struct daemon_report {
	long long started; /* Unix seconds */
	long long updated; /* end of the last pass, Unix seconds; 0 before it */
	unsigned long long passes;
};

extern daemon_report daemon_info;

/* Set by SIGTERM and never cleared: from then on no command starts and no
 * wait begins, a command under way is stopped, and the pass ends. */
extern volatile sig_atomic_t stop_requested;

[[nodiscard]] inline bool stopping() { return stop_requested != 0; }

/* The time of day, Unix seconds. */
[[nodiscard]] long long unix_seconds();

} /* namespace zur */

#endif /* ZURSTAROAM_STATE_H */
