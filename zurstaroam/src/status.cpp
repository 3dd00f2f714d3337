#include "report.h"

#include "state.h"

#include <cstring>
#include <unistd.h>

#ifndef ZURSTAROAM_VERSION
#define ZURSTAROAM_VERSION "unknown"
#endif

namespace zur {

namespace {

/* The members' names in the order they are written, each ended by a NUL:
 * the daemon's, then a station's (with those of its objects). */
constexpr char DAEMON_NAMES[] = "version\0pid\0started\0updated\0passes\0stations";
constexpr char STATION_NAMES[] = "section\0ifname\0ssid\0bssid\0frequency\0signal\0"
				 "roam_rssi\0state\0learned_frequencies\0fruitless_scans\0"
				 "last_scan\0time\0kind\0"
				 "last_roam\0time\0from\0to\0signal_before\0signal_after\0"
				 "commands\0run\0failed\0timed_out";

/* An object being written: each member goes on a line of its own,
 * indented by 2 * depth blanks, after a comma from the second on; its
 * name is the next one at names. */
struct json_object {
	report_out &o;
	int depth;
	bool first;
	const char *&names;
};

/* Passes over count names. */
void skip_names(const char *&names, int count)
{
	while (count-- > 0)
		names += strlen(names) + 1;
}

void new_line(report_out &o, int depth)
{
	put_bytes(o, "\n        ", 1 + static_cast<size_t>(2 * depth));
}

void member(json_object &j)
{
	if (!j.first)
		put_char(j.o, ',');
	j.first = false;
	new_line(j.o, j.depth);
	put_char(j.o, '"');
	put_text(j.o, j.names);
	skip_names(j.names, 1);
	put_bytes(j.o, "\": ", 3);
}

void null_value(report_out &o) { put_bytes(o, "null", 4); }

/* A text, or null when it is not known (text NULL or known false). */
void text_member(json_object &j, const char *text, bool known = true)
{
	member(j);
	if (known && text)
		write_quoted(j.o, text, strlen(text), quoting::JSON);
	else
		null_value(j.o);
}

void int_member(json_object &j, long long value, bool known = true)
{
	member(j);
	if (known)
		put_signed(j.o, value);
	else
		null_value(j.o);
}

void count_member(json_object &j, unsigned long long value)
{
	member(j);
	put_decimal(j.o, value);
}

/* Opens the object that is the value of the next member of j. */
json_object open_object(json_object &j)
{
	member(j);
	put_char(j.o, '{');
	return {j.o, j.depth + 1, true, j.names};
}

/* The next member of j is null, and so are the count members of its
 * object. */
void null_object(json_object &j, int count)
{
	member(j);
	null_value(j.o);
	skip_names(j.names, count);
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
	const char *names = STATION_NAMES;
	json_object j = {list.o, 3, true, names};
	text_member(j, SECTION_NAMES[index]);
	text_member(j, st.ifname, st.ifname[0] != '\0');
	text_member(j, r.ssid, r.ssid_known);
	text_member(j, r.bssid, r.bssid_known);
	int_member(j, r.frequency, r.frequency_known);
	int_member(j, r.signal, r.signal_known);
	int_member(j, st.roam_rssi, r.settings_known);
	text_member(j, r.activity == station_activity::UNKNOWN
			       ? nullptr
			       : ACTIVITY_NAMES[static_cast<int>(r.activity) - 1]);
	member(j);
	write_learned(j.o, st);
	count_member(j, r.fruitless_scans);

	if (r.scan_known) {
		json_object scan = open_object(j);
		int_member(scan, r.last_scan_time);
		text_member(scan, r.last_scan_full ? "full" : "targeted");
		close_object(scan);
	} else {
		null_object(j, 2);
	}

	if (r.roam_known) {
		json_object roam_obj = open_object(j);
		int_member(roam_obj, r.last_roam_time);
		text_member(roam_obj, r.roam_from);
		text_member(roam_obj, r.roam_to);
		int_member(roam_obj, r.roam_signal_before);
		int_member(roam_obj, r.roam_signal_after, r.roam_signal_after_known);
		close_object(roam_obj);
	} else {
		null_object(j, 5);
	}

	json_object cmd = open_object(j);
	count_member(cmd, r.commands.run);
	count_member(cmd, r.commands.failed);
	count_member(cmd, r.commands.timed_out);
	close_object(cmd);
	close_object(j);
}

} /* namespace */

void write_status(report_out &o)
{
	const char *names = DAEMON_NAMES;
	json_object j = {o, 1, true, names};
	put_char(o, '{');
	text_member(j, ZURSTAROAM_VERSION);
	int_member(j, getpid());
	int_member(j, daemon_info.started);
	int_member(j, daemon_info.updated, daemon_info.updated != 0);
	count_member(j, daemon_info.passes);
	member(j);
	put_char(o, '[');
	json_object list = {o, 2, true, names};
	for (int index = 0; index < STATION_COUNT; index++)
		if (stations[index].enabled)
			write_station(list, index);
	if (!list.first)
		new_line(o, 1);
	put_bytes(o, "]\n}\n", 4);
}

} /* namespace zur */
