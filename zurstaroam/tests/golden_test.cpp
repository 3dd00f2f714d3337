/* The status and metrics documents byte for byte, against hand-written
 * files in golden/: no station, two stations with every value, and
 * stations whose values the daemon has not read, with texts that need
 * JSON and label escapes. */
#include "command.h"
#include "report.h"
#include "report_capture.h"
#include "state.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

using namespace zur;

namespace {

// Loads an expected document from ZUR_GOLDEN_DIR and fills in what differs from run to run and
// build to build: the process id and the version. The file is read as binary, so the comparison
// sees its exact bytes. A file that can't be opened gives an empty string.
std::string golden(const std::string &name)
{
	std::ifstream in(std::string(ZUR_GOLDEN_DIR) + "/" + name, std::ios::binary);
	std::stringstream s;
	s << in.rdbuf();
	std::string text = s.str();
	for (const auto &[key, value] :
	     {std::pair<std::string, std::string>{"@PID@", std::to_string(getpid())},
	      {"@VERSION@", ZURSTAROAM_VERSION}}) {
		// Only the first occurrence of each key is replaced, and a golden file without the key
		// passes unchanged.
		const size_t at = text.find(key);
		if (at != std::string::npos)
			text.replace(at, key.size(), value);
	}
	return text;
}

// The writers read global state, so each test starts from zeroed stations, reports and tallies and
// a fixed start time. The tallies are cleared again afterwards so the counts set here don't reach
// later tests.
class GoldenReport : public ::testing::Test {
protected:
	void SetUp() override
	{
		memset(stations, 0, sizeof(stations));
		memset(reports, 0, sizeof(reports));
		memset(command_tallies, 0, sizeof(command_tallies));
		daemon_info = {1700000000, 0, 0};
	}
	void TearDown() override { memset(command_tallies, 0, sizeof(command_tallies)); }
};

TEST_F(GoldenReport, NoStation) { EXPECT_EQ(written(write_status), golden("status_none.json")); }

TEST_F(GoldenReport, TwoStationsWithValues)
{
	// The start time, the time of the last pass and the number of passes.
	daemon_info = {1700000000, 1700000100, 7};
	station_state &s0 = stations[0];
	s0.enabled = 1;
	strcpy(s0.ifname, "wlan0");
	s0.roam_rssi = -60;
	s0.freq_list[3] = 5180; /* written in slot order, empty slots left out */
	s0.freq_list[9] = 2412;
	station_report &r0 = reports[0];
	r0.activity = station_activity::SCANNING;
	r0.settings_known = r0.bssid_known = r0.ssid_known = true;
	r0.frequency_known = r0.signal_known = true;
	strcpy(r0.bssid, "02:00:00:00:00:02");
	strcpy(r0.ssid, "Caf\xc3\xa9 \"x\"\\ \x01\xff");
	r0.frequency = 5180;
	r0.signal = -71;
	r0.fruitless_scans = 2;
	// last_scan_full stays false here, so this is a targeted scan; the second station has a full
	// one.
	r0.scan_known = true;
	r0.last_scan_time = 1700000090;
	r0.roam_known = true;
	r0.last_roam_time = 1700000050;
	strcpy(r0.roam_from, "02:00:00:00:00:01");
	strcpy(r0.roam_to, "02:00:00:00:00:02");
	r0.roam_signal_before = -80;
	r0.roam_signal_after_known = true;
	r0.roam_signal_after = -52;
	r0.roams = 1;
	r0.full_scans = 1;
	r0.targeted_scans = 3;
	// The three counts differ, so a mix-up of two members would show in the text.
	r0.commands = {12, 2, 1};

	station_state &s1 = stations[1];
	s1.enabled = 1;
	strcpy(s1.ifname, "a\"b\\c\nd\xff");
	s1.roam_rssi = -40;
	station_report &r1 = reports[1];
	// Of the link readings none is marked known here, nor is the signal after the roam. The zeros
	// behind those flags must not be reported as readings.
	r1.activity = station_activity::NO_LINK;
	r1.settings_known = true;
	r1.scan_known = r1.last_scan_full = true;
	r1.last_scan_time = 1700000095;
	r1.roam_known = true;
	r1.last_roam_time = 1699999000;
	strcpy(r1.roam_from, "02:00:00:00:00:03");
	strcpy(r1.roam_to, "02:00:00:00:00:04");
	r1.roam_signal_before = -88;
	r1.full_scans = 1;

	command_tallies[PROGRAM_ZURLED] = {9, 1, 0};
	command_tallies[PROGRAM_WPA_CLI] = {3, 1, 1};
	command_tallies[PROGRAM_ZURBSS] = {2, 0, 0};

	EXPECT_EQ(written(write_status), golden("status_two.json"));
	EXPECT_EQ(written(write_metrics), golden("metrics_two.prom"));
}

TEST_F(GoldenReport, StationsNotReadYetOrDisabled)
{
	stations[0].enabled = 1; /* no ifname read, no pass yet */
	stations[1].enabled = 1;
	strcpy(stations[1].ifname, "wlan1");
	stations[1].roam_rssi = -60; /* not this pass's: settings not read */
	stations[1].freq_list[0] = 2437;
	reports[1].activity = station_activity::DISABLED;
	reports[1].fruitless_scans = 1;

	EXPECT_EQ(written(write_status), golden("status_unread.json"));
	EXPECT_EQ(written(write_metrics), golden("metrics_unread.prom"));
}

} /* namespace */
