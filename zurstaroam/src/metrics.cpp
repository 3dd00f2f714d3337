#include "report.h"

#include "command.h"
#include "state.h"

#include <cstring>

namespace zur {

namespace {

constexpr const char *SECTIONS[STATION_COUNT] = {"sta0", "sta1"};

struct state_label {
	station_activity activity;
	const char *name;
};

constexpr state_label STATE_LABELS[] = {
	{station_activity::DISABLED, "disabled"}, {station_activity::NO_LINK, "no-link"},
	{station_activity::GOOD, "good"},         {station_activity::WEAK, "weak"},
	{station_activity::SCANNING, "scanning"},
};

void family(FILE *f, const char *name, const char *type, const char *help)
{
	fprintf(f, "# HELP %s %s\n# TYPE %s %s\n", name, help, name, type);
}

/* name{section="...",ifname="..." and the labels in extra, which starts
 * with a comma or is empty} */
void station_sample(FILE *f, const char *name, int index, const char *extra)
{
	fprintf(f, "%s{section=\"%s\",ifname=", name, SECTIONS[index]);
	const char *ifname = stations[index].ifname;
	write_quoted(f, ifname, strlen(ifname), quoting::LABEL);
	fprintf(f, "%s} ", extra);
}

using station_value = bool (*)(int index, long long *value);

/* One gauge or counter per enabled station whose value is known. */
void station_family(FILE *f, const char *name, const char *type, const char *help,
		    station_value value)
{
	family(f, name, type, help);
	for (int index = 0; index < STATION_COUNT; index++) {
		long long v;
		if (!stations[index].enabled || !value(index, &v))
			continue;
		station_sample(f, name, index, "");
		fprintf(f, "%lld\n", v);
	}
}

void program_family(FILE *f, const char *name, const char *help,
		    unsigned long long command_tally::*field)
{
	family(f, name, "counter", help);
	for (int p = 0; p < PROGRAM_COUNT; p++)
		fprintf(f, "%s{program=\"%s\"} %llu\n", name, PROGRAM_NAMES[p],
			command_tallies[p].*field);
}

} /* namespace */

void write_metrics(FILE *f)
{
	family(f, "zurstaroam_passes_total", "counter", "Timer passes the daemon has completed.");
	fprintf(f, "zurstaroam_passes_total %llu\n", daemon_info.passes);
	family(f, "zurstaroam_start_time_seconds", "gauge", "When the daemon started, Unix time.");
	fprintf(f, "zurstaroam_start_time_seconds %lld\n", daemon_info.started);
	family(f, "zurstaroam_last_pass_time_seconds", "gauge",
	       "When the last pass ended, Unix time.");
	if (daemon_info.updated)
		fprintf(f, "zurstaroam_last_pass_time_seconds %lld\n", daemon_info.updated);

	station_family(f, "zurstaroam_station_signal_dbm", "gauge",
		       "Signal of the station's link at its last reading.",
		       [](int i, long long *v) {
			       *v = reports[i].signal;
			       return reports[i].signal_known;
		       });
	station_family(f, "zurstaroam_station_frequency_mhz", "gauge",
		       "Channel frequency of the station's link at its last reading.",
		       [](int i, long long *v) {
			       *v = reports[i].frequency;
			       return reports[i].frequency_known;
		       });
	station_family(f, "zurstaroam_station_roam_rssi_dbm", "gauge",
		       "Signal below which the station tries to roam.", [](int i, long long *v) {
			       *v = stations[i].roam_rssi;
			       return reports[i].settings_known;
		       });
	family(f, "zurstaroam_station_state", "gauge",
	       "1 for the station's state after its last pass, 0 for the others.");
	for (int index = 0; index < STATION_COUNT; index++) {
		if (!stations[index].enabled ||
		    reports[index].activity == station_activity::UNKNOWN)
			continue;
		for (const state_label &s : STATE_LABELS) {
			char extra[32];
			snprintf(extra, sizeof(extra), ",state=\"%s\"", s.name);
			station_sample(f, "zurstaroam_station_state", index, extra);
			fprintf(f, "%d\n", reports[index].activity == s.activity ? 1 : 0);
		}
	}
	station_family(f, "zurstaroam_station_learned_frequencies", "gauge",
		       "Channel frequencies the station has learned for its next scan.",
		       [](int i, long long *v) {
			       *v = 0;
			       for (int freq : stations[i].freq_list)
				       *v += freq != 0;
			       return true;
		       });
	station_family(f, "zurstaroam_station_fruitless_scans", "gauge",
		       "Targeted scans since the station last moved that left it where it was.",
		       [](int i, long long *v) {
			       *v = reports[i].fruitless_scans;
			       return true;
		       });
	station_family(f, "zurstaroam_roams_total", "counter",
		       "Changes of access point after a scan the daemon asked for.",
		       [](int i, long long *v) {
			       *v = static_cast<long long>(reports[i].roams);
			       return true;
		       });
	station_family(f, "zurstaroam_last_roam_time_seconds", "gauge",
		       "When the station last roamed, Unix time.", [](int i, long long *v) {
			       *v = reports[i].last_roam_time;
			       return reports[i].roam_known;
		       });
	family(f, "zurstaroam_scans_total", "counter",
	       "Scans the daemon asked the supplicant for.");
	for (int index = 0; index < STATION_COUNT; index++) {
		if (!stations[index].enabled)
			continue;
		station_sample(f, "zurstaroam_scans_total", index, ",kind=\"full\"");
		fprintf(f, "%llu\n", reports[index].full_scans);
		station_sample(f, "zurstaroam_scans_total", index, ",kind=\"targeted\"");
		fprintf(f, "%llu\n", reports[index].targeted_scans);
	}

	program_family(f, "zurstaroam_commands_total", "Outside commands started.",
		       &command_tally::run);
	program_family(f, "zurstaroam_command_failures_total",
		       "Outside commands not started or not ended with status 0.",
		       &command_tally::failed);
	program_family(f, "zurstaroam_command_timeouts_total",
		       "Outside commands stopped at their time bound.", &command_tally::timed_out);
}

} /* namespace zur */
