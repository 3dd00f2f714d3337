/* CPU time of one pass of poll_stations with two associated stations: the
 * configuration read from a UCI file through the stand-in libuci (every
 * lookup loads the package, as the daemon must), the links through the
 * stand-in libiwinfo, and the outside commands started by a no-op runner
 * that this executable puts in place of posix_spawnp: each "command" is
 * recorded as started and has ended at once, so what is measured is the
 * daemon's own work around its commands.  Sleeps take no time.
 *
 * Besides Google Benchmark's table it prints one line
 *   goal: zurstaroam CPU per pass, two stations = <ms> ms  (goal <= 1 ms) met|NOT MET
 * for the steady pass (strong signals: learning and LEDs). */
#include "frame.h"
#include "state.h"

#include <benchmark/benchmark.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

using namespace zur;

namespace {

/* Process ids of the no-op runner's commands: above any real pid. */
constexpr pid_t NOOP_PID = 0x7f000000;
unsigned long commands;

constexpr double GOAL_MS = 1.0;
const char *const STEADY = "pass/steady";

std::string dir;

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
	/* Both stations with the options a router's file carries. */
	std::string conf = "config wifi-device 'radio0'\n\toption zurarq 'on'\n";
	for (const char *sta : {"sta0", "sta1"})
		conf += std::string("config wifi-iface '") + sta + "'\n\toption ifname '" + sta +
			"'\n\toption device 'radio0'\n\toption r_r '-70'\n\toption s_s1 '2'\n"
			"\toption s_s2 '4'\n\toption s_s3 '6'\n\toption r_s0 '3'\n\toption r_s1 "
			"'3'\n"
			"\toption s_r_d '5'\n\toption s_f_r '-85'\n\toption zurroam_age '120'\n";
	write("wireless", conf);
	setenv("UCI_CONFDIR", dir.c_str(), 1);
	setenv("IWINFO_STATE_DIR", dir.c_str(), 1);
	for (station_state &st : stations)
		st.enabled = 1;
	stations[0].first_scan_done = stations[1].first_scan_done = 1;
}

/* roaming: every pass starts from the process's first roaming state, so
 * that sta0 decides to roam and runs its targeted scan (sta1, 0 dB from
 * the reference sta0 just set, does not) and the one-shot command is sent. */
void one_pass_loop(benchmark::State &state, int signal, bool roaming)
{
	link_state("sta0", signal);
	link_state("sta1", signal);
	uloop_timeout timer{};
	unsigned long before = commands;
	for (auto _ : state) {
		if (roaming)
			roam = ROAM_STATE_START;
		poll_stations(&timer);
	}
	uloop_timeout_cancel(&timer);
	state.counters["commands_per_pass"] =
		double(commands - before) / double(state.iterations() ? state.iterations() : 1);
}

void pass_steady(benchmark::State &state) { one_pass_loop(state, -50, false); }
void pass_roaming(benchmark::State &state) { one_pass_loop(state, -80, true); }

/* Keeps the CPU time per iteration of the steady pass: the median of the
 * repetitions when there are several, else the one run's. */
class goal_reporter : public benchmark::ConsoleReporter {
public:
	double steady_ms = -1;
	void ReportRuns(const std::vector<Run> &runs) override
	{
		for (const Run &r : runs) {
			if (r.run_name.function_name != STEADY || r.iterations <= 0)
				continue;
			const bool median =
				r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
			if (median || (r.run_type == Run::RT_Iteration && !have_median))
				steady_ms =
					r.GetAdjustedCPUTime() *
					benchmark::GetTimeUnitMultiplier(benchmark::kMillisecond) /
					benchmark::GetTimeUnitMultiplier(r.time_unit);
			have_median |= median;
		}
		ConsoleReporter::ReportRuns(runs);
	}

private:
	bool have_median = false;
};

} /* namespace */

extern "C" {

int posix_spawnp(pid_t *pid, const char *, const posix_spawn_file_actions_t *,
		 const posix_spawnattr_t *, char *const[], char *const[])
{
	commands++;
	*pid = NOOP_PID;
	return 0;
}

int waitid(idtype_t type, id_t id, siginfo_t *info, int options)
{
	if (type == P_PID && static_cast<pid_t>(id) == NOOP_PID) {
		memset(info, 0, sizeof(*info));
		info->si_signo = SIGCHLD;
		info->si_code = CLD_EXITED;
		info->si_pid = NOOP_PID;
		return 0;
	}
	errno = ECHILD;
	(void)options;
	return -1;
}

pid_t waitpid(pid_t pid, int *status, int)
{
	if (pid != NOOP_PID) {
		errno = ECHILD;
		return -1;
	}
	if (status)
		*status = 0;
	return pid;
}

unsigned int sleep(unsigned int) { return 0; }

} /* extern "C" */

int main(int argc, char **argv)
{
	set_up();
	benchmark::RegisterBenchmark(STEADY, pass_steady);
	benchmark::RegisterBenchmark("pass/roaming", pass_roaming);
	benchmark::Initialize(&argc, argv);
	goal_reporter reporter;
	benchmark::RunSpecifiedBenchmarks(&reporter);
	benchmark::Shutdown();
	std::error_code ec;
	std::filesystem::remove_all(dir, ec);
	if (reporter.steady_ms < 0)
		printf("goal: zurstaroam CPU per pass, two stations = n/a  (goal <= %.0f ms) NOT "
		       "MET\n",
		       GOAL_MS);
	else
		printf("goal: zurstaroam CPU per pass, two stations = %.3f ms  (goal <= %.0f ms) "
		       "%s\n",
		       reporter.steady_ms, GOAL_MS,
		       reporter.steady_ms <= GOAL_MS ? "met" : "NOT MET");
	return 0;
}
