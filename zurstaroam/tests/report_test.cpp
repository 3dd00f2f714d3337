/* The status and metrics files: what a roaming episode leaves in them,
 * values the daemon does not know, texts of any bytes, the Prometheus
 * format, and a directory that vanishes and comes back. */
#include "daemon_fixture.h"

#include "report.h"
#include "report_capture.h"
#include "roam.h"

#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>

#ifdef ZUR_HAVE_JSONC
#include <json-c/json.h>
#endif

using namespace zur;

namespace {

// The length is passed along, so a NUL inside the text doesn't end it.
std::string quoted(const std::string &text, quoting how)
{
	return written([&](report_out &o) { write_quoted(o, text.data(), text.size(), how); });
}

// One text and its expected form in both formats, surrounding quotes included.
struct quoting_case {
	const char *what;
	std::string text, json, label;
};

TEST(ReportQuoting, EscapesWhatTheFormatNeedsAndKeepsEveryDocumentValid)
{
	const quoting_case cases[] = {
		{"plain", "HomeNet", "\"HomeNet\"", "\"HomeNet\""},
		{"quote and backslash", "a\"b\\c", "\"a\\\"b\\\\c\"", "\"a\\\"b\\\\c\""},
		{"newline, tab, escape", "a\nb\tc\x1b", "\"a\\u000ab\\u0009c\\u001b\"",
		 "\"a\\nb\tc\x1b\""},
		{"two-, three- and four-byte UTF-8", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x93\xb6",
		 "\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x93\xb6\"",
		 "\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x93\xb6\""},
		{"bytes that are not UTF-8", "\xff\x80x", "\"\\u00ff\\u0080x\"",
		 "\"\xef\xbf\xbd\xef\xbf\xbdx\""},
		{"overlong form and surrogate", "\xc0\xaf\xed\xa0\x80",
		 "\"\\u00c0\\u00af\\u00ed\\u00a0\\u0080\"",
		 "\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\""},
		{"sequence cut short at the end", "a\xe2\x82", "\"a\\u00e2\\u0082\"",
		 "\"a\xef\xbf\xbd\xef\xbf\xbd\""},
		{"NUL inside", std::string("a\0b", 3), "\"a\\u0000b\"", std::string("\"a\0b\"", 5)},
	};
	for (const quoting_case &c : cases) {
		SCOPED_TRACE(c.what);
		EXPECT_EQ(quoted(c.text, quoting::JSON), c.json);
		EXPECT_EQ(quoted(c.text, quoting::LABEL), c.label);
	}
}

// Magnitude and sign are passed apart, because the magnitude of the lowest 64-bit value,
// 9223372036854775808, doesn't fit a signed 64-bit integer.
TEST(ReportNumbers, DecimalOfEvery64BitMagnitude)
{
	struct number_case {
		unsigned long long magnitude;
		bool negative;
		const char *text;
	};
	const number_case cases[] = {
		{0, false, "0"},
		{9, false, "9"},
		{10, false, "10"},
		{99, true, "-99"},
		{4294967295ull, false, "4294967295"},
		{4294967296ull, false, "4294967296"},
		{999999999999999999ull, false, "999999999999999999"},
		{10000000000000000000ull, false, "10000000000000000000"},
		{9223372036854775808ull, true, "-9223372036854775808"},
		{18446744073709551615ull, false, "18446744073709551615"},
	};
	for (const number_case &c : cases)
		EXPECT_EQ(written([&](report_out &o) { put_decimal(o, c.magnitude, c.negative); }),
			  c.text);
	/* Every digit position, carried and not. */
	for (unsigned long long v = 1, p = 1; p < 20; p++, v = v * 10 + p % 10) {
		// v runs 1, 12, 123 and so on to 1234567890123456789, a digit longer each time.
		EXPECT_EQ(written([&](report_out &o) { put_decimal(o, v); }), std::to_string(v));
		// These are 9, 119, 1229 and so on. The last, 12345678901234567889, has 20 digits and
		// still fits 64 bits.
		EXPECT_EQ(written([&](report_out &o) { put_decimal(o, v * 10 - 1); }),
			  std::to_string(v * 10 - 1));
	}
}

/* A report bigger than the buffer arrives whole. */
TEST(ReportNumbers, LongReportArrivesWhole)
{
	// The text comes to 13890 bytes.
	std::string expected;
	for (int i = 0; i < 3000; i++)
		expected += std::to_string(i) + ",";
	EXPECT_EQ(written([](report_out &o) {
			  for (int i = 0; i < 3000; i++) {
				  put_signed(o, i);
				  put_char(o, ',');
			  }
		  }),
		  expected);
}

#ifdef ZUR_HAVE_JSONC

// Parses a document and owns the tree; root is null if the text is not valid JSON. Pointers handed
// out by at() and station() point into this tree and must not outlive the json_doc.
struct json_doc {
	json_object *root = nullptr;
	explicit json_doc(const std::string &text)
	{
		json_tokener *tok = json_tokener_new();
		root = json_tokener_parse_ex(tok, text.c_str(), static_cast<int>(text.size()));
		// Text that breaks off early counts as an error too, as the tokener then asks for more
		// input.
		if (json_tokener_get_error(tok) != json_tokener_success) {
			json_object_put(root);
			root = nullptr;
		}
		json_tokener_free(tok);
	}
	~json_doc() { json_object_put(root); }
	// A copy would release the same tree a second time.
	json_doc(const json_doc &) = delete;
	json_doc &operator=(const json_doc &) = delete;
};

// Gives null both for a missing member and for a JSON null, which json-c represents as a null
// pointer. Where the difference matters the tests use value().
json_object *at(json_object *o, const char *key)
{
	json_object *v = nullptr;
	return json_object_object_get_ex(o, key, &v) ? v : nullptr;
}

/* A member's value as JSON text ("null" for null, "<absent>" if missing). */
std::string value(json_object *o, const char *key)
{
	json_object *v = nullptr;
	if (!json_object_object_get_ex(o, key, &v))
		return "<absent>";
	// The returned text belongs to the JSON object; the conversion to std::string copies it, so
	// the caller may keep it.
	return json_object_to_json_string_ext(v, JSON_C_TO_STRING_PLAIN);
}

class StatusReport : public DaemonTest {
protected:
	// The index counts entries of the written list, which leaves out stations that are not
	// configured, so it equals the index into stations[] only while the earlier ones are enabled.
	json_object *station(const json_doc &doc, size_t i)
	{
		json_object *list = at(doc.root, "stations");
		return list ? json_object_array_get_idx(list, i) : nullptr;
	}
};

// The station is enabled and named, but nothing has been read for it. Readings must come out as
// null, while counts are 0 and lists empty, since those are known.
TEST_F(StatusReport, BeforeTheFirstPassEveryReadingIsNull)
{
	stations[0].enabled = 1;
	strcpy(stations[0].ifname, "sta0");
	daemon_info.started = 1700000000;
	json_doc doc(written(write_status));
	ASSERT_TRUE(doc.root);
	EXPECT_EQ(value(doc.root, "updated"), "null");
	EXPECT_EQ(value(doc.root, "passes"), "0");
	EXPECT_EQ(value(doc.root, "started"), "1700000000");
	EXPECT_EQ(value(doc.root, "pid"), std::to_string(getpid()));
	ASSERT_EQ(json_object_array_length(at(doc.root, "stations")), 1u)
		<< "sta1 is not configured";
	json_object *s = station(doc, 0);
	for (const char *key : {"ssid", "bssid", "frequency", "signal", "roam_rssi", "state",
				"last_scan", "last_roam"})
		EXPECT_EQ(value(s, key), "null") << key;
	EXPECT_EQ(value(s, "section"), "\"sta0\"");
	EXPECT_EQ(value(s, "learned_frequencies"), "[]");
	EXPECT_EQ(value(s, "commands"), "{\"run\":0,\"failed\":0,\"timed_out\":0}");
}

// Two cycles over one roam. In the first, the signal of -80 is below the limit of -60, a targeted
// scan on the learned 2412 follows, and the fake wpa_cli moves the station to BSSID2 with -52. The
// second cycle reads that -52, which completes the roam's record and makes the state good.
TEST_F(StatusReport, RoamingEpisodeShowsTheScanTheRoamAndTheSignalAfterIt)
{
	stations[0].enabled = 1;
	strcpy(stations[0].ifname, "sta0");
	stations[0].first_scan_done = 1;
	reports[0].settings_known = true;
	stations[0].roam_rssi = -60;
	settings.scan_sleep1 = 2;
	setenv("FAKE_WPA_ROAM", BSSID2.c_str(), 1);
	setenv("FAKE_WPA_ROAM_SIGNAL", "-52", 1);
	learning_output("2412\n");
	link(-80, "sta0", "Caf\xc3\xa9 \"\\");
	// Taken before the cycle, as a lower bound for the roam's time.
	const long long before = time(nullptr);
	roam_cycle("sta0", -60, 0);
	{
		json_doc doc(written(write_status));
		ASSERT_TRUE(doc.root);
		json_object *s = station(doc, 0);
		EXPECT_EQ(value(s, "state"), "\"scanning\"");
		EXPECT_EQ(value(s, "ssid"), "\"Caf\xc3\xa9 \\\"\\\\\"");
		EXPECT_EQ(value(s, "bssid"), "\"" + BSSID2 + "\"") << "where it is now";
		// Signal and frequency are still those read at the start of the cycle, on the old BSSID;
		// only the BSSID was read again after the scan.
		EXPECT_EQ(value(s, "signal"), "-80");
		EXPECT_EQ(value(s, "frequency"), "5180");
		EXPECT_EQ(value(s, "roam_rssi"), "-60");
		EXPECT_EQ(value(at(s, "last_scan"), "kind"), "\"targeted\"");
		json_object *r = at(s, "last_roam");
		ASSERT_TRUE(r);
		EXPECT_EQ(value(r, "from"), "\"" + BSSID1 + "\"");
		EXPECT_EQ(value(r, "to"), "\"" + BSSID2 + "\"");
		EXPECT_EQ(value(r, "signal_before"), "-80");
		EXPECT_EQ(value(r, "signal_after"), "null") << "not read yet";
		EXPECT_GE(json_object_get_int64(at(r, "time")), before);
		EXPECT_EQ(value(s, "learned_frequencies"), "[]") << "cleared after the roam";
	}
	roam_cycle("sta0", -60, 0);
	json_doc doc(written(write_status));
	ASSERT_TRUE(doc.root);
	json_object *s = station(doc, 0);
	EXPECT_EQ(value(s, "state"), "\"good\"");
	EXPECT_EQ(value(at(s, "last_roam"), "signal_after"), "-52");
	// The learning script ran again in the second cycle and filled the list that the roam had
	// cleared.
	EXPECT_EQ(value(s, "learned_frequencies"), "[2412]");
	EXPECT_EQ(reports[0].roams, 1u);
	EXPECT_EQ(reports[0].targeted_scans, 1u);
}

// The cases run in order and share one roam state, so their order matters. With the last attempt
// at -80, a signal of -81 has moved by 1 and leads to no scan, while -95 has moved by 15 and does.
TEST_F(StatusReport, StatesOfACycle)
{
	struct state_case {
		const char *what;
		int signal;
		std::string bssid;
		const char *state;
	};
	const state_case cases[] = {
		{"not associated", -50, "00:00:00:00:00:00", "\"no-link\""},
		{"strong", -50, "02:00:00:00:00:01", "\"good\""},
		{"weak, moved too little since the last attempt", -81, "02:00:00:00:00:01",
		 "\"weak\""},
		{"weak, a targeted scan that found nothing", -95, "02:00:00:00:00:01",
		 "\"scanning\""},
	};
	stations[0].enabled = stations[0].first_scan_done = 1;
	roam.last_signal = -80;
	for (const state_case &c : cases) {
		SCOPED_TRACE(c.what);
		link(c.signal, "sta0", "HomeNet", c.bssid);
		roam_cycle("sta0", -60, 0);
		json_doc doc(written(write_status));
		ASSERT_TRUE(doc.root);
		EXPECT_EQ(value(station(doc, 0), "state"), c.state);
	}
	// Four cycles ran, but only the last one scanned without finding a better BSSID.
	EXPECT_EQ(reports[0].fruitless_scans, 1u);
	json_doc doc(written(write_status));
	EXPECT_EQ(value(station(doc, 0), "fruitless_scans"), "1");
}

#endif /* ZUR_HAVE_JSONC */

/* promtool's verdict on a metrics text, or "" when promtool is missing. */
std::string promtool_check(const temp_dir &dir, const std::string &text)
{
	if (system("command -v promtool >/dev/null 2>&1") != 0)
		return "";
	dir.write("check.prom", text);
	// The exit status is appended after promtool's own output, so a silent pass reads "0\n" and
	// any warning makes the text differ. The shell itself ends with the status of the echo, which
	// is why the verdict is taken from the file.
	const std::string cmd = "promtool check metrics < '" + dir.file("check.prom") + "' > '" +
				dir.file("check.out") + "' 2>&1; echo $? >> '" +
				dir.file("check.out") + "'";
	if (system(cmd.c_str()) < 0)
		return "system failed";
	std::ifstream in(dir.file("check.out"));
	std::stringstream s;
	s << in.rdbuf();
	return s.str();
}

// Checks the whole text with promtool, then single samples. The second station's name holds a
// quote, a backslash, a newline and a byte that is not UTF-8, any of which could break a label.
TEST_F(StatusReport, MetricsPassPromtoolWithHostileInterfaceNames)
{
	if (system("command -v promtool >/dev/null 2>&1") != 0)
		GTEST_SKIP() << "promtool not installed (Debian package prometheus)";
	stations[0].enabled = stations[1].enabled = 1;
	strcpy(stations[0].ifname, "sta0");
	strcpy(stations[1].ifname, "a\"b\\c\nd\xff");
	reports[0] = {};
	reports[0].activity = station_activity::WEAK;
	reports[0].signal_known = true;
	reports[0].signal = -77;
	reports[0].roams = 3;
	reports[0].full_scans = 1;
	reports[1].activity = station_activity::NO_LINK;
	daemon_info = {1700000000, 1700000100, 7};
	const std::string text = written(write_metrics);
	EXPECT_EQ(promtool_check(dir, text), "0\n") << text;
	// The line for wpa_cli's timeouts stops before the number, so that value is not checked. The
	// last line shows the escaped name: \n for the newline and U+FFFD for 0xff.
	for (const char *line :
	     {"zurstaroam_passes_total 7\n",
	      "zurstaroam_station_signal_dbm{section=\"sta0\",ifname=\"sta0\"} -77\n",
	      "zurstaroam_roams_total{section=\"sta0\",ifname=\"sta0\"} 3\n",
	      "zurstaroam_scans_total{section=\"sta0\",ifname=\"sta0\",kind=\"full\"} 1\n",
	      "zurstaroam_station_state{section=\"sta0\",ifname=\"sta0\",state=\"weak\"} 1\n",
	      "zurstaroam_command_timeouts_total{program=\"wpa_cli\"} ",
	      "zurstaroam_roams_total{section=\"sta1\",ifname=\"a\\\"b\\\\c\\nd\xef\xbf\xbd\"} "
	      "0\n"})
		EXPECT_NE(text.find(line), std::string::npos) << line << text;
	// signal_known is false for sta1, and a sample of 0 would look like a very strong signal.
	EXPECT_EQ(text.find("zurstaroam_station_signal_dbm{section=\"sta1\""), std::string::npos)
		<< "no sample for a signal the daemon does not know";
}

int text_writes;
void write_text(report_out &o)
{
	text_writes++;
	put_text(o, "whole\n");
}

// Takes one report file through success, two failures, recovery and a failure of another kind. A
// warning is due at the first failure after a success, so there is one after the first outage and
// two in the end.
TEST_F(StatusReport, VanishingDirectoryWarnsOnceAndIsWrittenAgainWhenBack)
{
	namespace fs = std::filesystem;
	const std::string sub = dir.file("run");
	fs::create_directory(sub);
	const std::string path = sub + "/status.json";
	report_file file = {path.c_str(), write_text, false};
	auto warnings = [] {
		int n = 0;
		for (const auto &l : seam::syslog_lines)
			n += l.first == LOG_WARNING;
		return n;
	};

	EXPECT_TRUE(replace_report_file(file));
	fs::remove_all(sub);
	EXPECT_FALSE(replace_report_file(file));
	EXPECT_FALSE(replace_report_file(file));
	EXPECT_EQ(warnings(), 1);
	ASSERT_FALSE(seam::syslog_lines.empty());
	// rfind from position 0 only tests how the line starts; the reason after the colon is left
	// open.
	EXPECT_EQ(seam::syslog_lines.back().second.rfind("cannot write " + path + ": ", 0), 0u)
		<< seam::syslog_lines.back().second;

	fs::create_directory(sub);
	EXPECT_TRUE(replace_report_file(file));
	std::ifstream in(path);
	std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
	EXPECT_EQ(content, "whole\n");
	// Exactly 0644: other users may read the file but not write it.
	EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
		  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
			  fs::perms::others_read);

	/* A second outage is told again; a failed rename leaves no temporary file. */
	fs::remove(path);
	// A directory now has the file's name. A new file can still be created beside it, but renaming
	// a file onto a directory fails, so this reaches the rename step that the missing directory
	// never got to.
	fs::create_directory(path);
	EXPECT_FALSE(replace_report_file(file));
	EXPECT_EQ(warnings(), 2);
	size_t entries = 0;
	for (const auto &e : fs::directory_iterator(sub)) {
		(void)e;
		entries++;
	}
	// A temporary file left behind would make this 2.
	EXPECT_EQ(entries, 1u) << "only the directory in the file's way";
}

} /* namespace */
