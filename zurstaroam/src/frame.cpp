#include "frame.h"

#include "command.h"
#include "config.h"
#include "log.h"
#include "report.h"
#include "roam.h"
#include "state.h"

#include <csignal>
#include <cstring>
#include <unistd.h>

namespace zur {

namespace {

constexpr int FIRST_PASS_MS = 2000;
constexpr int PASS_PERIOD_MS = 3000;

constexpr char USAGE[] = "usage: zurstaroam [-s STATUS_FILE] [-m METRICS_FILE]\n";

/* The files asked for on the command line (path NULL when not). */
report_file status_file = {nullptr, write_status, false};
report_file metrics_file = {nullptr, write_metrics, false};

void write_reports()
{
	replace_report_file(status_file);
	replace_report_file(metrics_file);
}

/* Adds what the commands of one station's turn in a pass did. */
void add_commands(command_tally &to, const command_tally &before)
{
	const command_tally after = command_totals();
	to.run += after.run - before.run;
	to.failed += after.failed - before.failed;
	to.timed_out += after.timed_out - before.timed_out;
}

/* stop_requested (state.h) keeps a SIGTERM for good: uloop_cancelled
 * alone is not enough, since the loop clears it when it starts, so a
 * SIGTERM during start-up would be forgotten, and one that comes between
 * the loop's check and its wait only shows at the next timer. */
void handle_sigterm(int)
{
	stop_requested = 1;
	uloop_cancelled = true;
	alarm(1);
}

/* A wait that began between a check of stop_requested and its call
 * (the window the flag cannot close) is cut short by this alarm, which
 * keeps coming every second until the daemon has ended. */
void handle_sigalrm(int)
{
	if (stop_requested)
		alarm(1);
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
		if (!st.enabled)
			continue;
		if (!read_station_settings(index, small[index], number)) {
			reports[index].activity = station_activity::DISABLED;
			continue;
		}
		reports[index].settings_known = true;
		const command_tally before = command_totals();
		roam_cycle(st.ifname, st.roam_rssi, index);
		if (roam.bss_age_pending && !stopping()) {
			send_bss_expiration_age(st.ifname, settings.zurroam_age);
			roam.bss_age_pending = 0;
		}
		add_commands(reports[index].commands, before);
	}

	daemon_info.passes++;
	daemon_info.updated = unix_seconds();
	write_reports();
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
	/* Before SIGTERM's handler, which arms it. */
	set_signal(SIGALRM, handle_sigalrm);
	set_signal(SIGTERM, handle_sigterm); /* no SA_RESTART: sleeps end early */
	set_signal(SIGPIPE, SIG_IGN);
	uloop_init();
	stations_init();
	daemon_info.started = unix_seconds();
	write_reports();
	if (!stopping())
		uloop_run();
	uloop_done();
	return 0;
}

void report_to(const char *status_path, const char *metrics_path)
{
	status_file.path = status_path;
	metrics_file.path = metrics_path;
}

namespace {

/* The options as getopt(argc, argv, ":s:m:") takes them ("-s PATH",
 * "-sPATH", flags run together, "--" ends them): paths[0] for -s,
 * paths[1] for -m.  false on anything else, an option without its path,
 * an empty path or an argument after the options. */
bool parse_command_line(int argc, char **argv, const char *(&paths)[2])
{
	int i = 1;
	for (; i < argc; i++) {
		const char *arg = argv[i];
		if (arg[0] != '-' || arg[1] == '\0')
			break;
		if (arg[1] == '-' && arg[2] == '\0') {
			i++;
			break;
		}
		const char c = arg[1];
		if (c != 's' && c != 'm')
			return false;
		const char *path = arg[2] ? arg + 2 : i + 1 < argc ? argv[++i] : nullptr;
		if (!path || !path[0])
			return false;
		paths[c == 'm'] = path;
	}
	return i == argc;
}

} /* namespace */

int daemon_main(int argc, char **argv)
{
	const char *paths[2] = {nullptr, nullptr}; /* -s, -m */
	if (!parse_command_line(argc, argv, paths)) {
		ssize_t n = write(STDERR_FILENO, USAGE, sizeof(USAGE) - 1);
		(void)n;
		return 2;
	}
	report_to(paths[0], paths[1]);
	return daemon_run();
}

} /* namespace zur */
