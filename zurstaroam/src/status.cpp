#include "report.h"

#include "state.h"

#include <cstring>
#include <unistd.h>

#ifndef ZURSTAROAM_VERSION
#define ZURSTAROAM_VERSION "unknown"
#endif

namespace zur {

namespace {

/* An object being written: each member goes on a line of its own,
 * indented by 2 * depth blanks, after a comma from the second on. */
struct json_object {
	report_out &o;
	int depth;
	bool first;
};

void new_line(report_out &o, int depth)
{
	put_bytes(o, "\n        ", 1 + static_cast<size_t>(2 * depth));
}

void member(json_object &j, const char *name)
{
	if (!j.first)
		put_char(j.o, ',');
	j.first = false;
	new_line(j.o, j.depth);
	put_char(j.o, '"');
	put_text(j.o, name);
	put_bytes(j.o, "\": ", 3);
}

void null_value(report_out &o) { put_bytes(o, "null", 4); }

/* A text, or null when it is not known (text NULL or known false). */
void text_member(json_object &j, const char *name, const char *text, bool known = true)
{
	member(j, name);
	if (known && text)
		write_quoted(j.o, text, strlen(text), quoting::JSON);
	else
		null_value(j.o);
}

void int_member(json_object &j, const char *name, long long value, bool known = true)
{
	member(j, name);
	if (known)
		put_signed(j.o, value);
	else
		null_value(j.o);
}

void count_member(json_object &j, const char *name, unsigned long long value)
{
	member(j, name);
	put_decimal(j.o, value);
}

/* Opens the object that is the value of member name of j. */
json_object open_object(json_object &j, const char *name)
{
	member(j, name);
	put_char(j.o, '{');
	return {j.o, j.depth + 1, true};
}

void close_object(json_object &j)
{
	new_line(j.o, j.depth - 1);
	put_char(j.o, '}');
}

void write_learned(report_out &o, const station_state &st)
{
	put_char(o, '[');
	bool first = true;
	for (int freq : st.freq_list) {
		if (freq == 0)
			continue;
		if (!first)
			put_bytes(o, ", ", 2);
		put_signed(o, freq);
		first = false;
	}
	put_char(o, ']');
}

void write_station(json_object &list, int index)
{
	const station_state &st = stations[index];
	const station_report &r = reports[index];
	if (!list.first)
		put_char(list.o, ',');
	list.first = false;
	new_line(list.o, 2);
	put_char(list.o, '{');
	json_object j = {list.o, 3, true};
	text_member(j, "section", SECTION_NAMES[index]);
	text_member(j, "ifname", st.ifname, st.ifname[0] != '\0');
	text_member(j, "ssid", r.ssid, r.ssid_known);
	text_member(j, "bssid", r.bssid, r.bssid_known);
	int_member(j, "frequency", r.frequency, r.frequency_known);
	int_member(j, "signal", r.signal, r.signal_known);
	int_member(j, "roam_rssi", st.roam_rssi, r.settings_known);
	text_member(j, "state",
		    r.activity == station_activity::UNKNOWN
			    ? nullptr
			    : ACTIVITY_NAMES[static_cast<int>(r.activity) - 1]);
	member(j, "learned_frequencies");
	write_learned(j.o, st);
	count_member(j, "fruitless_scans", r.fruitless_scans);

	if (r.scan_known) {
		json_object scan = open_object(j, "last_scan");
		int_member(scan, "time", r.last_scan_time);
		text_member(scan, "kind", r.last_scan_full ? "full" : "targeted");
		close_object(scan);
	} else {
		member(j, "last_scan");
		null_value(j.o);
	}

	if (r.roam_known) {
		json_object roam_obj = open_object(j, "last_roam");
		int_member(roam_obj, "time", r.last_roam_time);
		text_member(roam_obj, "from", r.roam_from);
		text_member(roam_obj, "to", r.roam_to);
		int_member(roam_obj, "signal_before", r.roam_signal_before);
		int_member(roam_obj, "signal_after", r.roam_signal_after,
			   r.roam_signal_after_known);
		close_object(roam_obj);
	} else {
		member(j, "last_roam");
		null_value(j.o);
	}

	json_object cmd = open_object(j, "commands");
	count_member(cmd, "run", r.commands.run);
	count_member(cmd, "failed", r.commands.failed);
	count_member(cmd, "timed_out", r.commands.timed_out);
	close_object(cmd);
	close_object(j);
}

} /* namespace */

void write_status(report_out &o)
{
	json_object j = {o, 1, true};
	put_char(o, '{');
	text_member(j, "version", ZURSTAROAM_VERSION);
	int_member(j, "pid", getpid());
	int_member(j, "started", daemon_info.started);
	int_member(j, "updated", daemon_info.updated, daemon_info.updated != 0);
	count_member(j, "passes", daemon_info.passes);
	member(j, "stations");
	put_char(o, '[');
	json_object list = {o, 2, true};
	for (int index = 0; index < STATION_COUNT; index++)
		if (stations[index].enabled)
			write_station(list, index);
	if (!list.first)
		new_line(o, 1);
	put_bytes(o, "]\n}\n", 4);
}

} /* namespace zur */
