/* Outside commands that do not end: each is stopped at its bound with its
 * whole process group, reaped, and reported once, and the cycle goes on as
 * if the command had failed.  The test's clock runs 20 times as fast, so
 * the bounds pass in a fraction of their real time. */
#include "daemon_fixture.h"

#include "command.h"
#include "roam.h"

#include <chrono>
#include <csignal>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <thread>

using namespace zur;

namespace {

constexpr int CLOCK_SPEED = 20;

int64_t monotonic_ms()
{
	struct timespec ts;
	clock_gettime(CLOCK_MONOTONIC, &ts);
	return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

int open_descriptors()
{
	int n = 0;
	DIR *d = opendir("/proc/self/fd");
	if (!d)
		return -1;
	while (readdir(d))
		n++;
	closedir(d);
	return n;
}

/* No child of this process is left, not even an unreaped one. */
bool no_children()
{
	errno = 0;
	return waitpid(-1, nullptr, WNOHANG) < 0 && errno == ECHILD;
}

bool process_gone(pid_t pid)
{
	for (int i = 0; i < 100; i++) {
		if (kill(pid, 0) < 0 && errno == ESRCH)
			return true;
		std::this_thread::sleep_for(std::chrono::milliseconds(20));
	}
	return false;
}

/* How a fake that does not end behaves. */
const char *const HANG_FOREVER = "sleep 1000\n";
const char *const IGNORE_SIGTERM = "trap '' TERM\nsleep 1000\n";
/* Prints two frequencies and leaves a background child holding the pipe. */
const char *const CHILD_HOLDS_PIPE =
	"echo 5180\nsleep 1000 &\necho $! >\"$FAKE_BACKGROUND_PID\"\necho 2412\nexit 0\n";

struct hang_case {
	const char *program;
	const char *body;
	int runs; /* times the cycle runs it */
	bool ignores_sigterm;
};

const hang_case HANG_CASES[] = {
	{"zurled", HANG_FOREVER, 3, false},        {"zurled", IGNORE_SIGTERM, 3, true},
	{"wpa_cli", HANG_FOREVER, 1, false},       {"wpa_cli", IGNORE_SIGTERM, 1, true},
	{"zurbss.sh", HANG_FOREVER, 1, false},     {"zurbss.sh", IGNORE_SIGTERM, 1, true},
	{"zurbss.sh", CHILD_HOLDS_PIPE, 1, false},
};

class BoundedCommands : public DaemonTest {
protected:
	temp_dir bin;

	void SetUp() override
	{
		DaemonTest::SetUp();
		stations[0].first_scan_done = 1;
		setenv("FAKE_BACKGROUND_PID", dir.file("background.pid").c_str(), 1);
		/* A command first, so that what the runner keeps for good exists. */
		const char *argv[] = {"true", nullptr};
		run_command(argv);
	}
	void TearDown() override { seam::set_clock_speed(1); }

	/* Puts a fake program in front of the recording ones: it records its
	 * arguments like them, then runs body.
	 * Like the recording fakes they live in a tests/fake directory (a
	 * memcheck run leaves programs there untraced). */
	std::string fake_file(const char *program) const
	{
		return bin.file(std::string("tests/fake/") + program);
	}

	void hanging(const char *program, const char *body)
	{
		std::filesystem::create_directories(bin.file("tests/fake"));
		for (const hang_case &c : HANG_CASES)
			std::remove(fake_file(c.program).c_str());
		std::ofstream(fake_file(program), std::ios::trunc)
			<< "#!/bin/sh\n. \"" << ZUR_FAKE_DIR << "/record.sh\"\nfake_record "
			<< program << " \"$@\"\n"
			<< body;
		chmod(fake_file(program).c_str(), 0755);
		setenv("PATH", (bin.file("tests/fake") + ":" + fake_path()).c_str(), 1);
	}

	std::vector<std::string> warnings() const
	{
		std::vector<std::string> out;
		for (const auto &l : seam::syslog_lines)
			if (l.first == LOG_WARNING)
				out.push_back(l.second);
		return out;
	}
};

TEST_F(BoundedCommands, AStuckCommandIsStoppedAtItsBoundAndTheCycleGoesOn)
{
	for (const hang_case &c : HANG_CASES) {
		SCOPED_TRACE(std::string(c.program) +
			     (c.ignores_sigterm ? ", ignores SIGTERM" : "") +
			     (c.body == CHILD_HOLDS_PIPE ? ", child holds the pipe" : ""));
		clear_events();
		seam::syslog_lines.clear();
		memset(stations[0].freq_list, 0, sizeof(stations[0].freq_list));
		roam = ROAM_STATE_START;
		hanging(c.program, c.body);
		learning_output("5745\n");
		link(-80);
		const int fds = open_descriptors();

		seam::set_clock_speed(CLOCK_SPEED);
		const int64_t start = monotonic_ms();
		roam_cycle("sta0", -60, 0);
		const int64_t took = monotonic_ms() - start;
		seam::set_clock_speed(1);

		const int bound = command_bound_ms(c.program);
		const int64_t at_least = int64_t(c.runs) * bound;
		const int64_t grace = c.ignores_sigterm ? COMMAND_KILL_GRACE_MS : 0;
		/* Each run ends at its bound (plus the grace if it needs one), not
		 * when the fake would (1000 s); starting programs at this pace,
		 * emulated or on a loaded machine, may take a good part of it again. */
		EXPECT_GE(took, at_least);
		EXPECT_LT(took, 2 * (at_least + c.runs * grace) + 5000);

		const std::string warning = std::string(c.program) + " did not end within " +
					    std::to_string(bound) + " ms, stopped\n";
		EXPECT_EQ(warnings(), std::vector<std::string>(size_t(c.runs), warning));
		EXPECT_TRUE(no_children());
		EXPECT_EQ(open_descriptors(), fds);

		/* The cycle went on as after a failed command: every step ran. */
		auto all = events();
		EXPECT_EQ(only(all, "zurbss.sh").size(), 1u) << describe(all);
		EXPECT_EQ(only(all, "zurled").size(), 3u) << describe(all);
		ASSERT_EQ(only(all, "wpa_cli").size(), 1u) << describe(all);
		EXPECT_EQ(roam.attempts, 1);
		if (c.body == CHILD_HOLDS_PIPE) {
			/* What it printed before the bound was learned. */
			EXPECT_EQ(only(all, "wpa_cli")[0].back(), "freq=2412,5180");
			std::ifstream in(dir.file("background.pid"));
			pid_t background = 0;
			in >> background;
			ASSERT_GT(background, 0);
			EXPECT_TRUE(process_gone(background)) << "the group's background child";
		}
	}
}

} /* namespace */
