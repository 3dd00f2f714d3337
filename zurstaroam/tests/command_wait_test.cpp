/* The wait for a command: a SIGCHLD that is not its own (another child's,
 * or one still unread in the watch pipe) wakes the wait but does not end
 * it; the command is waited for to its end and its status reported. */
#include "support.h"

#include "command.h"

#include <gtest/gtest.h>
#include <csignal>
#include <filesystem>
#include <sys/wait.h>

#include <string>

using namespace zur;

namespace {

TEST(CommandWait, AnotherChildsSigchldDoesNotEndTheWait)
{
	temp_dir dir;
	/* The first command sets up the watch of SIGCHLD. */
	const char *first[] = {"true", nullptr};
	ASSERT_EQ(run_command(first), 0);

	const std::string done = dir.file("done");
	const std::string script = "sleep 0.3; echo > '" + done + "'; exit 3";
	const char *slow[] = {"sh", "-c", script.c_str(), nullptr};
	/* Ends of other children, announced before the wait begins. */
	raise(SIGCHLD);
	raise(SIGCHLD);
	int status = run_command(slow);
	EXPECT_TRUE(std::filesystem::exists(done)) << "the wait ended before the command";
	ASSERT_TRUE(WIFEXITED(status)) << status;
	EXPECT_EQ(WEXITSTATUS(status), 3);
}

} /* namespace */
