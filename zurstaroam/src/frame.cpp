#include "frame.h"

#include "config.h"
#include "log.h"

#include <csignal>

extern "C" {
#include <libubox/uloop.h>
}

namespace {

void handle_sigterm(int) { uloop_cancelled = true; }

void set_signal(int signum, void (*handler)(int))
{
	struct sigaction sa = {};
	sigemptyset(&sa.sa_mask);
	sa.sa_flags = 0;
	sa.sa_handler = handler;
	sigaction(signum, &sa, nullptr);
}

} // namespace

int daemon_run()
{
	log_init("zurstaroam", true, 3);
	set_signal(SIGTERM, handle_sigterm); // no SA_RESTART: sleeps end early
	set_signal(SIGPIPE, SIG_IGN);
	uloop_init();
	stations_init();
	uloop_run();
	uloop_done();
	return 0;
}
