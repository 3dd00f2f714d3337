// The roaming cycle of one station.
#pragma once

#include <cstddef>

// One pass for the station index (0: sta0, 1: sta1) on interface ifname
// with threshold roam_rssi (dBm): reads the link, drives the signal LEDs,
// learns the network's channels and, on a weak signal, prompts the
// supplicant to scan and watches for the change of access point.
void roam_cycle(const char *ifname, int roam_rssi, int index);

// Tells the supplicant of ifname its BSS expiration age in seconds.
void send_bss_expiration_age(const char *ifname, int age);

// Writes the non-empty slots of list in order as "f1,f2,...", cut after
// the last whole entry that fits into size bytes.
void format_freq_list(const int *list, int slots, char *out, size_t size);
