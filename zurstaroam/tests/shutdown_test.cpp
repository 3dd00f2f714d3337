/* SIGTERM in the middle of a pass: the wait under way ends, no further
 * command or wait follows, a roaming marker the cycle has taken on is
 * removed, and the daemon ends with status 0.  Each case runs the daemon
 * in a child process, which raises SIGTERM at one of the pass's waits. */
#include "daemon_fixture.h"

#include "frame.h"

#include <chrono>
#include <csignal>
#include <dlfcn.h>
#include <filesystem>
#include <sys/wait.h>
#include <thread>

using namespace zur;

namespace {

const std::string CTRL = "/var/run/wpa_supplicant-sta0";

struct shutdown_case {
	const char *what;
	unsigned sleep_seconds; /* SIGTERM arrives during this wait */
	bool marker;            /* an outside roam is under way */
	std::vector<record> expected;
	/* The signal comes just before the wait begins, which then really
	 * waits (the sleep is the C library's). */
	bool really_waits = false;
};

using sleep_fn = unsigned (*)(unsigned);

unsigned real_sleep(unsigned seconds)
{
	static auto real = reinterpret_cast<sleep_fn>(dlsym(RTLD_NEXT, "sleep"));
	return real(seconds);
}

std::vector<record> pass_until_leds()
{
	return {words("zurbss.sh sta0 HomeNet"),
		words("wpa_cli -p " + CTRL + " scan ssid=HomeNet"),
		words("sleep 4"),
		words("zurled rssi1 on"),
		words("zurled rssi2 off"),
		words("zurled rssi3 off")};
}

std::vector<record> plus(std::vector<record> a, const std::vector<record> &b)
{
	a.insert(a.end(), b.begin(), b.end());
	return a;
}

class SigtermDuringAPass : public DaemonTest {};

TEST_F(SigtermDuringAPass, EndsTheWaitAndStartsNothingMore)
{
	/* Waits of distinct lengths, so that each case can pick its own. */
	dir.write("wireless", "config wifi-iface 'sta0'\n"
			      "\toption ifname 'sta0'\n"
			      "\toption r_r '-60'\n"
			      "\toption s_s1 '30'\n"
			      "\toption r_s0 '20'\n"
			      "\toption r_s1 '25'\n");
	learning_output("5180\n");
	setenv("FAKE_WPA_ROAM", BSSID2.c_str(), 1);

	const std::vector<shutdown_case> cases = {
		{"the first scan's wait",
		 4,
		 false,
		 {words("zurbss.sh sta0 HomeNet"),
		  words("wpa_cli -p " + CTRL + " scan ssid=HomeNet"), words("sleep 4")}},
		{"the targeted scan's wait (the supplicant roams meanwhile)", 30, false,
		 plus(pass_until_leds(),
		      {words("wpa_cli -p " + CTRL + " scan ssid=HomeNet freq=5180"),
		       words("sleep 30")})},
		{"the wait for an outside roam", 20, true,
		 plus(pass_until_leds(), {words("sleep 20")})},
		{"just before the targeted scan's wait (30 s) begins", 30, false,
		 plus(pass_until_leds(),
		      {words("wpa_cli -p " + CTRL + " scan ssid=HomeNet freq=5180"),
		       words("sleep 30")}),
		 true},
	};
	for (const shutdown_case &c : cases) {
		SCOPED_TRACE(c.what);
		clear_events();
		link(-80);
		if (c.marker)
			dir.write("wpa_roaming", "");
		int status = run_daemon_in_child(
			[&] {
				seam::on_sleep = [&](unsigned seconds) {
					if (seconds != c.sleep_seconds)
						return;
					raise(SIGTERM);
					if (c.really_waits)
						real_sleep(seconds);
				};
			},
			20000);
		if (status == -1) {
			ADD_FAILURE() << "still running 20 s after it started";
			continue;
		}
		ASSERT_TRUE(WIFEXITED(status)) << status;
		EXPECT_EQ(WEXITSTATUS(status), 0);
		EXPECT_EQ(events(), c.expected) << describe(events());
		EXPECT_FALSE(std::filesystem::exists(seam::marker_path)) << "marker left behind";
	}
}

} /* namespace */
