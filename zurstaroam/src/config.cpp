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

struct number_option {
	const char *option;
	int roam_settings::*field;
	int fallback;
	const char *line[STATION_COUNT];
};

constexpr number_option NUMBER_OPTIONS[] = {
	{"s_s1",
	 &roam_settings::scan_sleep1,
	 ROAM_SETTINGS_DEFAULT.scan_sleep1,
	 {"sta0 scan_sleep1 %d\n", "sta1 scan_sleep1 %d\n"}},
	{"s_s2",
	 &roam_settings::scan_sleep2,
	 ROAM_SETTINGS_DEFAULT.scan_sleep2,
	 {"sta0 scan_sleep2 %d\n", "sta1 scan_sleep2 %d\n"}},
	{"s_s3",
	 &roam_settings::scan_sleep3,
	 ROAM_SETTINGS_DEFAULT.scan_sleep3,
	 {"sta0 scan_sleep3 %d\n", "sta1 scan_sleep3 %d\n"}},
	{"r_s0",
	 &roam_settings::roam_sleep0,
	 ROAM_SETTINGS_DEFAULT.roam_sleep0,
	 {"sta0 roam_sleep0 %d\n", "sta1 roam_sleep0 %d\n"}},
	{"r_s1",
	 &roam_settings::roam_sleep1,
	 ROAM_SETTINGS_DEFAULT.roam_sleep1,
	 {"sta0 roam_sleep1 %d\n", "sta1 roam_sleep1 %d\n"}},
	{"s_r_d",
	 &roam_settings::rssi_diff,
	 ROAM_SETTINGS_DEFAULT.rssi_diff,
	 {"sta0 rssi_diff %d\n", "sta1 rssi_diff %d\n"}},
	{"s_f_r",
	 &roam_settings::full_scan_rssi,
	 ROAM_SETTINGS_DEFAULT.full_scan_rssi,
	 {"sta0 full_scan_rssi %d\n", "sta1 full_scan_rssi %d\n"}},
	{"zurroam_age",
	 &roam_settings::zurroam_age,
	 ROAM_SETTINGS_DEFAULT.zurroam_age,
	 {"sta0 zurroam_age %d\n", "sta1 zurroam_age %d\n"}},
};

struct station_texts {
	const char *section;
	const char *disabled;
	const char *zurarq;
	const char *roam_freq;
	const char *roam_rssi;
};

constexpr station_texts STATION_TEXTS[STATION_COUNT] = {
	{"sta0", "sta0 disabled, skip\n", "sta0 zurarq %s\n", "sta0 roam_freq %s\n",
	 "sta0 roam_rssi %d\n"},
	{"sta1", "sta1 disabled, skip\n", "sta1 zurarq %s\n", "sta1 roam_freq %s\n",
	 "sta1 roam_rssi %d\n"},
};

void read_roam_freq(int index, station_state &st)
{
	memset(st.roam_freq, 0, sizeof(st.roam_freq));
	if (config_lookup(PACKAGE, STATION_TEXTS[index].section, "roam_freq", st.roam_freq) == 0)
		log_message(4, STATION_TEXTS[index].roam_freq, st.roam_freq);
}

void read_roam_rssi(int index, station_state &st, char (&small)[8])
{
	memset(small, 0, sizeof(small));
	if (config_lookup(PACKAGE, STATION_TEXTS[index].section, "r_r", small) == 0)
		st.roam_rssi = parse_number(small) + 10;
	else
		st.roam_rssi = -40;
	log_message(4, STATION_TEXTS[index].roam_rssi, st.roam_rssi);
}

} /* namespace */

int config_lookup(const char *package, const char *section, const char *option, char *dest,
		  size_t dest_size)
{
	uci_context *ctx = uci_alloc_context();
	if (!ctx)
		return -1;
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
	const char *section = STATION_TEXTS[index].section;

	memset(small, 0, sizeof(small));
	config_lookup(PACKAGE, section, "disabled", small);
	if (small[0] == '1') {
		log_message(4, "%s", STATION_TEXTS[index].disabled);
		return false;
	}

	memset(st.ifname, 0, sizeof(st.ifname));
	memset(small, 0, sizeof(small));
	if (config_lookup(PACKAGE, section, "device", small) == 0) {
		config_lookup(PACKAGE, small, "zurarq", st.ifname);
		log_message(4, STATION_TEXTS[index].zurarq, st.ifname);
	}
	/* The zurarq text was only for the line above. */
	memset(st.ifname, 0, sizeof(st.ifname));

	/* sta1 reads these two in the other order; the values are the same. */
	if (index == 0) {
		read_roam_freq(index, st);
		read_roam_rssi(index, st, small);
	} else {
		read_roam_rssi(index, st, small);
		read_roam_freq(index, st);
	}

	for (const number_option &opt : NUMBER_OPTIONS) {
		memset(number, 0, sizeof(number));
		int value = opt.fallback;
		if (config_lookup(PACKAGE, section, opt.option, number) == 0)
			value = parse_number(number);
		settings.*opt.field = value;
		log_message(4, opt.line[index], value);
	}

	config_lookup(PACKAGE, section, "ifname", st.ifname);
	return true;
}

bool read_station_enabled(int index)
{
	return config_lookup(PACKAGE, STATION_TEXTS[index].section, "ifname",
			     stations[index].ifname) == 0;
}

} /* namespace zur */
