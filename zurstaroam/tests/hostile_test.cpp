/* Hostile input at every boundary of the daemon: SSIDs of shell
 * metacharacters, learning-script output of 10^5 lines or binary junk,
 * configuration values of 1 MiB, BSSID texts of the wrong length.  Each
 * case checks the exact commands run and the state left behind; the suite
 * also runs under the sanitizers, which catch any write past a buffer. */
#include "daemon_fixture.h"

#include "config.h"
#include "frame.h"
#include "roam.h"

#include <algorithm>
#include <random>

using namespace zur;

namespace {

const std::string CTRL = "/var/run/wpa_supplicant-sta0";

class HostileInput : public DaemonTest {
protected:
	void SetUp() override
	{
		DaemonTest::SetUp();
		stations[0].first_scan_done = 1;
	}
};

TEST_F(HostileInput, ShellMetacharacterSsidsReachTheCommandsVerbatim)
{
	const std::string every = "|&;<>()$`\\\"' \t*?[]#~=%!{}^,.:+-@/";
	const std::string ssids[] = {
		every.substr(0, 32),
		every.substr(32) + every.substr(0, 20),
		"$(reboot)",
		"`reboot`",
		"a;reboot",
		"a|reboot",
		"a&&reboot",
		"a\\",
		"'",
		"\"",
		"''",
		"${IFS}x",
		"*",
		"~root",
		"-p",
		"--",
		" leading and trailing ",
		"\t",
		"a\x01\x7f\xff",
		"!$#?",
		"x>/tmp/owned",
		"<(id)",
	};
	for (const std::string &ssid : ssids) {
		SCOPED_TRACE(ssid);
		ASSERT_LE(ssid.size(), 32u);
		clear_events();
		stations[0].first_scan_done = 0;
		roam = ROAM_STATE_START;
		link(-80, "sta0", ssid);
		roam_cycle("sta0", -60, 0);
		const record plain = {"wpa_cli", "-p", CTRL, "scan", "ssid=" + ssid};
		record targeted = plain;
		targeted.push_back("freq=");
		const std::vector<record> expected = {{"zurbss.sh", "sta0", ssid},
						      plain,
						      words("sleep 4"),
						      words("zurled rssi1 on"),
						      words("zurled rssi2 off"),
						      words("zurled rssi3 off"),
						      targeted,
						      words("sleep 10")};
		EXPECT_EQ(events(), expected) << describe(events());
	}
}

TEST_F(HostileInput, OverLongSsidIsCutToThirtyTwoBytes)
{
	const std::string ssid = std::string(20, ';') + std::string(20, '\'');
	link(-80, "sta0", ssid);
	roam_cycle("sta0", -60, 0);
	EXPECT_EQ(only(events(), "zurbss.sh"),
		  (std::vector<record>{{"zurbss.sh", "sta0", ssid.substr(0, 32)}}));
}

TEST_F(HostileInput, LearningScriptPrintingAHundredThousandLines)
{
	std::string out;
	for (int i = 1; i <= 100000; i++)
		out += std::to_string(i) + "\n";
	learning_output(out);
	link(-80);
	roam_cycle("sta0", -60, 0);
	/* The first 32 distinct values fill the slots; the rest are dropped. */
	std::string text;
	for (int f = 1; f <= 32; f++) {
		if (f > 1)
			text += ",";
		text += std::to_string(f);
	}
	EXPECT_EQ(only(events(), "wpa_cli"), std::vector<record>{words(SCAN + " freq=" + text)});
	EXPECT_EQ(roam.attempts, 1);
}

TEST_F(HostileInput, LearningScriptPrintingBinaryJunk)
{
	/* Junk bytes (NUL, control and high bytes, very long lines) without a
	 * digit, sign or blank, so that no junk line reads as a number; two
	 * numbers on lines of their own. */
	std::mt19937 rng(8);
	std::string junk;
	while (junk.size() < 65536) {
		char c = static_cast<char>(rng() & 0xff);
		if (!isdigit(static_cast<unsigned char>(c)) &&
		    !isspace(static_cast<unsigned char>(c)) && c != '+' && c != '-')
			junk += c;
		if (rng() % 997 == 0)
			junk += '\n';
	}
	learning_output("5180\n" + junk + "\n2412\n" + junk);
	link(-50);
	roam_cycle("sta0", -60, 0);
	std::vector<int> expected(32, 0);
	expected[30] = 2412;
	expected[31] = 5180;
	EXPECT_EQ(std::vector<int>(std::begin(stations[0].freq_list),
				   std::end(stations[0].freq_list)),
		  expected);
	EXPECT_EQ(only(events(), "zurled").size(), 3u) << "the cycle went on";
}

TEST_F(HostileInput, BssidTextOfTheWrongLength)
{
	settings.roam_sleep0 = 2;
	struct tcase {
		const char *name;
		std::string old_bssid, new_bssid;
		bool marker;
		std::vector<record> expected;
		int attempts, last_signal;
	};
	const std::string scan = SCAN + " freq=2412";
	const std::vector<record> leds = {words("zurled rssi1 on"), words("zurled rssi2 off"),
					  words("zurled rssi3 off")};
	auto with = [&](std::vector<record> head, const std::vector<record> &tail) {
		head.insert(head.end(), tail.begin(), tail.end());
		return head;
	};
	const tcase cases[] = {
		/* The first read fails: reset, nothing run. */
		{"short", "02:00:00:00:00:0", "", false, {}, 0, -1},
		{"long", "02:00:00:00:00:011", "", false, {}, 0, -1},
		{"short bytes", "2:0:0:0:0:1", "", false, {}, 0, -1},
		/* The read after a scan fails: an unchanged BSSID, one more attempt. */
		{"after scan", BSSID1, "02:00:00:00:00:0222", false,
		 with({words("zurbss.sh sta0 HomeNet")},
		      with(leds, {words(scan), words("sleep 10")})),
		 4, -80},
		/* The read in the marker path fails: the cycle only ends. */
		{"marker path", BSSID1, "02:00:00:00:00", true,
		 with({words("zurbss.sh sta0 HomeNet")}, with(leds, {words("sleep 2")})), 3, -80},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		clear_events();
		seam::syslog_lines.clear();
		roam = {-1, 3, 0, 1};
		learning_output("2412\n");
		if (c.marker)
			dir.write("wpa_roaming", "");
		if (!c.new_bssid.empty())
			setenv("FAKE_WPA_ROAM", c.new_bssid.c_str(), 1);
		seam::on_sleep = [&](unsigned s) {
			if (c.marker && s == 2)
				link(-80, "sta0", "HomeNet", c.new_bssid);
		};
		link(-80, "sta0", "HomeNet", c.old_bssid);
		roam_cycle("sta0", -60, 0);
		unsetenv("FAKE_WPA_ROAM");
		EXPECT_EQ(events(), c.expected) << describe(events());
		EXPECT_EQ(roam.attempts, c.attempts);
		EXPECT_EQ(roam.last_signal, c.last_signal);
		for (const auto &l : log_texts())
			EXPECT_EQ(l.find("new bssid"), std::string::npos) << l;
	}
	seam::on_sleep = nullptr;
}

TEST_F(HostileInput, ConfigurationValuesOfOneMebibyte)
{
	const std::string mib(1 << 20, 'n');
	const std::string nines(1 << 20, '9');
	const std::string cut = mib.substr(0, 254); /* 255 with the first character */
	stations[0].enabled = 1;
	uloop_timeout timer{};
	auto pass = [&](const std::string &wireless) {
		seam::syslog_lines.clear();
		clear_events();
		dir.write("wireless", wireless);
		testing::internal::CaptureStdout();
		poll_stations(&timer);
		return testing::internal::GetCapturedStdout();
	};

	/* Texts: cut to 255 characters. */
	EXPECT_EQ(pass("config wifi-device 'radio0'\n option zurarq 'z" + mib +
		       "'\n"
		       "config wifi-iface 'sta0'\n option ifname 'i" +
		       mib +
		       "'\n"
		       " option roam_freq '2" +
		       mib + "'\n option device 'radio0'\n"),
		  "error\n")
		<< "no backend for that name";
	EXPECT_EQ(std::string(stations[0].ifname), "i" + cut);
	EXPECT_EQ(std::string(stations[0].roam_freq), "2" + cut);
	ASSERT_GE(log_texts().size(), 2u);
	EXPECT_EQ(log_texts()[0], "sta0 zurarq z" + cut + "\n");
	EXPECT_EQ(log_texts()[1], "sta0 roam_freq 2" + cut + "\n");
	EXPECT_EQ(events(),
		  (std::vector<record>{{"wpa_cli", "-p", "/var/run/wpa_supplicant-i" + cut,
					"bss_expiration_age", "180"}}));

	/* The 8-byte options: cut to 7 characters. */
	pass("config wifi-device 'radio01'\n option zurarq 'ok'\n"
	     "config wifi-iface 'sta0'\n option disabled '0" +
	     mib +
	     "'\n"
	     " option device 'radio01" +
	     mib + "'\n option r_r '-" + nines + "'\n");
	ASSERT_GE(log_texts().size(), 2u);
	EXPECT_EQ(log_texts()[0], "sta0 zurarq ok\n") << "device read as radio01";
	EXPECT_EQ(log_texts()[1], "sta0 roam_rssi -999989\n");
	EXPECT_EQ(stations[0].roam_rssi, -999989);
	EXPECT_TRUE(events().empty()) << "the one-shot step was made in the first pass";

	/* Numbers: cut to 127 characters, then held to int. */
	pass("config wifi-iface 'sta0'\n option s_s1 '" + nines + "'\n option s_f_r '-" + nines +
	     "'\n");
	uloop_timeout_cancel(&timer);
	EXPECT_EQ(settings.scan_sleep1, 2147483647);
	EXPECT_EQ(settings.full_scan_rssi, -2147483647 - 1);
	auto texts = log_texts();
	EXPECT_NE(std::find(texts.begin(), texts.end(), "sta0 scan_sleep1 2147483647\n"),
		  texts.end());
	EXPECT_NE(std::find(texts.begin(), texts.end(), "sta0 full_scan_rssi -2147483648\n"),
		  texts.end());
}

} /* namespace */
