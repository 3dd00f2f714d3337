#include "frame.h"

#include "config.h"
#include "log.h"
#include "roam.h"
#include "state.h"

#include <csignal>
#include <cstring>

namespace zur {

namespace {

constexpr int FIRST_PASS_MS = 2000;
constexpr int PASS_PERIOD_MS = 3000;

/* stop_requested (state.h) keeps a SIGTERM for good: uloop_cancelled
 * alone is not enough, since the loop clears it when it starts, so a
 * SIGTERM during start-up would be forgotten, and one that comes between
 * the loop's check and its wait only shows at the next timer. */
void handle_sigterm(int)
{
	stop_requested = 1;
	uloop_cancelled = true;
}

void set_signal(int signum, void (*handler)(int))
{
	struct sigaction sa = {};
	sigemptyset(&sa.sa_mask);
	sa.sa_flags = 0;
	sa.sa_handler = handler;
	sigaction(signum, &sa, nullptr);
}

} /* namespace */

void poll_stations(struct uloop_timeout *timer)
{
	if (stopping()) {
		uloop_end();
		return;
	}

	char number[128];
	char small[STATION_COUNT][8];
	memset(number, 0, sizeof(number));
	memset(small, 0, sizeof(small));

	for (int index = 0; index < STATION_COUNT && !stopping(); index++) {
		station_state &st = stations[index];
		if (!st.enabled || !read_station_settings(index, small[index], number))
			continue;
		roam_cycle(st.ifname, st.roam_rssi, index);
		if (roam.bss_age_pending && !stopping()) {
			send_bss_expiration_age(st.ifname, settings.zurroam_age);
			roam.bss_age_pending = 0;
		}
	}

	uloop_timeout_set(timer, PASS_PERIOD_MS);
	if (stopping())
		uloop_end();
}

void stations_init()
{
	for (int index = 0; index < STATION_COUNT; index++)
		if (read_station_enabled(index))
			stations[index].enabled = 1;
	roam_timer.cb = poll_stations;
	uloop_timeout_set(&roam_timer, FIRST_PASS_MS);
}

int daemon_run()
{
	log_init("zurstaroam", true, 3);
	set_signal(SIGTERM, handle_sigterm); /* no SA_RESTART: sleeps end early */
	set_signal(SIGPIPE, SIG_IGN);
	uloop_init();
	stations_init();
	if (!stopping())
		uloop_run();
	uloop_done();
	return 0;
}

} /* namespace zur */
