/* The roaming cycle of one station. */
#ifndef ZURSTAROAM_ROAM_H
#define ZURSTAROAM_ROAM_H

#include "state.h"

#include <cstddef>

namespace zur {

/* Signal (dBm) from which each of the LEDs rssi1, rssi2 and rssi3 is on. */
constexpr int LED_THRESHOLDS[3] = {-89, -74, -59};

/* What a cycle makes of one signal reading, from the readings and the
 * settings alone. */
struct roam_decision {
	bool led_on[3];  /* rssi1, rssi2, rssi3 */
	bool roam;       /* prompt the supplicant to scan */
	int last_signal; /* the roam reference after this reading */
	int scan_wait;   /* seconds to wait after the targeted scan */
};

[[nodiscard]] roam_decision decide_roam(int signal, int roam_rssi, const roam_state &state,
					const roam_settings &s);

/* The roaming progress after a targeted scan that left the BSSID as it
 * was (or could not read it), with the signal of that cycle. */
struct fruitless_scan {
	int attempts;   /* attempts afterwards */
	bool full_scan; /* make the one full scan of the process now */
};

[[nodiscard]] fruitless_scan count_fruitless_scan(int signal, const roam_state &state,
						  const roam_settings &s);

/* One pass for the station index (0: sta0, 1: sta1) on interface ifname
 * with threshold roam_rssi (dBm): reads the link, drives the signal LEDs,
 * learns the network's channels and, on a weak signal, prompts the
 * supplicant to scan and watches for the change of access point. */
void roam_cycle(const char *ifname, int roam_rssi, int index);

/* Tells the supplicant of ifname its BSS expiration age in seconds. */
void send_bss_expiration_age(const char *ifname, int age);

/* Writes the non-empty slots of list in order as "f1,f2,...", cut after
 * the last whole entry that fits into size bytes. */
void format_freq_list(const int *list, int slots, char *out, size_t size);

} /* namespace zur */

#endif /* ZURSTAROAM_ROAM_H */
