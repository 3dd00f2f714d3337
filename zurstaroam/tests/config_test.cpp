/* Station settings from UCI fixtures in a temporary configuration directory
 * (the stand-in libuci reads UCI_CONFDIR), seen through poll_stations. */
#include "daemon_fixture.h"

#include "config.h"
#include "frame.h"

#include <algorithm>

using namespace zur;

namespace {

// Expected debug lines for a section that sets none of these eight options. The tests compare
// whole vectors, so the order here is the order in which a pass must log them.
const std::vector<std::string> DEFAULT_SETTING_LINES = {
	"sta0 scan_sleep1 10\n",     "sta0 scan_sleep2 20\n", "sta0 scan_sleep3 20\n",
	"sta0 roam_sleep0 6\n",      "sta0 roam_sleep1 6\n",  "sta0 rssi_diff 7\n",
	"sta0 full_scan_rssi -85\n", "sta0 zurroam_age 180\n"};

// A pass re-arms the timer it is given, and that timer is a member of the fixture. TearDown
// cancels it so that uloop holds no pointer to it once the fixture is destroyed.
class ConfigTest : public DaemonTest {
protected:
	uloop_timeout timer{};

	void TearDown() override { uloop_timeout_cancel(&timer); }

	/* One pass with the given file as /etc/config/wireless; the cycle's
	 * "error" lines (no link state) are swallowed. */
	void pass(const std::string &wireless)
	{
		// The file has to be in place before poll_stations runs, because the settings are read
		// during the pass.
		dir.write("wireless", wireless);
		testing::internal::CaptureStdout();
		poll_stations(&timer);
		stdout_text = testing::internal::GetCapturedStdout();
	}
	std::string stdout_text;
};

// Puts a test's own leading lines in front of the default ones. The roam_rssi line goes in the
// head because it is logged before the waits.
std::vector<std::string> with_defaults(std::vector<std::string> head)
{
	head.insert(head.end(), DEFAULT_SETTING_LINES.begin(), DEFAULT_SETTING_LINES.end());
	return head;
}

TEST_F(ConfigTest, DefaultsAndDebugLinesInOrder)
{
	stations[0].enabled = 1;
	pass("config wifi-iface 'sta0'\n\toption ifname 'sta0'\n");
	EXPECT_EQ(log_texts(), with_defaults({"sta0 roam_rssi -40\n"}));
	EXPECT_EQ(stations[0].roam_rssi, -40);
	EXPECT_STREQ(stations[0].ifname, "sta0");
	EXPECT_STREQ(stations[0].roam_freq, "");
	EXPECT_EQ(stdout_text, "error\n") << "the cycle ran for sta0";
	EXPECT_TRUE(timer.pending);
	// The pass must have re-armed the timer for more than 1 and at most 3 seconds ahead.
	EXPECT_LE(uloop_timeout_remaining64(&timer), 3000);
	EXPECT_GT(uloop_timeout_remaining64(&timer), 1000);
}

TEST_F(ConfigTest, EveryOptionIsRead)
{
	stations[0].enabled = 1;
	// The waits are written as ' 1', '+2' and '3s' to pin the number parsing: a leading blank, a
	// plus sign and trailing text are accepted, giving 1, 2 and 3. An r_r of -70 becomes a
	// threshold of -60, since 10 is added to the configured value.
	pass("config wifi-device 'radio0'\n option zurarq 'on'\n"
	     "config wifi-iface 'sta0'\n"
	     " option ifname 'wlan-sta'\n option device 'radio0'\n option roam_freq '2412,5180'\n"
	     " option r_r '-70'\n option s_s1 ' 1'\n option s_s2 '+2'\n option s_s3 '3s'\n"
	     " option r_s0 '4'\n option r_s1 '5'\n option s_r_d '9'\n option s_f_r '-80'\n"
	     " option zurroam_age '90'\n");
	EXPECT_EQ(log_texts(),
		  (std::vector<std::string>{
			  "sta0 zurarq on\n", "sta0 roam_freq 2412,5180\n", "sta0 roam_rssi -60\n",
			  "sta0 scan_sleep1 1\n", "sta0 scan_sleep2 2\n", "sta0 scan_sleep3 3\n",
			  "sta0 roam_sleep0 4\n", "sta0 roam_sleep1 5\n", "sta0 rssi_diff 9\n",
			  "sta0 full_scan_rssi -80\n", "sta0 zurroam_age 90\n"}));
	const roam_settings expected = {1, 2, 3, 4, 5, 9, -80, 90};
	// Comparing the whole struct catches a value stored in the wrong field, which the log lines
	// alone could miss.
	EXPECT_EQ(memcmp(&settings, &expected, sizeof(expected)), 0);
	EXPECT_STREQ(stations[0].ifname, "wlan-sta");
	EXPECT_STREQ(stations[0].roam_freq, "2412,5180");
	/* The one-shot BSS expiration age step follows the first cycle. */
	EXPECT_EQ(only(events(), "wpa_cli"),
		  std::vector<record>{words(
			  "wpa_cli -p /var/run/wpa_supplicant-wlan-sta bss_expiration_age 90")});
	EXPECT_EQ(roam.bss_age_pending, 0);
	clear_events();
	pass("config wifi-iface 'sta0'\n option ifname 'wlan-sta'\n");
	EXPECT_TRUE(events().empty()) << "sent once per process";
}

// Each row varies the options of section sta0. Numbers are read from the leading digits, so '1x'
// disables the station while 'true' reads as 0 and does not. Text in r_r also reads as 0 and gives
// 0 + 10 = 10. The over-long r_r is cut to 7 characters, -700000, which gives -699990. A list is
// treated as an absent option, and a wait too large for an int stops at 2147483647.
TEST_F(ConfigTest, FixtureTable)
{
	struct tcase {
		const char *name;
		std::string options; /* lines of section sta0 */
		bool runs;
		int roam_rssi;
		int scan_sleep1;
		std::string first_line; /* first debug line */
	};
	const std::string ifname = " option ifname 'sta0'\n";
	const tcase cases[] = {
		{"disabled 1", ifname + " option disabled '1'\n", false, 0, 10,
		 "sta0 disabled, skip\n"},
		{"disabled 1x", ifname + " option disabled '1x'\n", false, 0, 10,
		 "sta0 disabled, skip\n"},
		{"disabled 0", ifname + " option disabled '0'\n", true, -40, 10,
		 "sta0 roam_rssi -40\n"},
		{"disabled true", ifname + " option disabled 'true'\n", true, -40, 10,
		 "sta0 roam_rssi -40\n"},
		{"disabled empty", ifname + " option disabled ''\n", true, -40, 10,
		 "sta0 roam_rssi -40\n"},
		{"r_r -70", ifname + " option r_r '-70'\n", true, -60, 10, "sta0 roam_rssi -60\n"},
		/* UCI keeps no empty option: '' is an absent r_r, a blank is a value. */
		{"r_r empty quote", ifname + " option r_r ''\n", true, -40, 10,
		 "sta0 roam_rssi -40\n"},
		{"r_r blank", ifname + " option r_r ' '\n", true, 10, 10, "sta0 roam_rssi 10\n"},
		{"r_r text", ifname + " option r_r 'weak'\n", true, 10, 10, "sta0 roam_rssi 10\n"},
		{"r_r over-long", ifname + " option r_r '-70000000000'\n", true, -699990, 10,
		 "sta0 roam_rssi -699990\n"},
		{"r_r list", ifname + " list r_r '-70'\n", true, -40, 10, "sta0 roam_rssi -40\n"},
		{"s_s1 abc", ifname + " option s_s1 'abc'\n", true, -40, 0, "sta0 roam_rssi -40\n"},
		{"s_s1 list", ifname + " list s_s1 '5'\n", true, -40, 10, "sta0 roam_rssi -40\n"},
		{"s_s1 huge", ifname + " option s_s1 '99999999999999999999'\n", true, -40,
		 2147483647, "sta0 roam_rssi -40\n"},
		{"device without zurarq", ifname + " option device 'radio1'\n", true, -40, 10,
		 "sta0 zurarq \n"},
		{"device missing", ifname + " option device 'nosuch'\n", true, -40, 10,
		 "sta0 zurarq \n"},
		{"ifname removed", "", true, -40, 10, "sta0 roam_rssi -40\n"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		stations[0].enabled = 1;
		seam::syslog_lines.clear();
		// Zeroed so that the 10 and 180 expected below can come from this pass alone, not from an
		// earlier row.
		settings = {};
		// A value no row expects, so an untouched field can be told from a rewritten one.
		stations[0].roam_rssi = 12345;
		pass("config wifi-device 'radio1'\n option channel '1'\n"
		     "config wifi-iface 'sta0'\n" +
		     c.options);
		ASSERT_FALSE(log_texts().empty());
		EXPECT_EQ(log_texts()[0], c.first_line);
		EXPECT_EQ(stdout_text, c.runs ? "error\n" : "");
		// A skipped station logs its one line and stops there; the numbers in its row are not
		// compared.
		if (!c.runs) {
			EXPECT_EQ(log_texts().size(), 1u);
			EXPECT_EQ(stations[0].roam_rssi, 12345) << "skipped station untouched";
			continue;
		}
		EXPECT_EQ(stations[0].roam_rssi, c.roam_rssi);
		EXPECT_EQ(settings.scan_sleep1, c.scan_sleep1);
		EXPECT_EQ(settings.zurroam_age, 180);
	}
}

TEST_F(ConfigTest, MissingOrMalformedFileGivesDefaults)
{
	// In turn: an empty file, an unterminated quote, text that is not UCI, and an option outside a
	// section.
	for (const char *text : {"", "config wifi-iface 'sta0'\n option ifname 'sta0\n",
				 "garbage line\n\x01\x02\n", "option s_s1 '1'\n"}) {
		SCOPED_TRACE(text);
		seam::syslog_lines.clear();
		stations[0].enabled = 1;
		// Leftovers of an earlier pass, which the failed read must clear rather than keep.
		strcpy(stations[0].ifname, "old");
		strcpy(stations[0].roam_freq, "2412");
		pass(text);
		EXPECT_EQ(log_texts(), with_defaults({"sta0 roam_rssi -40\n"}));
		EXPECT_STREQ(stations[0].ifname, "") << "no value of an earlier pass";
		EXPECT_STREQ(stations[0].roam_freq, "");
	}
	std::remove(dir.file("wireless").c_str());
	seam::syslog_lines.clear();
	testing::internal::CaptureStdout();
	// Called directly because pass() would write the file again. Station 0 is still enabled from
	// the loop.
	poll_stations(&timer);
	testing::internal::GetCapturedStdout();
	EXPECT_EQ(log_texts(), with_defaults({"sta0 roam_rssi -40\n"}));
}

TEST_F(ConfigTest, OverLongValuesAreCutToTheirBuffers)
{
	stations[0].enabled = 1;
	const std::string long_name(300, 'n');
	const std::string long_freq(300, '1');
	pass("config wifi-iface 'sta0'\n option ifname '" + long_name + "'\n option roam_freq '" +
	     long_freq + "'\n option device 'radio0_too_long'\n");
	// 255 characters plus the terminator fill a buffer of 256.
	EXPECT_EQ(std::string(stations[0].ifname), long_name.substr(0, 255));
	EXPECT_EQ(std::string(stations[0].roam_freq), long_freq.substr(0, 255));
	EXPECT_EQ(log_texts()[0], "sta0 zurarq \n") << "device cut to 7 characters";
	EXPECT_EQ(only(events(), "wpa_cli")[0][2],
		  "/var/run/wpa_supplicant-" + long_name.substr(0, 255));
}

TEST_F(ConfigTest, SecondStationReadsRoamRssiBeforeRoamFreqAndUsesItsOwnWaits)
{
	stations[0].enabled = stations[1].enabled = 1;
	stations[0].first_scan_done = stations[1].first_scan_done = 1;
	link(-80, "sta0");
	link(-80, "sta1");
	// Both stations share one roam state. The attempt for sta0 leaves -80 as the reference, so
	// sta1's reading of -80 is at distance 0. With the default rssi_diff of 7 it would not roam;
	// s_r_d '0' lets it.
	pass("config wifi-iface 'sta0'\n option ifname 'sta0'\n option s_s1 '2'\n option roam_freq "
	     "'2412'\n"
	     "config wifi-iface 'sta1'\n option ifname 'sta1'\n option s_s1 '3'\n option roam_freq "
	     "'5180'\n"
	     " option s_r_d '0'\n");
	auto texts = log_texts();
	// Gives the position of a line in the log, or the log's size if it is missing.
	auto at = [&](const std::string &t) {
		return std::find(texts.begin(), texts.end(), t) - texts.begin();
	};
	EXPECT_LT(at("sta0 roam_freq 2412\n"), at("sta0 roam_rssi -40\n"));
	EXPECT_LT(at("sta1 roam_rssi -40\n"), at("sta1 roam_freq 5180\n"));
	// Without this check a missing roam_freq line would pass the comparison above, as its position
	// would be the log's size.
	EXPECT_LT(at("sta1 roam_freq 5180\n"), static_cast<long>(texts.size()));
	// The settings are one global struct, so the differing sleeps show that it is read again for
	// each station before that station's cycle.
	EXPECT_EQ(only(events(), "sleep"),
		  (std::vector<record>{words("sleep 2"), words("sleep 3")}));
	// The age command comes between the two scans: it follows the first station's cycle and is not
	// repeated for the second.
	EXPECT_EQ(only(events(), "wpa_cli"),
		  (std::vector<record>{
			  words("wpa_cli -p /var/run/wpa_supplicant-sta0 scan ssid=HomeNet "
				"freq=2412"),
			  words("wpa_cli -p /var/run/wpa_supplicant-sta0 bss_expiration_age 180"),
			  words("wpa_cli -p /var/run/wpa_supplicant-sta1 scan ssid=HomeNet "
				"freq=5180")}));
}

TEST_F(ConfigTest, StationsInitEnablesOnlyConfiguredStationsAndArmsTheFirstPass)
{
	dir.write("wireless", "config wifi-iface 'sta0'\n option ifname 'sta0'\n"
			      "config wifi-iface 'sta1'\n option disabled '1'\n");
	stations_init();
	EXPECT_EQ(stations[0].enabled, 1);
	EXPECT_EQ(stations[1].enabled, 0);
	EXPECT_TRUE(roam_timer.pending);
	EXPECT_EQ(roam_timer.cb, poll_stations);
	EXPECT_LE(uloop_timeout_remaining64(&roam_timer), 2000);
	// stations_init arms the global timer, which TearDown does not cancel.
	uloop_timeout_cancel(&roam_timer);

	/* Neither station: the pass only re-arms the timer. */
	stations[0].enabled = 0;
	pass("");
	EXPECT_TRUE(seam::syslog_lines.empty());
	EXPECT_TRUE(events().empty());
	EXPECT_TRUE(timer.pending);
}

TEST(ConfigLookup, CopiesStringsOnlyAndCutsToTheDestination)
{
	temp_dir dir;
	setenv("UCI_CONFDIR", dir.path().c_str(), 1);
	dir.write("wireless",
		  "config a 'sta0'\n option o 'value'\n list l 'x'\n option e 'exact12'\n");
	// Room for 7 characters and the terminator, so 'exact12' just fits.
	char dest[8];
	struct tcase {
		const char *section, *option;
		int rc;
		const char *value;
	};
	const tcase cases[] = {
		{"sta0", "o", 0, "value"}, {"sta0", "e", 0, "exact12"}, {"sta0", "l", -1, ""},
		{"sta0", "none", -1, ""},  {"STA0", "o", -1, ""},       {"sta1", "o", -1, ""},
	};
	for (const auto &c : cases) {
		// Cleared for each row, so a failed lookup must leave the destination empty.
		memset(dest, 0, sizeof(dest));
		EXPECT_EQ(config_lookup("wireless", c.section, c.option, dest), c.rc) << c.option;
		EXPECT_STREQ(dest, c.value) << c.option;
	}
	char small[4] = {};
	// No size is passed, so the limit follows from the array's type. A value that is cut still
	// counts as found and returns 0.
	EXPECT_EQ(config_lookup("wireless", "sta0", "o", small), 0);
	EXPECT_STREQ(small, "val");
	EXPECT_EQ(config_lookup("nosuch", "sta0", "o", dest), -1);
	unsetenv("UCI_CONFDIR");
}

} /* namespace */
