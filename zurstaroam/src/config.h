/* Station settings from the UCI package "wireless", read before every cycle. */
#ifndef ZURSTAROAM_CONFIG_H
#define ZURSTAROAM_CONFIG_H

#include <cstddef>

namespace zur {

/* Looks up option of the section named section in package and copies its
 * string value into dest, cut to dest_size - 1 characters and terminated.
 * Returns 0 when a value was copied (an empty value copies nothing), -1 if
 * the package, section or option is missing or the option is a list. */
int config_lookup(const char *package, const char *section, const char *option, char *dest,
		  size_t dest_size);

template <size_t N>
inline int config_lookup(const char *package, const char *section, const char *option,
			 char (&dest)[N])
{
	return config_lookup(package, section, option, dest, N);
}

/* Reads the settings of station index (0: sta0, 1: sta1) for its cycle
 * into stations[index] and settings, with the debug lines.  false if the
 * station is disabled for this pass (nothing else is read then).  small
 * and number are the pass's 8- and 128-byte buffers. */
[[nodiscard]] bool read_station_settings(int index, char (&small)[8], char (&number)[128]);

/* Looks up the station's ifname option into stations[index].ifname; true
 * if it exists (the station is then enabled). */
[[nodiscard]] bool read_station_enabled(int index);

} /* namespace zur */

#endif /* ZURSTAROAM_CONFIG_H */
