#include "report.h"

#include "command.h"
#include "state.h"

#include <cstddef>
#include <cstring>

namespace zur {

namespace {

/* The series of a metric: one for the daemon, one per enabled station
 * (with a label of the station's state or of the scan's kind), or one per
 * program. */
enum class series : unsigned char { DAEMON, STATION, STATION_STATE, STATION_KIND, PROGRAM };

/* The metrics in the order they are written. */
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

/* How a metric's value is held in the record of its row (daemon_report,
 * station_report or command_tally), or where else it comes from. */
enum class value_type : unsigned char {
	INT,
	UINT,
	LLONG,
	ULLONG,    /* at value, or for a scan kind's variant at value + 8 * variant */
	ROAM_RSSI, /* the station's threshold (station_state) */
	STATE,     /* 1 for the station's state, 0 for the others */
	LEARNED,   /* how many frequencies the station has learned */
};

/* known of a metric: the offset of a bool in the station's report, or one
 * of these. */
constexpr unsigned char KNOWN_ALWAYS = 0xff;
constexpr unsigned char KNOWN_NONZERO = 0xfe; /* unknown while 0 */

struct metric {
	bool counter; /* else a gauge */
	series kind;
	value_type type;
	unsigned char value; /* offset in the row's record */
	unsigned char known;
};

#define DAEMON_AT(member) static_cast<unsigned char>(offsetof(daemon_report, member))
#define REPORT_AT(member) static_cast<unsigned char>(offsetof(station_report, member))
#define TALLY_AT(member) static_cast<unsigned char>(offsetof(command_tally, member))

constexpr metric METRICS[METRIC_COUNT] = {
	{true, series::DAEMON, value_type::ULLONG, DAEMON_AT(passes), KNOWN_ALWAYS},
	{false, series::DAEMON, value_type::LLONG, DAEMON_AT(started), KNOWN_ALWAYS},
	{false, series::DAEMON, value_type::LLONG, DAEMON_AT(updated), KNOWN_NONZERO},
	{false, series::STATION, value_type::INT, REPORT_AT(signal), REPORT_AT(signal_known)},
	{false, series::STATION, value_type::INT, REPORT_AT(frequency), REPORT_AT(frequency_known)},
	{false, series::STATION, value_type::ROAM_RSSI, 0, REPORT_AT(settings_known)},
	{false, series::STATION_STATE, value_type::STATE, 0, KNOWN_ALWAYS},
	{false, series::STATION, value_type::LEARNED, 0, KNOWN_ALWAYS},
	{false, series::STATION, value_type::UINT, REPORT_AT(fruitless_scans), KNOWN_ALWAYS},
	{true, series::STATION, value_type::ULLONG, REPORT_AT(roams), KNOWN_ALWAYS},
	{false, series::STATION, value_type::LLONG, REPORT_AT(last_roam_time),
	 REPORT_AT(roam_known)},
	{true, series::STATION_KIND, value_type::ULLONG, REPORT_AT(full_scans), KNOWN_ALWAYS},
	{true, series::PROGRAM, value_type::ULLONG, TALLY_AT(run), KNOWN_ALWAYS},
	{true, series::PROGRAM, value_type::ULLONG, TALLY_AT(failed), KNOWN_ALWAYS},
	{true, series::PROGRAM, value_type::ULLONG, TALLY_AT(timed_out), KNOWN_ALWAYS},
};

#undef DAEMON_AT
#undef REPORT_AT
#undef TALLY_AT

static_assert(offsetof(station_report, targeted_scans) == offsetof(station_report, full_scans) + 8,
	      "a scan kind's count follows the one before it");

constexpr char SCAN_KINDS[][9] = {"full", "targeted"};

/* A sample's value; a series whose value is not known is left out. */
struct reading {
	bool known;
	bool negative;
	unsigned long long magnitude;
};

/* The value of metric m for the station or program row, with the label
 * value variant (state or scan kind). */
[[gnu::noinline]] reading read_metric(const metric &m, int row, int variant)
{
	/* row counts stations or programs, as the metric's series do */
	const station_report &r = reports[row < STATION_COUNT ? row : 0];
	const char *record = m.kind == series::DAEMON ? reinterpret_cast<const char *>(&daemon_info)
			     : m.kind == series::PROGRAM
				     ? reinterpret_cast<const char *>(&command_tallies[row])
				     : reinterpret_cast<const char *>(&r);
	bool known = true;
	if (m.known < KNOWN_NONZERO)
		memcpy(&known, reinterpret_cast<const char *>(&r) + m.known, sizeof(known));
	long long v = 0;
	switch (m.type) {
	case value_type::INT:
	case value_type::UINT: {
		int i;
		memcpy(&i, record + m.value, sizeof(i));
		v = m.type == value_type::INT ? i
					      : static_cast<long long>(static_cast<unsigned>(i));
		break;
	}
	case value_type::ROAM_RSSI:
		v = stations[row].roam_rssi;
		break;
	case value_type::STATE:
		known = r.activity != station_activity::UNKNOWN;
		v = static_cast<int>(r.activity) == variant + 1;
		break;
	case value_type::LEARNED:
		for (int freq : stations[row].freq_list)
			v += freq != 0;
		break;
	default:
		memcpy(&v, record + m.value + 8 * variant, sizeof(v));
	}
	if (m.known == KNOWN_NONZERO)
		known = v != 0;
	const bool negative = m.type != value_type::ULLONG && v < 0;
	const unsigned long long magnitude = static_cast<unsigned long long>(v);
	return {known, negative, negative ? 0 - magnitude : magnitude};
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
				reading value = read_metric(m, row, variant);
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
