/* The command runner: argument vectors without a shell, waiting, and the
 * line reading of a command's output. */
#include "support.h"

#include "command.h"

#include <gtest/gtest.h>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

using namespace zur;

namespace {

TEST(RunCommand, PassesArgumentsVerbatimAndWaits)
{
	temp_dir dir;
	setenv("ZUR_FAKE_LOG", dir.file("log").c_str(), 1);
	setenv("PATH", fake_path().c_str(), 1);
	const char *argv[] = {"zurled", "a b", "$(touch x)", "'\"", "", "line\nbreak", nullptr};
	int status = run_command(argv);
	ASSERT_TRUE(WIFEXITED(status));
	EXPECT_EQ(WEXITSTATUS(status), 0);
	/* Recorded before run_command returned: the command was waited for. */
	EXPECT_EQ(read_records(dir.file("log")),
		  (std::vector<record>{{"zurled", "a b", "$(touch x)", "'\"", "", "line\nbreak"}}));
	EXPECT_FALSE(std::filesystem::exists("x"));

	const char *exit3[] = {"sh", "-c", "exit 3", nullptr};
	status = run_command(exit3);
	ASSERT_TRUE(WIFEXITED(status));
	EXPECT_EQ(WEXITSTATUS(status), 3);

	/* A missing program is either not started (the C library reports the
	 * failed exec) or, where the spawn cannot tell (emulated vfork), ends
	 * with status 127. */
	const char *missing[] = {"zurstaroam-no-such-command", nullptr};
	status = run_command(missing);
	EXPECT_TRUE(status == -1 || (WIFEXITED(status) && WEXITSTATUS(status) == 127)) << status;
	unsetenv("ZUR_FAKE_LOG");
}

TEST(RunCommand, ChildrenGetTheDefaultSigpipeBack)
{
	signal(SIGPIPE, SIG_IGN);
	/* The shell reads its own ignored-signal mask: bit 13 (SIGPIPE) clear. */
	const char *check[] = {"sh", "-c",
			       "mask=$(sed -n 's/^SigIgn:\\t*//p' /proc/self/status); "
			       "[ $(( 0x$mask & 0x1000 )) -eq 0 ]",
			       nullptr};
	int status = run_command(check);
	signal(SIGPIPE, SIG_DFL);
	ASSERT_TRUE(WIFEXITED(status));
	EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(CommandOutput, ReadsLinesLikeFgetsWithPieces)
{
	const std::string longline(40, 'a');
	const std::string script = "printf '5180\\n%s\\n\\nlast' " + longline;
	const char *argv[] = {"sh", "-c", script.c_str(), nullptr};
	command_output out;
	ASSERT_TRUE(command_output_start(&out, argv));
	std::vector<std::string> lines;
	char line[32];
	while (command_output_line(&out, line, sizeof(line)))
		lines.push_back(line);
	command_output_finish(&out);
	EXPECT_EQ(lines, (std::vector<std::string>{"5180\n", std::string(31, 'a'),
						   std::string(9, 'a') + "\n", "\n", "last"}));

	const char *missing[] = {"zurstaroam-no-such-command", nullptr};
	if (command_output_start(&out, missing)) { /* see above: emulated vfork */
		EXPECT_FALSE(command_output_line(&out, line, sizeof(line)));
		command_output_finish(&out);
	}
}

TEST(CommandOutput, ReadsTheOutputWhenTheDaemonsStandardDescriptorsAreClosed)
{
	/* With standard output closed the pipe's read end is descriptor 1; with
	 * standard input closed too the write end is. */
	const int saved_in = dup(STDIN_FILENO), saved_out = dup(STDOUT_FILENO);
	ASSERT_GE(saved_in, 0);
	ASSERT_GE(saved_out, 0);
	fflush(stdout);
	std::vector<std::string> got;
	for (bool close_stdin : {false, true}) {
		close(STDOUT_FILENO);
		if (close_stdin)
			close(STDIN_FILENO);
		const char *argv[] = {"sh", "-c", "echo 5180", nullptr};
		command_output out;
		char line[32] = {};
		if (command_output_start(&out, argv)) {
			if (!command_output_line(&out, line, sizeof(line)))
				line[0] = '\0';
			command_output_finish(&out);
		}
		dup2(saved_in, STDIN_FILENO);
		dup2(saved_out, STDOUT_FILENO);
		got.push_back(line);
	}
	close(saved_in);
	close(saved_out);
	EXPECT_EQ(got, (std::vector<std::string>{"5180\n", "5180\n"}));
}

TEST(FormatCommand, QuotesWordsThatAreNotPlainAndCutsToTheBuffer)
{
	const char *argv[] = {"wpa_cli", "-p",        "/var/run/wpa_supplicant-sta0",
			      "scan",    "ssid=it's", "freq=2412,5180",
			      "",        nullptr};
	char buf[128];
	format_command(buf, sizeof(buf), argv);
	EXPECT_STREQ(buf, "wpa_cli -p /var/run/wpa_supplicant-sta0 scan 'ssid=it'\\''s' "
			  "freq=2412,5180 ''");
	char small[12];
	memset(small, '#', sizeof(small));
	format_command(small, sizeof(small), argv);
	EXPECT_STREQ(small, "wpa_cli -p ");
}

} /* namespace */
