/* CPU time of one timer pass with two associated stations, outside the
 * creation of its processes: the configuration read from a UCI file
 * through the stand-in libuci (every lookup loads the package, as the
 * daemon must), the links through the stand-in libiwinfo, and every
 * outside command started for real with posix_spawnp (zurled, wpa_cli and
 * zurbss.sh are links on PATH to the smallest compiled program,
 * fake_command.c).  Sleeps take no time.
 *
 * Process creation is measured by its minimal loop in the same run: the
 * same commands, in the same order, started with posix_spawnp with the
 * same attributes (their own process group, SIGPIPE at its default), the
 * learning script's output read from a pipe, each waited for.  Both run in
 * every iteration (benchkit::paired); the daemon's own work per pass is
 * the difference.  The commands a pass starts are recorded here, at
 * posix_spawnp, and must be exactly those the roaming cycle requires,
 * which is also what the loop starts; otherwise the run fails.  The goal
 * line:
 *   goal: zurstaroam CPU per pass outside process creation, two stations
 *         = <ms> ms (<n> commands per pass, ...)  (goal <= 0.500 ms) met
 * for the pass without the status and metrics files; the same pass with
 * them (in a tmpfs directory, as on the router) is in the note. */
#include "frame.h"
#include "state.h"

#include "benchkit.hpp"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

using namespace zur;

namespace {

constexpr double GOAL_MS = 0.5;
const char *const STEADY = "pass/steady";
const char *const STEADY_REPORTS = "pass/steady+status+metrics";
const char *const ROAMING = "pass/roaming";

using command = std::vector<std::string>;

const std::string CTRL = "/var/run/wpa_supplicant-";

std::vector<command> station_commands(const std::string &sta, bool strong)
{
	const char *level = strong ? "on" : "off";
	return {{"zurbss.sh", sta, "HomeNet"},
		{"zurled", "rssi1", "on"},
		{"zurled", "rssi2", strong ? "on" : "off"},
		{"zurled", "rssi3", level}};
}

/* What the roaming cycle requires of a pass with both stations associated
 * and their first scans made: each station's learning script and its
 * three LED commands; on a weak signal from the process's first state,
 * sta0 also its targeted scan on the learned channels and the one-shot
 * expiration age (sta1, 0 dB from the reference sta0 has just set, does
 * not roam). */
std::vector<command> required_commands(bool roaming)
{
	std::vector<command> all = station_commands("sta0", !roaming);
	if (roaming) {
		all.push_back(
			{"wpa_cli", "-p", CTRL + "sta0", "scan", "ssid=HomeNet", "freq=2412,5180"});
		all.push_back({"wpa_cli", "-p", CTRL + "sta0", "bss_expiration_age", "120"});
	}
	for (command &c : station_commands("sta1", !roaming))
		all.push_back(c);
	return all;
}

std::string dir;
/* The status and metrics files live in RAM on the router (/var/run,
 * /var/prometheus): a tmpfs directory where the machine has one. */
std::string report_dir;

/* Every command started, as posix_spawnp saw it. */
std::vector<command> started;

template <typename F> F next_symbol(const char *name)
{
	return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

void write(const std::string &name, const std::string &text)
{
	std::ofstream(dir + "/" + name, std::ios::trunc) << text;
}

void link_state(const char *ifname, int signal)
{
	write(std::string(ifname),
	      "bssid=02:00:00:00:00:01\nssid=HomeNet\nfrequency=5180\nsignal=" +
		      std::to_string(signal) + "\n");
}

void set_up()
{
	char tmpl[] = "/tmp/zurstaroam-bench-XXXXXX";
	if (!mkdtemp(tmpl))
		abort();
	dir = tmpl;
	char report_tmpl[] = "/dev/shm/zurstaroam-bench-XXXXXX";
	report_dir = mkdtemp(report_tmpl) ? report_tmpl : dir;
	/* Both stations with the options a router's file carries. */
	std::string conf = "config wifi-device 'radio0'\n\toption zurarq 'on'\n";
	for (const char *sta : {"sta0", "sta1"})
		conf += std::string("config wifi-iface '") + sta + "'\n\toption ifname '" + sta +
			"'\n\toption device 'radio0'\n\toption r_r '-70'\n\toption s_s1 '2'\n"
			"\toption s_s2 '4'\n\toption s_s3 '6'\n\toption r_s0 '3'\n\toption r_s1 "
			"'3'\n"
			"\toption s_r_d '5'\n\toption s_f_r '-85'\n\toption zurroam_age '120'\n";
	write("wireless", conf);
	std::filesystem::create_directory(dir + "/bin");
	for (const char *program : {"zurled", "wpa_cli", "zurbss.sh"})
		std::filesystem::create_symlink(ZURSTAROAM_BENCH_FAKE, dir + "/bin/" + program);
	const char *path = getenv("PATH");
	setenv("PATH", (dir + "/bin:" + (path ? path : "/usr/bin:/bin")).c_str(), 1);
	setenv("UCI_CONFDIR", dir.c_str(), 1);
	setenv("IWINFO_STATE_DIR", dir.c_str(), 1);
	for (station_state &st : stations)
		st.enabled = 1;
	stations[0].first_scan_done = stations[1].first_scan_done = 1;
}

/* The minimal loop: starts each command as the daemon does and waits for
 * it; the learning script's output is read to its end. */
void start_and_wait(const std::vector<command> &commands)
{
	for (const command &c : commands) {
		std::vector<char *> argv;
		for (const std::string &w : c)
			argv.push_back(const_cast<char *>(w.c_str()));
		argv.push_back(nullptr);
		posix_spawn_file_actions_t actions;
		posix_spawnattr_t attr;
		posix_spawn_file_actions_init(&actions);
		posix_spawnattr_init(&attr);
		sigset_t defaults;
		sigemptyset(&defaults);
		sigaddset(&defaults, SIGPIPE);
		posix_spawnattr_setsigdefault(&attr, &defaults);
		posix_spawnattr_setpgroup(&attr, 0);
		posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
		int fds[2] = {-1, -1};
		const bool output = c[0] == "zurbss.sh";
		if (output && pipe2(fds, O_CLOEXEC) == 0)
			posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
		pid_t pid = -1;
		if (posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), environ) != 0)
			pid = -1;
		posix_spawn_file_actions_destroy(&actions);
		posix_spawnattr_destroy(&attr);
		if (fds[1] >= 0) {
			close(fds[1]);
			char buf[512];
			while (read(fds[0], buf, sizeof(buf)) > 0)
				;
			close(fds[0]);
		}
		if (pid > 0)
			waitpid(pid, nullptr, 0);
	}
}

/* roaming: every pass starts from the process's first roaming state, so
 * that each makes the same targeted scan and one-shot command. */
void passes(benchmark::State &state, int signal, bool roaming, bool reports)
{
	link_state("sta0", signal);
	link_state("sta1", signal);
	const std::string status = report_dir + "/status.json";
	const std::string metrics = report_dir + "/zurstaroam.prom";
	report_to(reports ? status.c_str() : nullptr, reports ? metrics.c_str() : nullptr);
	uloop_timeout timer{};
	auto pass = [&] {
		if (roaming)
			roam = ROAM_STATE_START;
		else
			roam.bss_age_pending = 0;
		poll_stations(&timer);
	};
	const std::vector<command> required = required_commands(roaming);

	/* The check: one pass starts what the cycle requires, and the loop
	 * starts the same. */
	started.clear();
	pass();
	const std::vector<command> by_pass = started;
	started.clear();
	start_and_wait(required);
	if (by_pass != required || started != required) {
		uloop_timeout_cancel(&timer);
		report_to(nullptr, nullptr);
		state.SkipWithError(("the commands of a pass (" + std::to_string(by_pass.size()) +
				     ") or of the loop (" + std::to_string(started.size()) +
				     ") are not the " + std::to_string(required.size()) +
				     " the cycle requires")
					    .c_str());
		return;
	}
	benchkit::paired(state, pass, [&] { start_and_wait(required); });
	uloop_timeout_cancel(&timer);
	report_to(nullptr, nullptr);
	state.counters["commands_per_pass"] = double(required.size());
}

void pass_steady(benchmark::State &state) { passes(state, -50, false, false); }
void pass_steady_reports(benchmark::State &state) { passes(state, -50, false, true); }
void pass_roaming(benchmark::State &state) { passes(state, -80, true, false); }

/* The daemon's own CPU per pass in ms: the pass less its minimal loop. */
double outside_ms(const benchkit::collector &c, const char *name)
{
	double lib = c.value(name, "library_us"), base = c.value(name, "baseline_us");
	return lib < 0 || base < 0 ? -1 : (lib - base) / 1000;
}

} /* namespace */

extern "C" {

int posix_spawnp(pid_t *pid, const char *file, const posix_spawn_file_actions_t *actions,
		 const posix_spawnattr_t *attr, char *const argv[], char *const envp[])
{
	static auto real =
		next_symbol<int (*)(pid_t *, const char *, const posix_spawn_file_actions_t *,
				    const posix_spawnattr_t *, char *const[], char *const[])>(
			"posix_spawnp");
	command c;
	for (size_t i = 0; argv[i]; i++)
		c.push_back(argv[i]);
	started.push_back(c);
	return real(pid, file, actions, attr, argv, envp);
}

unsigned int sleep(unsigned int) { return 0; }

/* No roam under way, whatever this machine's /tmp holds. */
int access(const char *path, int mode)
{
	static auto real = next_symbol<int (*)(const char *, int)>("access");
	if (strcmp(path, "/tmp/wpa_roaming") == 0) {
		errno = ENOENT;
		return -1;
	}
	return real(path, mode);
}

} /* extern "C" */

int main(int argc, char **argv)
{
	set_up();
	benchmark::RegisterBenchmark(STEADY, pass_steady);
	benchmark::RegisterBenchmark(STEADY_REPORTS, pass_steady_reports);
	benchmark::RegisterBenchmark(ROAMING, pass_roaming);
	benchkit::collector c;
	const bool ok = benchkit::run(argc, argv, c, "zurstaroam_bench");
	std::error_code ec;
	std::filesystem::remove_all(dir, ec);
	std::filesystem::remove_all(report_dir, ec);

	/* The goal is the pass itself; what the status and metrics files add
	 * (-s, -m, as the init script runs the daemon) is given beside it. */
	char note[200];
	snprintf(note, sizeof note,
		 "%.0f commands per pass as the cycle requires, starting and waiting for them "
		 "%.3f ms; with the status and metrics files %.3f ms",
		 c.value(STEADY, "commands_per_pass"), c.value(STEADY, "baseline_us") / 1000,
		 outside_ms(c, STEADY_REPORTS));
	benchkit::goal("zurstaroam CPU per pass outside process creation, two stations",
		       outside_ms(c, STEADY), true, GOAL_MS, benchkit::unit::ms, note);
	return ok ? 0 : 1;
}
