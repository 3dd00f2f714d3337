/*
 * Reads station options from the wireless UCI package into the stations array and the shared
 * settings. Each lookup goes through config_lookup, which loads the package afresh, so an edit to
 * the file shows at the next lookup. read_station_settings refreshes everything for one station
 * and gives up early on a disabled one; read_station_enabled fetches just the interface name and
 * reports whether the option was found.
 */
#include "config.h"

#include "log.h"
#include "scope_exit.h"
#include "state.h"
#include "text.h"

#include <cstring>
#include <uci.h>

namespace zur {

namespace {

constexpr const char *PACKAGE = "wireless";

/* The eight number options in roam_settings order: each option's name,
 * then the name its debug line gives the value, each ended by a NUL (one
 * text, no table of pointers to relocate at start). */
constexpr char NUMBER_OPTIONS[] = "s_s1\0scan_sleep1\0"
				  "s_s2\0scan_sleep2\0"
				  "s_s3\0scan_sleep3\0"
				  "r_s0\0roam_sleep0\0"
				  "r_s1\0roam_sleep1\0"
				  "s_r_d\0rssi_diff\0"
				  "s_f_r\0full_scan_rssi\0"
				  "zurroam_age\0zurroam_age";
constexpr int NUMBER_OPTION_COUNT = 8;
constexpr int NUMBER_DEFAULTS[NUMBER_OPTION_COUNT] = {
	ROAM_SETTINGS_DEFAULT.scan_sleep1,    ROAM_SETTINGS_DEFAULT.scan_sleep2,
	ROAM_SETTINGS_DEFAULT.scan_sleep3,    ROAM_SETTINGS_DEFAULT.roam_sleep0,
	ROAM_SETTINGS_DEFAULT.roam_sleep1,    ROAM_SETTINGS_DEFAULT.rssi_diff,
	ROAM_SETTINGS_DEFAULT.full_scan_rssi, ROAM_SETTINGS_DEFAULT.zurroam_age};

int lookup(const char *section, const char *option, char *dest, size_t size)
{
	return config_lookup(PACKAGE, section, option, dest, size);
}

// Clears the whole array first, so an absent option leaves an empty string rather than the text of
// an earlier lookup in the same buffer. The overload taking a size leaves clearing to its caller.
template <size_t N> int lookup(const char *section, const char *option, char (&dest)[N])
{
	memset(dest, 0, N);
	return lookup(section, option, dest, N);
}

void read_roam_freq(const char *section, station_state &st)
{
	if (lookup(section, "roam_freq", st.roam_freq) == 0)
		log_message(4, "%s roam_freq %s\n", section, st.roam_freq);
}

void read_roam_rssi(const char *section, station_state &st, char (&small)[8])
{
	// The threshold kept is 10 above the configured one: '-70' gives -60. Without the option it is
	// -40, as if -50 had been set.
	st.roam_rssi = lookup(section, "r_r", small) == 0 ? parse_number(small) + 10 : -40;
	log_message(4, "%s roam_rssi %d\n", section, st.roam_rssi);
}

} /* namespace */

int config_lookup(const char *package, const char *section, const char *option, char *dest,
		  size_t dest_size)
{
	uci_context *ctx = uci_alloc_context();
	if (!ctx)
		return -1;
	// Declared before the load so that every return below frees the context.
	scope_exit free_ctx([&] { uci_free_context(ctx); });

	uci_package *pkg = nullptr;
	if (uci_load(ctx, package, &pkg) != UCI_OK)
		return -1;

	uci_element *e;
	uci_foreach_element(&pkg->sections, e)
	{
		if (strcmp(e->name, section) != 0)
			continue;
		uci_element *oe = nullptr;
		if (uci_lookup_next(ctx, &oe, &uci_to_section(e)->options, option) != UCI_OK || !oe)
			continue;
		// A list option counts as not found, and the search goes on to any later section of the
		// same name.
		uci_option *o = uci_to_option(oe);
		if (o->type != UCI_TYPE_STRING || !o->v.string)
			continue;
		if (dest_size > 0)
			bounded_copy(dest, o->v.string, dest_size);
		return 0; /* freeing the context releases the package */
	}
	uci_unload(ctx, pkg);
	return -1;
}

bool read_station_settings(int index, char (&small)[8], char (&number)[128])
{
	station_state &st = stations[index];
	const char *section = SECTION_NAMES[index];

	lookup(section, "disabled", small);
	// Relies on the cleared buffer: without the option small[0] is NUL and the station counts as
	// enabled.
	if (small[0] == '1') {
		log_message(4, "%s disabled, skip\n", section);
		return false;
	}

	memset(st.ifname, 0, sizeof(st.ifname));
	// small now holds the device's name, which is itself the section searched for zurarq.
	if (lookup(section, "device", small) == 0) {
		lookup(small, "zurarq", st.ifname, sizeof(st.ifname));
		log_message(4, "%s zurarq %s\n", section, st.ifname);
	}

	/* The zurarq text was only for the line above. */
	memset(st.ifname, 0, sizeof(st.ifname));

	/* sta1 reads these two in the other order; the values are the same. */
	if (index == 0) {
		read_roam_freq(section, st);
		read_roam_rssi(section, st, small);
	} else {
		read_roam_rssi(section, st, small);
		read_roam_freq(section, st);
	}

	int values[NUMBER_OPTION_COUNT];
	const char *option = NUMBER_OPTIONS;
	for (int i = 0; i < NUMBER_OPTION_COUNT; i++) {
		// Steps over one NUL at a time: "s_s1" starts at 0, its debug name at 5, and the next
		// option at 5 + 11 + 1 = 17.
		const char *name = option + strlen(option) + 1;
		values[i] = lookup(section, option, number) == 0 ? parse_number(number)
								 : NUMBER_DEFAULTS[i];
		log_message(4, "%s %s %d\n", section, name, values[i]);
		option = name + strlen(name) + 1;
	}
	// Both stations share this one object, so the station read last decides its values.
	settings = {values[0], values[1], values[2], values[3],
		    values[4], values[5], values[6], values[7]};

	lookup(section, "ifname", st.ifname, sizeof(st.ifname));
	return true;
}

bool read_station_enabled(int index)
{
	return lookup(SECTION_NAMES[index], "ifname", stations[index].ifname,
		      sizeof(stations[index].ifname)) == 0;
}

} /* namespace zur */
