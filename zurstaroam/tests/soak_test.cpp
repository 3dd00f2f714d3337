/* The real daemon for many passes with time sped up by a preloaded
 * interposer (soak_preload.cpp): random configuration, link state and
 * outcomes of the outside commands from a seeded plan (soak_plan.h).  The
 * command log must show each pass's commands as the plan makes them, and
 * the daemon's descriptors, children and VmRSS after the run must be what
 * they were after the first passes.  WIFI_SOAK_FULL=1 runs 10^5 passes. */
#include "support.h"

#include "command.h"
#include "roam.h"
#include "soak_plan.h"
#include "state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>

extern char **environ;

using namespace zur;

namespace {

constexpr uint64_t SEED = 20261221;

/* A sanitizer's allocator holds freed blocks back and keeps its own books,
 * so the daemon's memory says nothing there (its leak check at the
 * daemon's exit does, through the exit status). */
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool SANITIZED_ALLOCATOR = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool SANITIZED_ALLOCATOR = true;
#else
constexpr bool SANITIZED_ALLOCATOR = false;
#endif
#else
constexpr bool SANITIZED_ALLOCATOR = false;
#endif

/* Under memcheck (which traces the daemon too) the memory is the tool's,
 * and the tool does the leak check. */
bool under_memcheck()
{
	const char *preload = getenv("LD_PRELOAD");
	return preload && strstr(preload, "vgpreload");
}

int soak_passes()
{
	const char *full = getenv("WIFI_SOAK_FULL");
	return full && strcmp(full, "1") == 0 ? 100000 : 400;
}

/* The commands and log lines the daemon makes in the passes of the plan. */
class model {
public:
	std::vector<record> out;

	void pass(int n)
	{
		out.push_back({"pass", std::to_string(n)});
		const soak::pass_plan p = soak::plan_pass(SEED, n);
		for (int i = 0; i < 2; i++)
			station(i, p.sta[i]);
	}

private:
	uint64_t commands = 0;
	roam_state roam = ROAM_STATE_START;
	int first_scan_done[2] = {};
	int freq_list[2][FREQ_SLOTS] = {};

	/* Records a command; false if its fake could not be started. */
	bool command(const record &argv)
	{
		out.push_back(argv);
		const bool learning = argv[0] == "zurbss.sh";
		soak::outcome how = soak::command_outcome(SEED, ++commands, learning);
		if (how == soak::HANGS || how == soak::IGNORES_SIGTERM || how == soak::CHILD_HOLDS)
			out.push_back(
				{"log", argv[0] + " did not end within " +
						std::to_string(command_bound_ms(argv[0].c_str())) +
						" ms, stopped\n"});
		return how != soak::MISSING;
	}

	void reset()
	{
		roam.attempts = 0;
		roam.last_signal = -1;
	}

	void station(int i, const soak::station_plan &s)
	{
		if (s.disabled)
			return;
		const int roam_rssi = s.r_r_set ? s.r_r + 10 : -40;
		const roam_settings set = {s.s_s1, 20, 20, 6, 6, s.s_r_d, s.s_f_r, 180};
		const std::string ifname = s.ifname ? "sta" + std::to_string(i) : "";
		cycle(i, s, ifname, roam_rssi, set);
		if (roam.bss_age_pending) {
			command({"wpa_cli", "-p", "/var/run/wpa_supplicant-" + ifname,
				 "bss_expiration_age", "180"});
			roam.bss_age_pending = 0;
		}
	}

	void cycle(int i, const soak::station_plan &s, const std::string &ifname, int roam_rssi,
		   const roam_settings &set)
	{
		if (ifname.empty() || s.link == soak::LINK_NO_BACKEND ||
		    s.link == soak::LINK_NOT_ASSOCIATED || s.link == soak::LINK_NO_FREQUENCY)
			return;
		if (s.link == soak::LINK_NO_BSSID || s.link == soak::LINK_NO_SSID) {
			reset();
			return;
		}
		const std::string ssid = "Net" + std::to_string(s.ssid);
		const std::string ctrl = "/var/run/wpa_supplicant-" + ifname;
		const record plain = {"wpa_cli", "-p", ctrl, "scan", "ssid=" + ssid};
		int(&list)[FREQ_SLOTS] = freq_list[i];
		if (command({"zurbss.sh", ifname, ssid}))
			for (int f = 0; f < s.nfreqs; f++)
				if (std::find(std::begin(list), std::end(list), s.freqs[f]) ==
				    std::end(list)) {
					int *slot = std::find(std::begin(list), std::end(list), 0);
					if (slot != std::end(list))
						*slot = s.freqs[f];
				}
		std::sort(std::begin(list), std::end(list));
		if (!first_scan_done[i]) {
			command(plain);
			first_scan_done[i] = 1;
		}
		if (s.link == soak::LINK_NO_SIGNAL)
			return;
		const roam_decision d = decide_roam(s.signal, roam_rssi, roam, set);
		for (int led = 0; led < 3; led++)
			command({"zurled", "rssi" + std::to_string(led + 1),
				 d.led_on[led] ? "on" : "off"});
		roam.last_signal = d.last_signal;
		if (!d.roam)
			return;
		char learned[128];
		format_freq_list(list, FREQ_SLOTS, learned, sizeof(learned));
		record targeted = plain;
		targeted.push_back("freq=" + (s.roam_freq ? std::to_string(s.roam_freq)
							  : std::string(learned)));
		command(targeted);
		/* The fakes never roam: the BSSID stays. */
		const fruitless_scan f = count_fruitless_scan(s.signal, roam, set);
		roam.attempts = f.attempts;
		if (f.full_scan) {
			command(plain);
			roam.full_scan_done = 1;
		}
		std::fill(std::begin(list), std::end(list), 0);
	}
};

struct figures {
	long pass = -1, fds = -1, children = -1, rss_kb = -1, anon_kb = -1, file_kb = -1;
};

std::vector<figures> read_figures(const std::string &path)
{
	std::vector<figures> out;
	std::ifstream in(path);
	figures f;
	while (in >> f.pass >> f.fds >> f.children >> f.rss_kb >> f.anon_kb >> f.file_kb)
		out.push_back(f);
	return out;
}

TEST(SoakDaemon, AcceleratedPassesRunThePlansCommandsAndStayFlat)
{
	const int passes = soak_passes();
	/* On a memory file system where there is one: rewriting the files in
	 * place on a disk's file system waits for the disk at every pass. */
	struct stat shm;
	if (stat("/dev/shm", &shm) == 0 && S_ISDIR(shm.st_mode) && !getenv("TMPDIR"))
		setenv("TMPDIR", "/dev/shm", 1);
	temp_dir dir;
	ASSERT_EQ(mkdir(dir.file("link").c_str(), 0700), 0);
	/* Both stations enabled at start-up; the plan changes the rest. */
	dir.write("wireless", "config wifi-iface 'sta0'\n\toption ifname 'sta0'\n"
			      "config wifi-iface 'sta1'\n\toption ifname 'sta1'\n");

	std::vector<std::string> env;
	for (char **e = environ; *e; e++)
		if (strncmp(*e, "ASAN_OPTIONS=", 13) != 0 && strncmp(*e, "LD_PRELOAD=", 11) != 0)
			env.emplace_back(*e);
	const char *asan = getenv("ASAN_OPTIONS");
	/* The interposer is preloaded ahead of the sanitizer's runtime. */
	env.push_back(std::string("ASAN_OPTIONS=") + (asan ? std::string(asan) + ":" : "") +
		      "verify_asan_link_order=0");
	env.push_back("UCI_CONFDIR=" + dir.path());
	env.push_back("IWINFO_STATE_DIR=" + dir.file("link"));
	env.push_back("SOAK_DIR=" + dir.path());
	env.push_back("SOAK_SEED=" + std::to_string(SEED));
	env.push_back("SOAK_PASSES=" + std::to_string(passes));

	std::vector<std::string> cmd;
	std::istringstream emulator(ZURSTAROAM_EMULATOR);
	for (std::string w; emulator >> w;)
		cmd.push_back(w);
	const std::string preload = std::string("LD_PRELOAD=") + SOAK_PRELOAD_PATH;
	if (cmd.empty()) {
		env.push_back(preload);
	} else {
		cmd.push_back("-E"); /* for the emulated program, not the emulator */
		cmd.push_back(preload);
	}
	cmd.push_back(ZURSTAROAM_PATH);

	std::vector<char *> argv, envp;
	for (auto &w : cmd)
		argv.push_back(w.data());
	argv.push_back(nullptr);
	for (auto &e : env)
		envp.push_back(e.data());
	envp.push_back(nullptr);
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
	pid_t pid = -1;
	const auto started = std::chrono::steady_clock::now();
	int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
	posix_spawn_file_actions_destroy(&actions);
	ASSERT_EQ(rc, 0);

	/* Generous: the figure is the run's own business, not the test's. */
	const auto limit = std::chrono::seconds(120 + passes / 100);
	int status = -1;
	while (waitpid(pid, &status, WNOHANG) == 0) {
		if (std::chrono::steady_clock::now() - started > limit) {
			kill(pid, SIGKILL);
			waitpid(pid, &status, 0);
			FAIL() << "the daemon did not finish " << passes << " passes";
		}
		std::this_thread::sleep_for(std::chrono::milliseconds(20));
	}
	const double seconds =
		std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
	ASSERT_TRUE(WIFEXITED(status)) << status;
	EXPECT_EQ(WEXITSTATUS(status), 0);
	RecordProperty("passes_per_second", std::to_string(int(passes / seconds)));
	std::cout << passes << " passes in " << seconds << " s\n";

	const auto fig = read_figures(dir.file("result"));
	ASSERT_EQ(fig.size(), 2u);
	EXPECT_EQ(fig[0].pass, soak::CHECKPOINT_PASS);
	EXPECT_EQ(fig[1].pass, passes);
	EXPECT_GT(fig[0].fds, 0);
	EXPECT_EQ(fig[1].fds, fig[0].fds) << "open descriptors";
	EXPECT_EQ(fig[1].children, 0) << "child processes";
	EXPECT_EQ(fig[0].children, 0) << "child processes";
	/* VmRSS is anonymous memory plus the pages of mapped files (code) that
	 * happen to be resident: the latter come as code runs for the first
	 * time and go when the kernel reclaims them, so the anonymous part is
	 * what must not grow.  The heap settles within a few pages over the
	 * first thousand passes and then stays; a leak of a few bytes a pass
	 * shows in a full run. */
	std::cout << "VmRSS " << fig[0].rss_kb << " -> " << fig[1].rss_kb << " kB, anonymous "
		  << fig[0].anon_kb << " -> " << fig[1].anon_kb << " kB, files " << fig[0].file_kb
		  << " -> " << fig[1].file_kb << " kB\n";
	EXPECT_GT(fig[0].anon_kb, 0);
	if (!SANITIZED_ALLOCATOR && !under_memcheck()) {
		EXPECT_LE(fig[1].anon_kb, fig[0].anon_kb + 32) << "anonymous memory in kB";
	}

	model m;
	for (int n = 1; n <= passes; n++)
		m.pass(n);
	const auto got = read_records(dir.file("log"));
	size_t i = 0;
	while (i < got.size() && i < m.out.size() && got[i] == m.out[i])
		i++;
	if (i < got.size() || i < m.out.size()) {
		size_t from = i > 8 ? i - 8 : 0;
		std::vector<record> seen(got.begin() + long(from),
					 got.begin() + long(std::min(got.size(), i + 4)));
		std::vector<record> want(m.out.begin() + long(from),
					 m.out.begin() + long(std::min(m.out.size(), i + 4)));
		ADD_FAILURE() << "the command log departs from the plan at record " << i << " of "
			      << got.size() << " (expected " << m.out.size()
			      << ")\nseen:" << describe(seen) << "\nexpected:" << describe(want);
	}
}

} /* namespace */
