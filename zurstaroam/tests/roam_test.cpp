/* The roaming cycle against the iwinfo stand-in, with the outside commands
 * recorded by fake programs and the sleeps by the test's sleep seam. */
#include "daemon_fixture.h"

#include "roam.h"

#include <algorithm>
#include <climits>
#include <filesystem>
#include <sys/stat.h>

using namespace zur;

namespace {

// Runs roaming cycles one call at a time and checks what they leave behind. A test first sets the
// link state, the learning script's output and the starting values of roam, stations and settings,
// then calls roam_cycle() and compares the recorded commands and waits, the log lines and the
// changed state. Since roam and the event record carry over from one cycle to the next, loops over
// cases reset them by hand, while tests about attempts rely on that carry-over. The last test
// calls format_freq_list() directly, without a cycle.
record leds(bool r1, bool r2, bool r3, int which)
{
	// which counts from 0 but the LED names count from 1, so which 2 with r3 false gives "zurled
	// rssi3 off".
	const bool on[] = {r1, r2, r3};
	return words("zurled rssi" + std::to_string(which + 1) + (on[which] ? " on" : " off"));
}

std::vector<record> led_records(bool r1, bool r2, bool r3)
{
	// The order matters: callers compare whole event lists, so this fixes that the LEDs are set as
	// 1, 2, 3, with an explicit "off" for the dark ones.
	return {leds(r1, r2, r3, 0), leds(r1, r2, r3, 1), leds(r1, r2, r3, 2)};
}

std::vector<record> concat(std::initializer_list<std::vector<record>> parts)
{
	std::vector<record> out;
	for (const auto &p : parts)
		out.insert(out.end(), p.begin(), p.end());
	return out;
}

// Starts both stations as already past their first scan. Otherwise the untargeted scan and its 4
// second wait would show up in the events of nearly every test; tests about that scan set the flag
// back to 0.
class RoamCycleTest : public DaemonTest {
protected:
	void SetUp() override
	{
		DaemonTest::SetUp();
		stations[0].first_scan_done = stations[1].first_scan_done = 1;
	}
};

TEST_F(RoamCycleTest, NoBackendWritesErrorOnStandardOutputAndChangesNothing)
{
	// The values differ from the reset state (-1 and 0 attempts), so an unwanted reset would show.
	// No link state is written, which is what makes the backend absent here.
	roam = {-70, 3, 0, 1};
	testing::internal::CaptureStdout();
	roam_cycle("sta0", -60, 0);
	EXPECT_EQ(testing::internal::GetCapturedStdout(), "error\n");
	EXPECT_TRUE(events().empty());
	EXPECT_EQ(roam.last_signal, -70);
	EXPECT_EQ(roam.attempts, 3);
	EXPECT_TRUE(seam::syslog_lines.empty());
}

TEST_F(RoamCycleTest, NotAssociatedEndsTheCycleBeforeAnythingHappens)
{
	roam = {-70, 3, 0, 1};
	stations[0].first_scan_done = 0;
	// An all-zero BSSID means not associated. The signal of -95 and the pending first scan would
	// both cause commands if the cycle went on, so an empty event list proves the early end.
	link(-95, "sta0", "HomeNet", "00:00:00:00:00:00");
	roam_cycle("sta0", -60, 0);
	EXPECT_TRUE(events().empty()) << describe(events());
	EXPECT_EQ(roam.last_signal, -70);
	EXPECT_EQ(roam.attempts, 3);
	EXPECT_EQ(stations[0].first_scan_done, 0);
	EXPECT_TRUE(seam::syslog_lines.empty());
}

// A failed BSSID or SSID read forgets the reference and the attempts; a failed frequency or signal
// read leaves both alone. The learning script needs the SSID as its argument and runs before the
// signal is read, so only the signal case records a command.
TEST_F(RoamCycleTest, FailingReadsResetOnlyForBssidAndSsid)
{
	struct tcase {
		const char *missing;
		bool resets;
		std::vector<record> expected;
	};
	const tcase cases[] = {
		{"bssid", true, {}},
		{"frequency", false, {}},
		{"ssid", true, {}},
		{"signal", false, {words("zurbss.sh sta0 HomeNet")}},
	};
	for (const auto &c : cases) {
		clear_events();
		roam = {-70, 3, 0, 1};
		std::map<std::string, std::string> state = {{"bssid", BSSID1},
							    {"ssid", "HomeNet"},
							    {"frequency", "2412"},
							    {"signal", "-90"}};
		// Spoils one of four good values, so each case fails through a single read.
		state[c.missing] = "missing";
		write_link_state(dir, "sta0", state);
		roam_cycle("sta0", -60, 0);
		EXPECT_EQ(events(), c.expected) << c.missing << describe(events());
		EXPECT_EQ(roam.last_signal, c.resets ? -1 : -70) << c.missing;
		EXPECT_EQ(roam.attempts, c.resets ? 0 : 3) << c.missing;
	}
}

TEST_F(RoamCycleTest, FirstCycleAfterAssociationScansAndWaitsBeforeReadingTheSignal)
{
	// The two stations log different texts: the one for index 0 has a blank before the colon.
	const char *first_line[] = {"scan first : ", "scan first: "};
	for (int index : {0, 1}) {
		SCOPED_TRACE(index);
		clear_events();
		seam::syslog_lines.clear();
		stations[index].first_scan_done = 0;
		std::string ifname = "sta" + std::to_string(index);
		std::string scan =
			"wpa_cli -p /var/run/wpa_supplicant-" + ifname + " scan ssid=HomeNet";
		// -50 is above the roaming threshold of -60, so no targeted scan can mix with the first
		// scan.
		link(-50, ifname);
		roam_cycle(ifname.c_str(), -60, index);
		// The LEDs come after the wait because they depend on the signal, which is read only then.
		// The first scan carries no freq= argument.
		EXPECT_EQ(events(), concat({{words("zurbss.sh " + ifname + " HomeNet"), words(scan),
					     words("sleep 4")},
					    led_records(true, true, true)}))
			<< describe(events());
		EXPECT_EQ(stations[index].first_scan_done, 1);
		EXPECT_EQ(log_texts(), (std::vector<std::string>{"ssid: HomeNet\n",
								 first_line[index] + scan + "\n",
								 "signal -50 10\n"}));
		/* Later cycles make no first scan. */
		clear_events();
		roam_cycle(ifname.c_str(), -60, index);
		EXPECT_EQ(only(events(), "wpa_cli").size(), 0u);
	}
}

TEST_F(RoamCycleTest, LedThresholds)
{
	struct tcase {
		int signal;
		bool r1, r2, r3;
	};
	// An LED is lit only strictly above its limit: -90, -75 and -60. At -75 the second stays off,
	// at -74 it comes on.
	const tcase cases[] = {
		{-89, true, false, false}, {-90, false, false, false}, {-74, true, true, false},
		{-75, true, false, false}, {-59, true, true, true},    {-60, true, true, false},
	};
	for (const auto &c : cases) {
		clear_events();
		link(c.signal);
		// A threshold of -100 lies below the signals in the table, so no case roams.
		roam_cycle("sta0", -100, 0);
		EXPECT_EQ(only(events(), "zurled"), led_records(c.r1, c.r2, c.r3)) << c.signal;
	}
}

// A cycle roams when the signal is strictly below roam_rssi and either no reference exists (-1) or
// the signal has moved at least 7 from it, in either direction. From -80, a reading of -73 is a
// move of 7 and roams; -74 is a move of 6 and does not. The reference changes only when the cycle
// roams.
TEST_F(RoamCycleTest, RoamDecisionAtThresholdAndAtRssiDiff)
{
	struct tcase {
		int roam_rssi, last_signal, signal;
		bool roams;
		int last_after;
	};
	const tcase cases[] = {
		{-70, -1, -70, false, -1},  /* signal equal to roam_rssi */
		{-70, -1, -71, true, -71},  /* no reference yet */
		{-60, -80, -73, true, -73}, /* moved up by exactly rssi_diff */
		{-60, -80, -74, false, -80},
		{-60, -70, -77, true, -77}, /* moved down by exactly rssi_diff */
		{-60, -70, -76, false, -70},
		/* Readings far apart: the difference does not fit an int. */
		{-60, INT_MAX - 2, INT_MIN, true, INT_MIN},
	};
	for (const auto &c : cases) {
		clear_events();
		seam::syslog_lines.clear();
		roam = {c.last_signal, 0, 0, 1};
		link(c.signal);
		roam_cycle("sta0", c.roam_rssi, 0);
		bool scanned = !only(events(), "wpa_cli").empty();
		EXPECT_EQ(scanned, c.roams) << c.signal << describe(events());
		EXPECT_EQ(roam.last_signal, c.last_after) << c.signal;
		EXPECT_EQ(roam.attempts, c.roams ? 1 : 0) << c.signal;
		auto texts = log_texts();
		// The second number in the signal line follows settings.scan_sleep1, here left at 10; the
		// test that sets it to 3 expects "signal -80 3".
		EXPECT_NE(std::find(texts.begin(), texts.end(),
				    "signal " + std::to_string(c.signal) + " 10\n"),
			  texts.end());
	}
}

TEST_F(RoamCycleTest, FruitlessTargetedScanCountsAnAttemptAndClearsTheLearnedList)
{
	settings.scan_sleep1 = 3;
	// The repeated 5180 and the unsorted order show in the scan argument as "2412,5180".
	learning_output("5180\n2412\n5180\n");
	link(-80);
	roam_cycle("sta0", -60, 0);
	EXPECT_EQ(events(), concat({{words("zurbss.sh sta0 HomeNet")},
				    led_records(true, false, false),
				    {words(SCAN + " freq=2412,5180"), words("sleep 3")}}))
		<< describe(events());
	EXPECT_EQ(log_texts(), (std::vector<std::string>{"ssid: HomeNet\n", "signal -80 3\n",
							 "scan auto_freq: 2412,5180\n"}));
	EXPECT_EQ(roam.attempts, 1);
	EXPECT_EQ(roam.last_signal, -80);
	// An attempt uses up the learned list, so the next cycle learns from nothing.
	EXPECT_TRUE(std::all_of(std::begin(stations[0].freq_list), std::end(stations[0].freq_list),
				[](int v) { return v == 0; }));
}

TEST_F(RoamCycleTest, LearningDropsDuplicatesZerosAndJunkAndSortsEmptySlotsFirst)
{
	/* Lines longer than 31 characters arrive in pieces: the 30 blanks and
	 * "5" make one piece, "745" the next. */
	learning_output("5180\n0\nabc\n  2437 MHz\n-\n5180\n" + std::string(30, ' ') +
			"5745\n2412");
	link(-50);
	roam_cycle("sta0", -60, 0); /* strong signal: the list is kept */
	// The list has 32 slots in ascending order with 0 for an empty one, so five learned values end
	// up in slots 27 to 31.
	std::vector<int> expected(32, 0);
	const int learned[] = {5, 745, 2412, 2437, 5180};
	std::copy(std::begin(learned), std::end(learned), expected.end() - 5);
	EXPECT_EQ(std::vector<int>(std::begin(stations[0].freq_list),
				   std::end(stations[0].freq_list)),
		  expected);

	/* Learning goes on across cycles; known values are not added twice. */
	learning_output("2412\n5200\n");
	roam_cycle("sta0", -60, 0);
	// 2412 is already known and only 5200 is new. Six values now fill slots 26 to 31, and the
	// smallest, 5, moves down one slot.
	EXPECT_EQ(stations[0].freq_list[26], 5);
	EXPECT_EQ(stations[0].freq_list[31], 5200);
	EXPECT_EQ(stations[0].freq_list[25], 0);
}

TEST_F(RoamCycleTest, ThirtyThirdValueIsDroppedAndTheLearnedTextEndsAtAWholeEntry)
{
	std::string out;
	// The values come in descending order, so the one that finds the list full is the smallest.
	// Dropping it shows that arrival decides, not size: 5001 to 5032 stay.
	for (int f = 5032; f >= 5000; f--) /* 33 values, the last one read is 5000 */
		out += std::to_string(f) + "\n";
	learning_output(out);
	link(-50);
	roam_cycle("sta0", -60, 0);
	for (int i = 0; i < 32; i++)
		EXPECT_EQ(stations[0].freq_list[i], 5001 + i) << i;

	/* 32 entries need 159 characters; 25 whole entries fit in 127. */
	clear_events();
	// The weak signal now triggers the targeted scan, which turns the kept list into text.
	link(-80);
	roam_cycle("sta0", -60, 0);
	std::string text;
	for (int f = 5001; f <= 5025; f++) {
		if (!text.empty())
			text += ",";
		text += std::to_string(f);
	}
	// Checks the expectation itself: 25 entries of 4 digits and 24 commas make 124 characters, and
	// a 26th entry would need 129.
	ASSERT_EQ(text.size(), 124u);
	EXPECT_EQ(only(events(), "wpa_cli"), std::vector<record>{words(SCAN + " freq=" + text)});
}

TEST_F(RoamCycleTest, GarbageAndThousandsOfLinesStayWithinTheBuffers)
{
	std::string out(10000, 'x'); /* one endless line without a number */
	out += "\n\x01\x02\xff\n";
	for (int i = 0; i < 5000; i++)
		out += std::to_string(1000000000 + i) + "\n";
	learning_output(out);
	link(-80);
	roam_cycle("sta0", -60, 0);
	std::string text;
	// A twelfth entry would bring the text to 131 characters, past the 127 that fit. The numbers
	// still fit an int.
	for (int i = 0; i < 11; i++) /* eleven 10-digit entries make 120 characters */
		text += (text.empty() ? "" : ",") + std::to_string(1000000000 + i);
	EXPECT_EQ(only(events(), "wpa_cli"), std::vector<record>{words(SCAN + " freq=" + text)});
}

TEST_F(RoamCycleTest, FixedRoamFrequenciesAreUsedButLearningGoesOn)
{
	// A configured list replaces the learned one in the scan and is logged as uci_freq instead of
	// auto_freq. The learning script still runs.
	strcpy(stations[0].roam_freq, "2412,2437");
	learning_output("5180\n");
	link(-80);
	roam_cycle("sta0", -60, 0);
	EXPECT_EQ(only(events(), "zurbss.sh").size(), 1u);
	EXPECT_EQ(only(events(), "wpa_cli"), std::vector<record>{words(SCAN + " freq=2412,2437")});
	auto texts = log_texts();
	EXPECT_NE(std::find(texts.begin(), texts.end(), "scan uci_freq: 2412,2437\n"), texts.end());
	EXPECT_EQ(stations[0].freq_list[31], 0) << "cleared after the attempt";
}

TEST_F(RoamCycleTest, EmptyLearnedListGivesAnEmptyFrequencyValue)
{
	link(-80);
	roam_cycle("sta0", -60, 0);
	// The freq= argument is still passed when nothing was learned; it just has no value.
	EXPECT_EQ(only(events(), "wpa_cli"), std::vector<record>{words(SCAN + " freq=")});
}

TEST_F(RoamCycleTest, BssidChangeAfterTargetedScanBacksOff)
{
	settings.scan_sleep1 = 2;
	settings.roam_sleep1 = 5;
	roam = {-1, 2, 0, 1};
	// Has the fake wpa_cli move the link to the second BSSID, so the BSSID read after the scan's
	// wait differs from the one at the start.
	setenv("FAKE_WPA_ROAM", BSSID2.c_str(), 1);
	learning_output("2412\n");
	link(-80);
	roam_cycle("sta0", -60, 0);
	// The first wait is scan_sleep1 after the scan. The second, roam_sleep1, follows only because
	// the BSSID changed; the attempts and the reference are then reset.
	EXPECT_EQ(events(),
		  concat({{words("zurbss.sh sta0 HomeNet")},
			  led_records(true, false, false),
			  {words(SCAN + " freq=2412"), words("sleep 2"), words("sleep 5")}}))
		<< describe(events());
	EXPECT_EQ(log_texts().back(), "new bssid: " + BSSID1 + "/" + BSSID2 + "\n");
	EXPECT_EQ(seam::syslog_lines.back().first, LOG_DEBUG);
	EXPECT_EQ(roam.attempts, 0);
	EXPECT_EQ(roam.last_signal, -1);
	EXPECT_EQ(stations[0].freq_list[31], 0);
}

/* The shapes an outside agent may leave the marker in.  A directory is
 * removed with its contents; a link inside it is removed, not followed. */
enum class marker_shape { FILE, EMPTY_DIRECTORY, FULL_DIRECTORY, LINK_TO_DIRECTORY };

// With a marker present the cycle makes no targeted scan. It waits roam_sleep0 and removes the
// marker, and an unchanged BSSID then costs no attempt: the count stays at 2 and the learned list
// is kept, but the reference moves to -80.
TEST_F(RoamCycleTest, MarkerWithUnchangedBssidOnlyRemovesTheMarker)
{
	namespace fs = std::filesystem;
	const fs::path outside = dir.file("outside");
	fs::create_directories(outside / "inner");
	dir.write("outside/inner/keep", "x");
	for (marker_shape shape : {marker_shape::FILE, marker_shape::EMPTY_DIRECTORY,
				   marker_shape::FULL_DIRECTORY, marker_shape::LINK_TO_DIRECTORY}) {
		SCOPED_TRACE(static_cast<int>(shape));
		clear_events();
		seam::syslog_lines.clear();
		const fs::path marker = seam::marker_path;
		std::error_code ec;
		fs::remove_all(marker, ec); /* what an earlier case may have left */
		switch (shape) {
		case marker_shape::FILE:
			dir.write("wpa_roaming", "");
			break;
		case marker_shape::EMPTY_DIRECTORY:
			mkdir(seam::marker_path.c_str(), 0700);
			break;
		case marker_shape::FULL_DIRECTORY:
			fs::create_directories(marker / "a" / "b");
			dir.write("wpa_roaming/file", "1");
			dir.write("wpa_roaming/a/b/deep", "2");
			// Removal that descended through this link would delete the kept file outside the
			// marker.
			fs::create_directory_symlink(outside, marker / "a" / "link");
			fs::create_symlink(outside / "inner" / "keep", marker / "keep-link");
			break;
		case marker_shape::LINK_TO_DIRECTORY:
			fs::create_directory_symlink(outside, marker);
			break;
		}
		settings.roam_sleep0 = 3;
		roam = {-1, 2, 0, 1};
		learning_output("2412\n");
		link(-80);
		roam_cycle("sta0", -60, 0);
		EXPECT_EQ(events(), concat({{words("zurbss.sh sta0 HomeNet")},
					    led_records(true, false, false),
					    {words("sleep 3")}}))
			<< describe(events());
		// symlink_status looks at the link itself, so even a dangling link left behind would count
		// as a marker.
		EXPECT_FALSE(fs::exists(fs::symlink_status(marker)));
		EXPECT_TRUE(fs::exists(outside / "inner" / "keep")) << "followed a link out";
		EXPECT_EQ(roam.attempts, 2);
		EXPECT_EQ(roam.last_signal, -80);
		EXPECT_EQ(stations[0].freq_list[31], 2412) << "kept";
		EXPECT_EQ(log_texts().back(), "sta is roaming\n");
	}
}

TEST_F(RoamCycleTest, MarkerWithChangedBssidLogsAtInfoUnderTheDaemonsThreshold)
{
	// Threshold 3 drops the level-4 lines, which leaves the BSSID change as the one line to check.
	log_init("zurstaroam", true, 3);
	dir.write("wpa_roaming", "");
	settings.roam_sleep0 = 3;
	settings.roam_sleep1 = 4;
	roam = {-1, 2, 0, 1};
	learning_output("2412\n");
	link(-80);
	/* The supplicant moves while the daemon waits for the roam in progress. */
	seam::on_sleep = [this](unsigned s) {
		// Only the roam_sleep0 wait is 3 seconds long, so the link moves before the BSSID is
		// compared and not during the later 4 second wait.
		if (s == 3)
			link(-80, "sta0", "HomeNet", BSSID2);
	};
	roam_cycle("sta0", -60, 0);
	EXPECT_EQ(only(events(), "sleep"),
		  (std::vector<record>{words("sleep 3"), words("sleep 4")}));
	EXPECT_TRUE(only(events(), "wpa_cli").empty());
	ASSERT_EQ(seam::syslog_lines.size(), 1u) << "level-4 lines stay below the threshold";
	EXPECT_EQ(seam::syslog_lines[0].first, LOG_INFO);
	EXPECT_EQ(seam::syslog_lines[0].second, "new bssid: " + BSSID1 + "/" + BSSID2 + "\n");
	EXPECT_EQ(roam.attempts, 0);
	EXPECT_EQ(roam.last_signal, -1);
	EXPECT_EQ(stations[0].freq_list[31], 0);
}

TEST_F(RoamCycleTest, EightFruitlessAttemptsGetTheOneFullScanOfTheProcess)
{
	settings.scan_sleep1 = 1;
	settings.scan_sleep2 = 2;
	settings.scan_sleep3 = 3;
	// With a difference of 0, an unchanged signal of -90 still counts as having moved far enough.
	settings.rssi_diff = 0; /* every cycle decides to roam */
	link(-90, "sta0");
	link(-90, "sta1");
	for (int i = 0; i < 8; i++)
		roam_cycle("sta0", -60, 0);
	std::vector<record> expected_sleeps;
	// The waits grow with the count: attempts 1 to 4 use scan_sleep1, 5 to 7 scan_sleep2, and from
	// the eighth on scan_sleep3. The 5 second wait added below belongs to the full scan.
	for (const char *s : {"1", "1", "1", "1", "2", "2", "2", "3"})
		expected_sleeps.push_back({"sleep", s});
	expected_sleeps.push_back(words("sleep 5"));
	EXPECT_EQ(only(events(), "sleep"), expected_sleeps);
	auto scans = only(events(), "wpa_cli");
	ASSERT_EQ(scans.size(), 9u);
	EXPECT_EQ(scans.back(), words(SCAN)) << "a plain scan of all channels";
	EXPECT_EQ(log_texts().back(), "full scan: " + SCAN + "\n");
	EXPECT_EQ(roam.attempts, 0);
	EXPECT_EQ(roam.full_scan_done, 1);

	/* Never again, for either station. */
	clear_events();
	// With the full scan spent, the count runs past 8 without a reset and the wait stays at
	// scan_sleep3.
	for (int i = 0; i < 9; i++)
		roam_cycle("sta1", -60, 1);
	EXPECT_EQ(only(events(), "wpa_cli").size(), 9u);
	EXPECT_EQ(only(events(), "sleep").back(), words("sleep 3"));
	EXPECT_EQ(roam.attempts, 9);
}

TEST_F(RoamCycleTest, NoFullScanUnlessTheSignalIsBelowFullScanRssi)
{
	settings.rssi_diff = 0;
	// -85 is not low enough for the full scan, while the -90 of the previous test is. The attempts
	// therefore stay at 8 and the one full scan remains available.
	link(-85);
	for (int i = 0; i < 8; i++)
		roam_cycle("sta0", -60, 0);
	EXPECT_EQ(only(events(), "wpa_cli").size(), 8u);
	EXPECT_EQ(roam.attempts, 8);
	EXPECT_EQ(roam.full_scan_done, 0);
}

TEST_F(RoamCycleTest, BothStationsShareTheRoamingReference)
{
	link(-80, "sta0");
	link(-75, "sta1");
	roam_cycle("sta0", -60, 0);
	EXPECT_EQ(roam.last_signal, -80);
	clear_events();
	roam_cycle("sta1", -60, 1); /* 5 dB from sta0's reference: no roam */
	EXPECT_TRUE(only(events(), "wpa_cli").empty());
	// -73 is 7 from the reference of -80 that sta0 left, so sta1 roams and brings the shared count
	// to 2.
	link(-73, "sta1");
	roam_cycle("sta1", -60, 1);
	EXPECT_EQ(only(events(), "wpa_cli"),
		  std::vector<record>{words(
			  "wpa_cli -p /var/run/wpa_supplicant-sta1 scan ssid=HomeNet freq=")});
	EXPECT_EQ(roam.last_signal, -73);
	EXPECT_EQ(roam.attempts, 2);
}

TEST_F(RoamCycleTest, HostileSsidReachesTheCommandsAsOneUnchangedArgument)
{
	const std::string ssid = "a'b\"c;$(reboot) `id` x";
	stations[0].first_scan_done = 0;
	link(-80, "sta0", ssid);
	roam_cycle("sta0", -60, 0);
	auto all = events();
	// The records are built field by field because words() splits at blanks and would break this
	// SSID apart.
	EXPECT_EQ(only(all, "zurbss.sh"), (std::vector<record>{{"zurbss.sh", "sta0", ssid}}));
	record plain = {"wpa_cli", "-p", "/var/run/wpa_supplicant-sta0", "scan", "ssid=" + ssid};
	record targeted = plain;
	targeted.push_back("freq=");
	EXPECT_EQ(only(all, "wpa_cli"), (std::vector<record>{plain, targeted}));
	// The log shows the argument quoted for a shell, with the inner single quote written as '\'';
	// the command itself gets the plain text.
	EXPECT_EQ(log_texts()[1], "scan first : wpa_cli -p /var/run/wpa_supplicant-sta0 scan "
				  "'ssid=a'\\''b\"c;$(reboot) `id` x'\n");
}

TEST_F(RoamCycleTest, MissingCommandsDoNotStopTheCycle)
{
	setenv("PATH", dir.file("empty").c_str(), 1);
	stations[0].first_scan_done = 0;
	learning_output("2412\n");
	link(-80);
	roam_cycle("sta0", -60, 0);
	// No fake can be found, so only the waits are recorded: 4 seconds for the first scan and 10
	// for the targeted one. The failed scan still counts as an attempt.
	EXPECT_EQ(events(), (std::vector<record>{words("sleep 4"), words("sleep 10")}));
	EXPECT_EQ(roam.attempts, 1);
}

TEST_F(RoamCycleTest, NegativeWaitsDoNotSleepForAges)
{
	// Passed on as an unsigned number, -5 would be 4294967291 seconds, about 136 years; the wait
	// must be cut to 0.
	settings.scan_sleep1 = -5;
	link(-80);
	roam_cycle("sta0", -60, 0);
	EXPECT_EQ(only(events(), "sleep"), std::vector<record>{words("sleep 0")});
}

TEST(FreqListText, CutsAfterTheLastWholeEntry)
{
	const int list[] = {0, 2412, 5180, 5745};
	char out[11];
	// Filling the buffer makes a missing terminator show up in the comparison.
	memset(out, '#', sizeof(out));
	// Eleven bytes hold "2412,5180" and its terminator, but a third entry would need 15. The zero
	// slot is skipped.
	format_freq_list(list, 4, out, sizeof(out));
	EXPECT_STREQ(out, "2412,5180");
	char exact[15];
	format_freq_list(list, 4, exact, sizeof(exact));
	EXPECT_STREQ(exact, "2412,5180,5745");
	// The buffer still holds the previous text, so this also shows that a list of empty slots
	// writes an empty string.
	format_freq_list(list, 1, exact, sizeof(exact));
	EXPECT_STREQ(exact, "");
}

} /* namespace */
