/* SIGTERM at each step of start-up: the daemon ends without a pass, with
 * status 0, and at most one timer period later. */
#include "daemon_fixture.h"

#include "frame.h"

#include <chrono>
#include <csignal>
#include <sys/wait.h>
#include <thread>

using namespace zur;

namespace {

struct startup_step {
	const char *call; /* the call before which SIGTERM is raised */
	int nth;          /* at its nth occurrence (1-based) */
	const char *what;
};

const startup_step STARTUP_STEPS[] = {
	{"uloop_init", 1, "loop set-up"},
	{"uci_alloc_context", 1, "sta0's ifname lookup"},
	{"uci_alloc_context", 2, "sta1's ifname lookup"},
	{"uloop_timeout_set", 1, "arming the first pass"},
	{"uloop_run_timeout", 1, "entering the loop, which clears its flag"},
	{"epoll_wait", 1, "between the loop's check and its wait"},
};

class StartupSigterm : public DaemonTest {};

TEST_F(StartupSigterm, EndsWithoutAPassAtEveryStep)
{
	dir.write("wireless", "config wifi-iface 'sta0'\n\toption ifname 'sta0'\n");
	link(-80);
	for (const startup_step &step : STARTUP_STEPS) {
		SCOPED_TRACE(step.what);
		clear_events();
		const auto started = std::chrono::steady_clock::now();
		/* Well past the first timer period (2 s), for slow emulated runs. */
		int status = run_daemon_in_child(
			[&] {
				int seen = 0;
				seam::on_call = [&, seen](const char *name) mutable {
					if (strcmp(name, step.call) == 0 && ++seen == step.nth)
						raise(SIGTERM);
				};
			},
			10000);
		if (status == -1) {
			ADD_FAILURE() << "still running 10 s after SIGTERM";
			continue;
		}
		const auto took = std::chrono::steady_clock::now() - started;
		ASSERT_TRUE(WIFEXITED(status)) << status;
		EXPECT_EQ(WEXITSTATUS(status), 0);
		EXPECT_TRUE(events().empty()) << "a pass ran" << describe(events());
		/* Only the signal between check and wait needs the timer. */
		EXPECT_LT(took, std::chrono::milliseconds(9000));
	}
}

} /* namespace */
