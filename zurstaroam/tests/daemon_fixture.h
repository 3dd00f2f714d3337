/* A fixture that puts one temporary directory behind every boundary the
 * daemon's cycle touches: link state, fake commands and their record,
 * roaming marker, learning-script output.  Debug lines are captured. */
#ifndef ZURSTAROAM_DAEMON_FIXTURE_H
#define ZURSTAROAM_DAEMON_FIXTURE_H

#include "interpose.h"
#include "support.h"

#include "frame.h"
#include "log.h"
#include "state.h"

#include <gtest/gtest.h>
#include <syslog.h>
#include <sys/wait.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <thread>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

/* The plain scan of sta0 on the fixture's network. */
inline const std::string SCAN = "wpa_cli -p /var/run/wpa_supplicant-sta0 scan ssid=HomeNet";

class DaemonTest : public ::testing::Test {
protected:
	temp_dir dir;
	const std::string BSSID1 = "02:00:00:00:00:01";
	const std::string BSSID2 = "02:00:00:00:00:02";

	void SetUp() override
	{
		static const std::string path = fake_path();
		seam::reset();
		seam::marker_path = dir.file("wpa_roaming");
		setenv("PATH", path.c_str(), 1);
		setenv("IWINFO_STATE_DIR", dir.path().c_str(), 1);
		setenv("ZUR_FAKE_LOG", dir.file("log").c_str(), 1);
		setenv("FAKE_ZURBSS_OUTPUT", dir.file("zurbss.out").c_str(), 1);
		setenv("UCI_CONFDIR", dir.path().c_str(), 1);
		unsetenv("FAKE_WPA_ROAM");
		memset(zur::stations, 0, sizeof(zur::stations));
		memset(zur::reports, 0, sizeof(zur::reports));
		zur::daemon_info = {};
		zur::settings = zur::ROAM_SETTINGS_DEFAULT;
		zur::roam = zur::ROAM_STATE_START;
		zur::log_init("zurstaroam", true, 4);
	}

	void link(int signal, const std::string &ifname = "sta0",
		  const std::string &ssid = "HomeNet",
		  const std::string &bssid = "02:00:00:00:00:01")
	{
		write_link_state(dir, ifname,
				 {{"bssid", bssid},
				  {"ssid", ssid},
				  {"frequency", "5180"},
				  {"signal", std::to_string(signal)}});
	}

	/* Runs the daemon's start-up and loop in a child process, after
	 * prepare (in the child); returns its wait status, or -1 after
	 * SIGKILL if it is still running after limit_ms. */
	int run_daemon_in_child(const std::function<void()> &prepare, int limit_ms)
	{
		fflush(nullptr);
		pid_t pid = fork();
		if (pid < 0) {
			ADD_FAILURE() << "fork failed";
			return -1;
		}
		if (pid == 0) {
			prepare();
			_exit(zur::daemon_run());
		}
		int status = -1;
		for (int waited = 0; waitpid(pid, &status, WNOHANG) == 0; waited += 50) {
			if (waited >= limit_ms) {
				kill(pid, SIGKILL);
				waitpid(pid, &status, 0);
				return -1;
			}
			std::this_thread::sleep_for(std::chrono::milliseconds(50));
		}
		return status;
	}

	void learning_output(const std::string &text) { dir.write("zurbss.out", text); }

	std::vector<record> events() { return read_records(dir.file("log")); }
	void clear_events() { std::remove(dir.file("log").c_str()); }

	/* Captured log texts (all priorities). */
	std::vector<std::string> log_texts() const
	{
		std::vector<std::string> out;
		for (const auto &l : seam::syslog_lines)
			out.push_back(l.second);
		return out;
	}
};

#endif /* ZURSTAROAM_DAEMON_FIXTURE_H */
