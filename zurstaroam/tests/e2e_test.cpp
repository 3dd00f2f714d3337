/* The built daemon end to end: a UCI file with short waits, the iwinfo
 * stand-in's state, fake wpa_cli/zurbss.sh/zurled on PATH recording what
 * the daemon ran, and SIGTERM. */
#include "support.h"

#include <gtest/gtest.h>
#include <json-c/json.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <spawn.h>
#include <sstream>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

namespace {

const std::string HOSTILE_SSID = "a'b\"c;$(reboot)";
const std::string CTRL = "/var/run/wpa_supplicant-sta0";

/* Reads the status file over and over on a thread of its own until
 * stop(): each read must be a whole JSON document. */
struct status_reader {
	std::string path;
	std::atomic<bool> done{false};
	int reads = 0, partial = 0;
	bool roam_seen = false;
	std::string first_partial;
	std::thread thread;

	explicit status_reader(std::string p) : path(std::move(p))
	{
		thread = std::thread([this] { run(); });
	}
	~status_reader() { stop(); }
	status_reader(const status_reader &) = delete;
	status_reader &operator=(const status_reader &) = delete;

	void stop()
	{
		done = true;
		if (thread.joinable())
			thread.join();
	}

	void run()
	{
		while (!done) {
			std::ifstream in(path, std::ios::binary);
			if (in) {
				std::string text((std::istreambuf_iterator<char>(in)),
						 std::istreambuf_iterator<char>());
				check(text);
			}
			std::this_thread::sleep_for(std::chrono::microseconds(200));
		}
	}

	void check(const std::string &text)
	{
		reads++;
		json_tokener *tok = json_tokener_new();
		json_object *root =
			json_tokener_parse_ex(tok, text.c_str(), static_cast<int>(text.size()));
		const bool whole = json_tokener_get_error(tok) == json_tokener_success &&
				   !text.empty() && text.back() == '\n';
		json_tokener_free(tok);
		if (!whole) {
			if (partial++ == 0)
				first_partial = text;
		} else {
			json_object *stations = nullptr, *roam = nullptr, *to = nullptr;
			if (json_object_object_get_ex(root, "stations", &stations) &&
			    json_object_array_length(stations) == 1 &&
			    json_object_object_get_ex(json_object_array_get_idx(stations, 0),
						      "last_roam", &roam) &&
			    json_object_object_get_ex(roam, "to", &to) &&
			    std::string(json_object_get_string(to)) == "02:00:00:00:00:02")
				roam_seen = true;
		}
		json_object_put(root);
	}
};

/* promtool's exit status (and what it said before it) on a metrics file;
 * "no promtool" when it is missing. */
std::string promtool_verdict(const std::string &file)
{
	if (system("command -v promtool >/dev/null 2>&1") != 0)
		return "no promtool";
	const std::string out = file + ".check";
	const std::string cmd = "promtool check metrics < '" + file + "' > '" + out +
				"' 2>&1; echo $? >> '" + out + "'";
	if (system(cmd.c_str()) < 0)
		return "system failed";
	std::ifstream in(out);
	return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class EndToEnd : public ::testing::Test {
protected:
	temp_dir dir;
	pid_t pid = -1;

	void SetUp() override
	{
		dir.write("wireless", "config wifi-iface 'sta0'\n"
				      "\toption ifname 'sta0'\n"
				      "\toption r_r '-60'\n"
				      "\toption s_s1 '1'\n"
				      "\toption r_s1 '1'\n");
		dir.write("zurbss.out", "5180\n2412\n");
		setenv("UCI_CONFDIR", dir.path().c_str(), 1);
		setenv("IWINFO_STATE_DIR", dir.path().c_str(), 1);
		setenv("ZUR_FAKE_LOG", dir.file("log").c_str(), 1);
		setenv("FAKE_ZURBSS_OUTPUT", dir.file("zurbss.out").c_str(), 1);
		setenv("PATH", fake_path().c_str(), 1);
		unsetenv("FAKE_WPA_ROAM");
		unsetenv("FAKE_WPA_ROAM_SIGNAL");
	}

	void TearDown() override
	{
		if (pid > 0) {
			kill(pid, SIGKILL);
			waitpid(pid, nullptr, 0);
		}
	}

	/* sta0 associated on HomeNet with a weak signal. */
	void weak_link()
	{
		write_link_state(dir, "sta0",
				 {{"bssid", "02:00:00:00:00:01"},
				  {"ssid", "HomeNet"},
				  {"frequency", "5180"},
				  {"signal", "-80"}});
	}

	/* stdout_fd, stderr_fd >= 0 become the daemon's standard output and
	 * error; args follow the daemon's path. */
	void start(int stdout_fd = -1, const std::vector<std::string> &args = {},
		   int stderr_fd = -1)
	{
		std::vector<std::string> cmd;
		std::istringstream emulator(ZURSTAROAM_EMULATOR);
		for (std::string w; emulator >> w;)
			cmd.push_back(w);
		cmd.push_back(ZURSTAROAM_PATH);
		cmd.insert(cmd.end(), args.begin(), args.end());
		std::vector<char *> argv;
		for (auto &w : cmd)
			argv.push_back(w.data());
		argv.push_back(nullptr);
		posix_spawn_file_actions_t actions;
		posix_spawn_file_actions_init(&actions);
		if (stdout_fd >= 0)
			posix_spawn_file_actions_adddup2(&actions, stdout_fd, STDOUT_FILENO);
		if (stderr_fd >= 0)
			posix_spawn_file_actions_adddup2(&actions, stderr_fd, STDERR_FILENO);
		pid_t child = -1;
		int rc = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
		posix_spawn_file_actions_destroy(&actions);
		ASSERT_EQ(rc, 0);
		ASSERT_GT(child, 0);
		pid = child;
	}

	/* Waits until the records satisfy done; a failure after a minute (far
	 * beyond the few passes a test waits for, even on a loaded machine). */
	std::vector<record> wait_until(const std::function<bool(const std::vector<record> &)> &done)
	{
		const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
		for (;;) {
			auto r = read_records_so_far(dir.file("log"));
			if (pid <= 0)
				return r;
			if (done(r))
				return r;
			if (std::chrono::steady_clock::now() > limit) {
				ADD_FAILURE()
					<< "the records never got there within 60 s" << describe(r);
				return r;
			}
			int status;
			if (waitpid(pid, &status, WNOHANG) == pid) {
				pid = -1;
				ADD_FAILURE()
					<< "daemon ended early, status " << status << describe(r);
				return r;
			}
			std::this_thread::sleep_for(std::chrono::milliseconds(20));
		}
	}

	/* Never signals anything but the daemon this test started. */
	int terminate()
	{
		if (pid <= 0) {
			ADD_FAILURE() << "no daemon to stop";
			return -1;
		}
		kill(pid, SIGTERM);
		int status = -1;
		waitpid(pid, &status, 0);
		pid = -1;
		return status;
	}

	/* SIGTERM, then the daemon's status; a failure (and SIGKILL) if it is
	 * still running after limit. */
	int terminate_within(std::chrono::seconds limit)
	{
		if (pid <= 0) {
			ADD_FAILURE() << "no daemon to stop";
			return -1;
		}
		kill(pid, SIGTERM);
		const auto end = std::chrono::steady_clock::now() + limit;
		int status = -1;
		while (waitpid(pid, &status, WNOHANG) == 0) {
			if (std::chrono::steady_clock::now() > end) {
				ADD_FAILURE()
					<< "still running " << limit.count() << " s after SIGTERM";
				kill(pid, SIGKILL);
				waitpid(pid, &status, 0);
				break;
			}
			std::this_thread::sleep_for(std::chrono::milliseconds(20));
		}
		pid = -1;
		return status;
	}
};

/* Gone, or at least no longer running (a zombie left to its new parent). */
bool process_gone(pid_t p)
{
	for (int i = 0; i < 100; i++) {
		if (kill(p, 0) < 0 && errno == ESRCH)
			return true;
		std::ifstream stat("/proc/" + std::to_string(p) + "/stat");
		std::string pid_text, comm, state;
		if (stat >> pid_text >> comm >> state && state == "Z")
			return true;
		std::this_thread::sleep_for(std::chrono::milliseconds(20));
	}
	return false;
}

size_t count(const std::vector<record> &r, const std::string &name) { return only(r, name).size(); }

TEST_F(EndToEnd, WeakSignalEpisodeRoamsBacksOffAndEndsOnSigtermBetweenPasses)
{
	write_link_state(dir, "sta0",
			 {{"bssid", "02:00:00:00:00:01"},
			  {"ssid", HOSTILE_SSID},
			  {"frequency", "5180"},
			  {"signal", "-80"}});
	setenv("FAKE_WPA_ROAM", "02:00:00:00:00:02", 1);
	setenv("FAKE_WPA_ROAM_SIGNAL", "-45", 1);
	std::filesystem::create_directories(dir.file("run"));
	std::filesystem::create_directories(dir.file("prometheus"));
	const std::string status_path = dir.file("run/status.json");
	const std::string metrics_path = dir.file("prometheus/zurstaroam.prom");
	status_reader reader(status_path);
	ASSERT_NO_FATAL_FAILURE(start(-1, {"-s", status_path, "-m", metrics_path}));
	/* Two passes: the roam, then the strong new link without a scan. */
	auto seen =
		wait_until([](const std::vector<record> &r) { return count(r, "zurled") == 6; });
	std::this_thread::sleep_for(
		std::chrono::milliseconds(100)); /* into the wait between passes */
	int status = terminate();
	reader.stop();
	ASSERT_TRUE(WIFEXITED(status)) << status;
	EXPECT_EQ(WEXITSTATUS(status), 0);

	/* Every read during the episode found a whole document, and one of
	 * them the roam. */
	EXPECT_GE(reader.reads, 1000) << "the reader was too slow to tell";
	EXPECT_EQ(reader.partial, 0) << reader.first_partial;
	EXPECT_TRUE(reader.roam_seen);
	EXPECT_EQ(promtool_verdict(metrics_path), "0\n");

	const std::string ssid_arg = "ssid=" + HOSTILE_SSID;
	const std::vector<record> expected = {
		{"zurbss.sh", "sta0", HOSTILE_SSID},
		{"wpa_cli", "-p", CTRL, "scan", ssid_arg},
		words("zurled rssi1 on"),
		words("zurled rssi2 off"),
		words("zurled rssi3 off"),
		{"wpa_cli", "-p", CTRL, "scan", ssid_arg, "freq=2412,5180"},
		{"wpa_cli", "-p", CTRL, "bss_expiration_age", "180"},
		{"zurbss.sh", "sta0", HOSTILE_SSID},
		words("zurled rssi1 on"),
		words("zurled rssi2 on"),
		words("zurled rssi3 on"),
	};
	EXPECT_EQ(read_records(dir.file("log")), expected)
		<< describe(read_records(dir.file("log")));
}

TEST_F(EndToEnd, SigtermDuringAWaitEndsTheDaemonWithoutAnotherCommand)
{
	dir.write("wireless", "config wifi-iface 'sta0'\n"
			      "\toption ifname 'sta0'\n"
			      "\toption r_r '-60'\n"
			      "\toption s_s1 '60'\n");
	weak_link();
	ASSERT_NO_FATAL_FAILURE(start());
	/* The targeted scan is followed by a wait of 60 s: signal it then. */
	wait_until([](const std::vector<record> &r) { return count(r, "wpa_cli") == 2; });
	int status = terminate_within(std::chrono::seconds(10));
	ASSERT_TRUE(WIFEXITED(status)) << status;
	EXPECT_EQ(WEXITSTATUS(status), 0);
	const std::vector<record> expected = {
		words("zurbss.sh sta0 HomeNet"),
		words("wpa_cli -p " + CTRL + " scan ssid=HomeNet"),
		words("zurled rssi1 on"),
		words("zurled rssi2 off"),
		words("zurled rssi3 off"),
		words("wpa_cli -p " + CTRL + " scan ssid=HomeNet freq=2412,5180"),
	};
	EXPECT_EQ(read_records(dir.file("log")), expected)
		<< describe(read_records(dir.file("log")));
}

TEST_F(EndToEnd, SigtermDuringACommandStopsItsProcessGroup)
{
	/* A learning script that ignores SIGTERM and leaves a child behind;
	 * its bound (15 s) is far beyond the time the test allows. */
	std::filesystem::create_directories(dir.file("bin/tests/fake"));
	const std::string script = dir.file("bin/tests/fake/zurbss.sh");
	std::ofstream(script) << "#!/bin/sh\n. \"" << ZUR_FAKE_DIR << "/record.sh\"\n"
			      << "fake_record zurbss.sh \"$@\"\n"
			      << "trap '' TERM\n"
			      << "sleep 1000 &\n"
			      << "echo $$ $! >\"" << dir.file("pids.new") << "\"\n"
			      << "mv \"" << dir.file("pids.new") << "\" \"" << dir.file("pids")
			      << "\"\n"
			      << "wait\n";
	chmod(script.c_str(), 0755);
	setenv("PATH", (dir.file("bin/tests/fake") + ":" + fake_path()).c_str(), 1);
	weak_link();
	ASSERT_NO_FATAL_FAILURE(start());
	wait_until([&](const std::vector<record> &) {
		return std::filesystem::exists(dir.file("pids"));
	});
	pid_t script_pid = 0, child_pid = 0;
	std::ifstream(dir.file("pids")) >> script_pid >> child_pid;
	ASSERT_GT(script_pid, 0);
	ASSERT_GT(child_pid, 0);

	int status = terminate_within(std::chrono::seconds(10));
	const bool stopped = process_gone(script_pid) && process_gone(child_pid);
	if (!stopped)
		kill(-script_pid, SIGKILL); /* the group this test's daemon left running */
	ASSERT_TRUE(WIFEXITED(status)) << status;
	EXPECT_EQ(WEXITSTATUS(status), 0);
	EXPECT_TRUE(process_gone(script_pid)) << "the script";
	EXPECT_TRUE(process_gone(child_pid)) << "the script's child";
	EXPECT_EQ(read_records(dir.file("log")),
		  std::vector<record>{words("zurbss.sh sta0 HomeNet")})
		<< describe(read_records(dir.file("log")));
}

TEST_F(EndToEnd, WritingToAVanishedReaderDoesNotEndTheDaemon)
{
	/* No link state: each pass writes "error" to standard output, a pipe
	 * whose reader is gone. */
	int fds[2];
	ASSERT_EQ(pipe(fds), 0);
	close(fds[0]);
	ASSERT_NO_FATAL_FAILURE(start(fds[1]));
	close(fds[1]);
	/* The one-shot step follows the first cycle, after the write. */
	wait_until([](const std::vector<record> &r) { return count(r, "wpa_cli") == 1; });
	int status = terminate();
	ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
	EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(EndToEnd, BadCommandLineGivesTheUsageAndStartsNothing)
{
	const std::vector<std::vector<std::string>> cases = {
		{"-s"}, {"-m"}, {"-x"}, {"-s", ""}, {"-m", "/tmp/a", "extra"}, {"--status", "x"},
	};
	for (const auto &args : cases) {
		SCOPED_TRACE(::testing::PrintToString(args));
		const std::string err_path = dir.file("stderr");
		int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
		ASSERT_GE(err, 0);
		ASSERT_NO_FATAL_FAILURE(start(-1, args, err));
		close(err);
		int status = -1;
		for (int i = 0; i < 500 && waitpid(pid, &status, WNOHANG) == 0; i++)
			std::this_thread::sleep_for(std::chrono::milliseconds(20));
		if (waitpid(pid, &status, WNOHANG) == 0) {
			ADD_FAILURE() << "the daemon started";
			terminate();
			continue;
		}
		pid = -1;
		ASSERT_TRUE(WIFEXITED(status)) << status;
		EXPECT_EQ(WEXITSTATUS(status), 2);
		std::ifstream in(err_path);
		std::string text((std::istreambuf_iterator<char>(in)),
				 std::istreambuf_iterator<char>());
		EXPECT_EQ(text, "usage: zurstaroam [-s STATUS_FILE] [-m METRICS_FILE]\n");
		EXPECT_FALSE(std::filesystem::exists(dir.file("log"))) << "a command ran";
	}
}

TEST_F(EndToEnd, StatusDirectoryThatVanishesIsWrittenAgainWhenBack)
{
	write_link_state(dir, "sta0",
			 {{"bssid", "02:00:00:00:00:01"},
			  {"ssid", "HomeNet"},
			  {"frequency", "5180"},
			  {"signal", "-40"}});
	const std::string run = dir.file("run");
	std::filesystem::create_directories(run);
	ASSERT_NO_FATAL_FAILURE(start(-1, {"-s", run + "/status.json"}));
	wait_until([&](const std::vector<record> &r) {
		return count(r, "zurled") >= 3 && std::filesystem::exists(run + "/status.json");
	});
	std::filesystem::remove_all(run);
	/* Two more passes write into nothing. */
	wait_until([](const std::vector<record> &r) { return count(r, "zurled") >= 9; });
	EXPECT_FALSE(std::filesystem::exists(run));
	std::filesystem::create_directories(run);
	wait_until([&](const std::vector<record> &) {
		return std::filesystem::exists(run + "/status.json");
	});
	int status = terminate();
	ASSERT_TRUE(WIFEXITED(status)) << status;
	EXPECT_EQ(WEXITSTATUS(status), 0);
	EXPECT_TRUE(std::filesystem::exists(run + "/status.json"));
}

} /* namespace */
