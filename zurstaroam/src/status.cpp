#include "report.h"

#include "state.h"

#include <cstring>
#include <unistd.h>

#ifndef ZURSTAROAM_VERSION
#define ZURSTAROAM_VERSION "unknown"
#endif

namespace zur {

namespace {

const char *activity_name(station_activity a)
{
	return a == station_activity::UNKNOWN ? nullptr : ACTIVITY_NAMES[static_cast<int>(a) - 1];
}

/* Each member is written as ",\n<indent>"name": " after the first. */
struct json_object {
	FILE *f;
	const char *indent;
	bool first;
};

void member(json_object &o, const char *name)
{
	fputs(o.first ? "\n" : ",\n", o.f);
	fputs(o.indent, o.f);
	fputc('"', o.f);
	fputs(name, o.f);
	fputs("\": ", o.f);
	o.first = false;
}

void text_member(json_object &o, const char *name, const char *text, bool known)
{
	member(o, name);
	if (known && text)
		write_quoted(o.f, text, strlen(text), quoting::JSON);
	else
		fputs("null", o.f);
}

void int_member(json_object &o, const char *name, long long value, bool known)
{
	member(o, name);
	if (known)
		write_signed(o.f, value);
	else
		fputs("null", o.f);
}

void count_member(json_object &o, const char *name, unsigned long long value)
{
	member(o, name);
	write_decimal(o.f, value);
}

void write_learned(FILE *f, const station_state &st)
{
	fputc('[', f);
	bool first = true;
	for (int freq : st.freq_list) {
		if (freq == 0)
			continue;
		if (!first)
			fputs(", ", f);
		write_signed(f, freq);
		first = false;
	}
	fputc(']', f);
}

void write_station(FILE *f, int index)
{
	const station_state &st = stations[index];
	const station_report &r = reports[index];
	json_object o = {f, "      ", true};
	fputs("    {", f);
	text_member(o, "section", SECTION_NAMES[index], true);
	text_member(o, "ifname", st.ifname, st.ifname[0] != '\0');
	text_member(o, "ssid", r.ssid, r.ssid_known);
	text_member(o, "bssid", r.bssid, r.bssid_known);
	int_member(o, "frequency", r.frequency, r.frequency_known);
	int_member(o, "signal", r.signal, r.signal_known);
	int_member(o, "roam_rssi", st.roam_rssi, r.settings_known);
	text_member(o, "state", activity_name(r.activity), true);
	member(o, "learned_frequencies");
	write_learned(f, st);
	count_member(o, "fruitless_scans", r.fruitless_scans);

	member(o, "last_scan");
	if (r.scan_known) {
		json_object scan = {f, "        ", true};
		fputc('{', f);
		int_member(scan, "time", r.last_scan_time, true);
		text_member(scan, "kind", r.last_scan_full ? "full" : "targeted", true);
		fputs("\n      }", f);
	} else {
		fputs("null", f);
	}

	member(o, "last_roam");
	if (r.roam_known) {
		json_object roam_obj = {f, "        ", true};
		fputc('{', f);
		int_member(roam_obj, "time", r.last_roam_time, true);
		text_member(roam_obj, "from", r.roam_from, true);
		text_member(roam_obj, "to", r.roam_to, true);
		int_member(roam_obj, "signal_before", r.roam_signal_before, true);
		int_member(roam_obj, "signal_after", r.roam_signal_after,
			   r.roam_signal_after_known);
		fputs("\n      }", f);
	} else {
		fputs("null", f);
	}

	member(o, "commands");
	json_object cmd = {f, "        ", true};
	fputc('{', f);
	count_member(cmd, "run", r.commands.run);
	count_member(cmd, "failed", r.commands.failed);
	count_member(cmd, "timed_out", r.commands.timed_out);
	fputs("\n      }\n    }", f);
}

} /* namespace */

void write_status(FILE *f)
{
	json_object o = {f, "  ", true};
	fputc('{', f);
	text_member(o, "version", ZURSTAROAM_VERSION, true);
	int_member(o, "pid", getpid(), true);
	int_member(o, "started", daemon_info.started, true);
	int_member(o, "updated", daemon_info.updated, daemon_info.updated != 0);
	count_member(o, "passes", daemon_info.passes);
	member(o, "stations");
	fputc('[', f);
	bool first = true;
	for (int index = 0; index < STATION_COUNT; index++) {
		if (!stations[index].enabled)
			continue;
		fputs(first ? "\n" : ",\n", f);
		first = false;
		write_station(f, index);
	}
	fputs(first ? "]\n}\n" : "\n  ]\n}\n", f);
}

} /* namespace zur */
