// Station settings from the UCI package "wireless", read before every cycle.
#pragma once

#include <cstddef>

extern "C" {
#include <libubox/uloop.h>
}

// Looks up option of the section named section in package and copies its
// string value into dest, cut to dest_size - 1 characters and terminated.
// Returns 0 when a value was copied (an empty value copies nothing), -1 if
// the package, section or option is missing or the option is a list.
int config_lookup(const char *package, const char *section, const char *option, char *dest,
		  size_t dest_size);

template <size_t N>
inline int config_lookup(const char *package, const char *section, const char *option,
			 char (&dest)[N])
{
	return config_lookup(package, section, option, dest, N);
}

// The roam_timer callback: reloads each enabled, not disabled station's
// settings, runs its roaming cycle, and re-arms timer for 3000 ms.
void poll_stations(struct uloop_timeout *timer);

// Enables the stations whose ifname option exists and arms roam_timer for
// the first pass in 2000 ms.
void stations_init();
