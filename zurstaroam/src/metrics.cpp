#include "report.h"

#include "command.h"
#include "state.h"

#include <cstring>

namespace zur {

namespace {

/* The series of a metric: one for the daemon, one per enabled station
 * (with a label of the station's state or of the scan's kind), or one per
 * program. */
enum class series : unsigned char { DAEMON, STATION, STATION_STATE, STATION_KIND, PROGRAM };

/* The metrics in the order they are written; read_metric knows what each
 * one reads. */
enum metric_id {
	PASSES,
	START_TIME,
	LAST_PASS_TIME,
	SIGNAL,
	FREQUENCY,
	ROAM_RSSI,
	STATE,
	LEARNED_FREQUENCIES,
	FRUITLESS_SCANS,
	ROAMS,
	LAST_ROAM_TIME,
	SCANS,
	COMMANDS,
	COMMAND_FAILURES,
	COMMAND_TIMEOUTS,
	METRIC_COUNT
};

/* Every metric's name begins with this. */
constexpr char METRIC_PREFIX[] = "zurstaroam_";

/* Name (after METRIC_PREFIX) and help of each metric in metric_id order,
 * each ended by a NUL: one text instead of a table of pointers, which a
 * position-independent program would relocate at every start. */
constexpr char METRIC_TEXTS[] =
	"passes_total\0Timer passes the daemon has completed.\0"
	"start_time_seconds\0When the daemon started, Unix time.\0"
	"last_pass_time_seconds\0When the last pass ended, Unix time.\0"
	"station_signal_dbm\0Signal of the station's link at its last reading.\0"
	"station_frequency_mhz\0"
	"Channel frequency of the station's link at its last reading.\0"
	"station_roam_rssi_dbm\0Signal below which the station tries to roam.\0"
	"station_state\0"
	"1 for the station's state after its last pass, 0 for the others.\0"
	"station_learned_frequencies\0"
	"Channel frequencies the station has learned for its next scan.\0"
	"station_fruitless_scans\0"
	"Targeted scans since the station last moved that left it where it was.\0"
	"roams_total\0Changes of access point after a scan the daemon asked for.\0"
	"last_roam_time_seconds\0When the station last roamed, Unix time.\0"
	"scans_total\0Scans the daemon asked the supplicant for.\0"
	"commands_total\0Outside commands started.\0"
	"command_failures_total\0"
	"Outside commands not started or not ended with status 0.\0"
	"command_timeouts_total\0Outside commands stopped at their time bound.";

struct metric {
	bool counter; /* else a gauge */
	series kind;
};

constexpr metric METRICS[METRIC_COUNT] = {
	{true, series::DAEMON},         /* passes */
	{false, series::DAEMON},        /* start time */
	{false, series::DAEMON},        /* last pass time */
	{false, series::STATION},       /* signal */
	{false, series::STATION},       /* frequency */
	{false, series::STATION},       /* roam threshold */
	{false, series::STATION_STATE}, /* state */
	{false, series::STATION},       /* learned frequencies */
	{false, series::STATION},       /* fruitless scans */
	{true, series::STATION},        /* roams */
	{false, series::STATION},       /* last roam time */
	{true, series::STATION_KIND},   /* scans */
	{true, series::PROGRAM},        /* commands */
	{true, series::PROGRAM},        /* command failures */
	{true, series::PROGRAM},        /* command timeouts */
};

constexpr char SCAN_KINDS[][9] = {"full", "targeted"};

/* A sample's value; a series whose value is not known is left out. */
struct reading {
	bool known;
	bool negative;
	unsigned long long magnitude;
};

reading known_signed(long long value, bool known)
{
	unsigned long long magnitude = static_cast<unsigned long long>(value);
	return {known, value < 0, value < 0 ? 0 - magnitude : magnitude};
}

/* The value of metric id for the station or program row, with the label
 * value variant (state or scan kind). */
[[gnu::noinline]] reading read_metric(int id, int row, int variant)
{
	/* row counts stations or programs, as the metric's series do */
	const station_report &r = reports[row < STATION_COUNT ? row : 0];
	const command_tally &t = command_tallies[row];
	switch (id) {
	case PASSES:
		return {true, false, daemon_info.passes};
	case START_TIME:
		return known_signed(daemon_info.started, true);
	case LAST_PASS_TIME:
		return known_signed(daemon_info.updated, daemon_info.updated != 0);
	case SIGNAL:
		return known_signed(r.signal, r.signal_known);
	case FREQUENCY:
		return known_signed(r.frequency, r.frequency_known);
	case ROAM_RSSI:
		return known_signed(stations[row].roam_rssi, r.settings_known);
	case STATE:
		return {r.activity != station_activity::UNKNOWN, false,
			static_cast<int>(r.activity) == variant + 1};
	case LEARNED_FREQUENCIES: {
		unsigned long long learned = 0;
		for (int freq : stations[row].freq_list)
			learned += freq != 0;
		return {true, false, learned};
	}
	case FRUITLESS_SCANS:
		return {true, false, r.fruitless_scans};
	case ROAMS:
		return {true, false, r.roams};
	case LAST_ROAM_TIME:
		return known_signed(r.last_roam_time, r.roam_known);
	case SCANS:
		return {true, false, variant ? r.targeted_scans : r.full_scans};
	case COMMANDS:
		return {true, false, t.run};
	case COMMAND_FAILURES:
		return {true, false, t.failed};
	default:
		return {true, false, t.timed_out};
	}
}

void put_name(report_out &o, const char *name)
{
	put_bytes(o, METRIC_PREFIX, sizeof(METRIC_PREFIX) - 1);
	put_text(o, name);
}

/* A label list after the metric's name: {name="value",...} */
[[gnu::noinline]] void write_labels(report_out &o, series kind, int row, int variant)
{
	if (kind == series::DAEMON)
		return;
	if (kind == series::PROGRAM) {
		put_text(o, "{program=\"");
		put_text(o, PROGRAM_NAMES[row]);
		put_text(o, "\"}");
		return;
	}
	put_text(o, "{section=\"");
	put_text(o, SECTION_NAMES[row]);
	put_text(o, "\",ifname=");
	const char *ifname = stations[row].ifname;
	write_quoted(o, ifname, strlen(ifname), quoting::LABEL);
	if (kind != series::STATION) {
		put_text(o, kind == series::STATION_STATE ? ",state=\"" : ",kind=\"");
		put_text(o, kind == series::STATION_STATE ? ACTIVITY_NAMES[variant]
							  : SCAN_KINDS[variant]);
		put_text(o, "\"");
	}
	put_text(o, "}");
}

} /* namespace */

void write_metrics(report_out &o)
{
	const char *name = METRIC_TEXTS;
	for (int id = 0; id < METRIC_COUNT; id++) {
		const metric &m = METRICS[id];
		const char *help = name + strlen(name) + 1;
		put_text(o, "# HELP ");
		put_name(o, name);
		put_char(o, ' ');
		put_text(o, help);
		put_text(o, "\n# TYPE ");
		put_name(o, name);
		put_text(o, m.counter ? " counter\n" : " gauge\n");

		const bool station = m.kind != series::DAEMON && m.kind != series::PROGRAM;
		const int rows = m.kind == series::DAEMON    ? 1
				 : m.kind == series::PROGRAM ? PROGRAM_COUNT
							     : STATION_COUNT;
		const int variants = m.kind == series::STATION_STATE  ? ACTIVITY_NAME_COUNT
				     : m.kind == series::STATION_KIND ? 2
								      : 1;
		for (int row = 0; row < rows; row++) {
			if (station && !stations[row].enabled)
				continue;
			for (int variant = 0; variant < variants; variant++) {
				reading value = read_metric(id, row, variant);
				if (!value.known)
					continue;
				put_name(o, name);
				write_labels(o, m.kind, row, variant);
				put_char(o, ' ');
				put_decimal(o, value.magnitude, value.negative);
				put_char(o, '\n');
			}
		}
		name = help + strlen(help) + 1;
	}
}

} /* namespace zur */
