#include "command.h"

#include "log.h"
#include "scope_exit.h"
#include "state.h"
#include "text.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace zur {

namespace {

struct command_bound {
	const char *program;
	int bound_ms;
};

/* A learning script may wait for a scan; switching an LED is quick. */
constexpr command_bound COMMAND_BOUNDS[] = {
	{"zurled", LED_COMMAND_BOUND_MS},
	{"wpa_cli", SUPPLICANT_COMMAND_BOUND_MS},
	{"zurbss.sh", LEARNING_SCRIPT_BOUND_MS},
};

command_tally &tally_of(const char *program)
{
	static_assert(PROGRAM_OTHER == sizeof(COMMAND_BOUNDS) / sizeof(COMMAND_BOUNDS[0]),
		      "the counted programs are the bounded ones, in order");
	for (int i = 0; i < PROGRAM_OTHER; i++)
		if (strcmp(program, COMMAND_BOUNDS[i].program) == 0)
			return command_tallies[i];
	return command_tallies[PROGRAM_OTHER];
}

/* Counts the end of a command: its wait status, or -1 if it was not
 * started or was stopped. */
void count_end(const char *program, int status)
{
	if (status != 0)
		tally_of(program).failed++;
}

/* Longest single wait in poll: a wait for a child or its output looks at
 * the clock (and at the child) again at least this often, should a SIGCHLD
 * not reach the watch pipe. */
constexpr int WAIT_SLICE_MS = 50;

/* Milliseconds to wait in one poll to reach deadline; 0 once it passed. */
int wait_slice(int64_t deadline, int64_t now)
{
	int64_t left = deadline - now;
	if (left <= 0)
		return 0;
	return left < WAIT_SLICE_MS ? static_cast<int>(left) : WAIT_SLICE_MS;
}

int64_t now_ms()
{
	struct timespec ts;
	clock_gettime(CLOCK_MONOTONIC, &ts);
	return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

/* Moves fd above the standard descriptors (a daemon started with them
 * closed gets its new descriptors there).  Returns the descriptor to use,
 * or -1 after closing fd. */
int above_stdio(int fd)
{
	if (fd < 0 || fd > STDERR_FILENO)
		return fd;
	int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
	close(fd);
	return moved;
}

/* SIGCHLD writes a byte here, so that a wait for a child can sleep in poll
 * and still wake when it ends.  Set up on the first command; kept for the
 * life of the process. */
int child_watch[2] = {-1, -1};

void on_sigchld(int)
{
	int saved = errno;
	ssize_t r = write(child_watch[1], "c", 1);
	(void)r;
	errno = saved;
}

void watch_children()
{
	if (child_watch[0] >= 0)
		return;
	int fds[2];
	if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) < 0)
		return;
	fds[0] = above_stdio(fds[0]);
	fds[1] = above_stdio(fds[1]);
	if (fds[0] < 0 || fds[1] < 0) {
		for (int fd : fds)
			if (fd >= 0)
				close(fd);
		return;
	}
	child_watch[0] = fds[0];
	child_watch[1] = fds[1];
	struct sigaction sa = {};
	sigemptyset(&sa.sa_mask);
	sa.sa_flags = SA_NOCLDSTOP | SA_RESTART;
	sa.sa_handler = on_sigchld;
	sigaction(SIGCHLD, &sa, nullptr);
}

/* Empties the watch pipe: one read takes every byte it holds (far fewer
 * than the buffer), and a byte written after it means a later SIGCHLD. */
void drain_watch()
{
	char drain[512];
	while (read(child_watch[0], drain, sizeof(drain)) == static_cast<ssize_t>(sizeof(drain)))
		;
}

/* Whether pid has ended.  With status, an ended pid is reaped and *status
 * is its wait status; without, it stays unreaped, so that its process
 * group's id cannot be reused.  A pid that is no child of ours (any more)
 * counts as ended, with status -1. */
bool has_ended(pid_t pid, int *status)
{
	for (;;) {
		if (status) {
			pid_t r = waitpid(pid, status, WNOHANG);
			if (r == pid)
				return true;
			if (r == 0)
				return false;
		} else {
			siginfo_t info = {};
			if (waitid(P_PID, static_cast<id_t>(pid), &info,
				   WEXITED | WNOHANG | WNOWAIT) == 0)
				return info.si_pid == pid;
		}
		if (errno != EINTR) {
			if (status)
				*status = -1;
			return true;
		}
	}
}

/* How a wait for a child ended. */
enum class wait_result { ENDED, DEADLINE, STOP };

/*
 * Waits until pid has ended or deadline (ms) has passed; with status, an
 * ended pid is reaped into *status (see has_ended).  With heed_stop a
 * SIGTERM to the daemon ends the wait too: its handler, set without
 * SA_RESTART, cuts the poll short.
 *
 * Every SIGCHLD leaves a byte in the watch pipe, so the poll wakes for an
 * end that came before it began as well as for one during it; pid is
 * looked at only once the poll has woken (or the wait ends otherwise),
 * and the pipe is emptied before that look, so that no byte outlives the
 * end it announced.  Without the pipe, pid is looked at before each slice.
 */
wait_result wait_end(pid_t pid, int64_t deadline, bool heed_stop, int *status)
{
	const bool watched = child_watch[0] >= 0;
	for (bool woke = !watched;; woke = true) {
		const bool stop = heed_stop && stopping();
		const int wait = stop ? 0 : wait_slice(deadline, now_ms());
		if ((woke || wait == 0) && has_ended(pid, status))
			return wait_result::ENDED;
		if (stop)
			return wait_result::STOP;
		if (wait == 0)
			return wait_result::DEADLINE;
		struct pollfd p = {child_watch[0], POLLIN, 0};
		(void)poll(&p, watched ? 1 : 0, wait);
		if (watched)
			drain_watch();
	}
}

/* Starts argv; stdout_fd >= 0 (above 2) becomes the child's standard output. */
pid_t spawn(const char *const argv[], int stdout_fd)
{
	posix_spawn_file_actions_t actions;
	posix_spawnattr_t attr;
	if (posix_spawn_file_actions_init(&actions) != 0)
		return -1;
	scope_exit free_actions([&] { posix_spawn_file_actions_destroy(&actions); });
	if (posix_spawnattr_init(&attr) != 0)
		return -1;
	scope_exit free_attr([&] { posix_spawnattr_destroy(&attr); });

	/* The daemon ignores SIGPIPE; its commands get the default back. */
	sigset_t defaults;
	sigemptyset(&defaults);
	sigaddset(&defaults, SIGPIPE);
	posix_spawnattr_setsigdefault(&attr, &defaults);

	/* Its own process group, so that it can be stopped with whatever it
	 * started. */
	posix_spawnattr_setpgroup(&attr, 0);
	posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

	/* The pipe's own descriptors are close-on-exec. */
	if (stdout_fd >= 0)
		posix_spawn_file_actions_adddup2(&actions, stdout_fd, STDOUT_FILENO);
	watch_children();
	pid_t pid;
	if (posix_spawnp(&pid, argv[0], &actions, &attr, const_cast<char *const *>(argv),
			 environ) != 0)
		return -1;
	return pid;
}

/* Reaps pid.  Returns its wait status, or -1. */
int reap(pid_t pid)
{
	int status = 0;
	while (waitpid(pid, &status, 0) < 0) {
		if (errno != EINTR)
			return -1;
	}
	return status;
}

/* The command overran its bound, or the daemon is stopping: SIGTERM to
 * its group, SIGKILL to what is left of the group after the grace, then
 * reaped.  Only an overrun is worth a warning. */
void stop_command(pid_t pid, const char *program, wait_result why)
{
	if (why == wait_result::DEADLINE) {
		log_message(1, "%s did not end within %d ms, stopped\n", program,
			    command_bound_ms(program));
		tally_of(program).timed_out++;
	}
	kill(-pid, SIGTERM);
	(void)wait_end(pid, now_ms() + COMMAND_KILL_GRACE_MS, false, nullptr);
	kill(-pid, SIGKILL);
	reap(pid);
}

/* Waits for pid until deadline; stops it when the deadline passes or the
 * daemon is stopping.  Returns its wait status, or -1 if it was stopped. */
int finish_command(pid_t pid, const char *program, int64_t deadline)
{
	int status = -1;
	const wait_result r = wait_end(pid, deadline, true, &status);
	if (r != wait_result::ENDED) {
		stop_command(pid, program, r);
		return -1;
	}
	return status;
}

bool plain_word(const char *w)
{
	if (!*w)
		return false;
	for (; *w; w++) {
		char c = *w;
		if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
		      strchr("_@%+=:,./-", c)))
			return false;
	}
	return true;
}

} /* namespace */

const char PROGRAM_NAMES[PROGRAM_COUNT][10] = {"zurled", "wpa_cli", "zurbss.sh", "other"};
command_tally command_tallies[PROGRAM_COUNT];

command_tally command_totals()
{
	command_tally sum = {};
	for (const command_tally &t : command_tallies) {
		sum.run += t.run;
		sum.failed += t.failed;
		sum.timed_out += t.timed_out;
	}
	return sum;
}

int command_bound_ms(const char *argv0)
{
	for (const command_bound &b : COMMAND_BOUNDS)
		if (strcmp(argv0, b.program) == 0)
			return b.bound_ms;
	return OTHER_COMMAND_BOUND_MS;
}

int run_command(const char *const argv[])
{
	if (stopping())
		return -1;
	int64_t deadline = now_ms() + command_bound_ms(argv[0]);
	pid_t pid = spawn(argv, -1);
	int status = -1;
	if (pid >= 0) {
		tally_of(argv[0]).run++;
		status = finish_command(pid, argv[0], deadline);
	}
	count_end(argv[0], status);
	return status;
}

bool command_output_start(command_output *out, const char *const argv[])
{
	if (stopping())
		return false;
	int fds[2];
	if (pipe2(fds, O_CLOEXEC) < 0)
		return false;
	/* A daemon started with its standard descriptors closed gets the pipe
	 * there; moved above them, neither end is mistaken for the child's
	 * standard output. */
	for (int &fd : fds)
		fd = above_stdio(fd);
	if (fds[0] < 0 || fds[1] < 0) {
		for (int fd : fds)
			if (fd >= 0)
				close(fd);
		return false;
	}
	int64_t deadline = now_ms() + command_bound_ms(argv[0]);
	pid_t pid = spawn(argv, fds[1]);
	close(fds[1]);
	if (pid < 0) {
		close(fds[0]);
		count_end(argv[0], -1);
		return false;
	}
	tally_of(argv[0]).run++;
	out->pid = pid;
	out->fd = fds[0];
	out->deadline_ms = deadline;
	out->overran = false;
	out->stopped = false;
	out->program = argv[0];
	out->len = 0;
	out->pos = 0;
	return true;
}

bool command_output_line(command_output *out, char *line, size_t size)
{
	size_t n = 0;
	while (n + 1 < size && !out->overran && !out->stopped) {
		if (out->pos == out->len) {
			if (stopping()) {
				out->stopped = true;
				break;
			}
			/* A descendant that keeps the pipe open cannot hold the
			 * read past the bound. */
			int wait = wait_slice(out->deadline_ms, now_ms());
			if (wait == 0) {
				out->overran = true;
				break;
			}
			struct pollfd p = {out->fd, POLLIN, 0};
			int ready = poll(&p, 1, wait);
			if (ready == 0 || (ready < 0 && errno == EINTR))
				continue;
			ssize_t r = read(out->fd, out->buf, sizeof(out->buf));
			if (r < 0 && errno == EINTR)
				continue;
			if (r <= 0)
				break;
			out->len = static_cast<size_t>(r);
			out->pos = 0;
		}
		char c = out->buf[out->pos++];
		line[n++] = c;
		if (c == '\n')
			break;
	}
	if (size > 0)
		line[n < size ? n : size - 1] = '\0';
	return n > 0;
}

void command_output_finish(command_output *out)
{
	close(out->fd);
	out->fd = -1;
	int status = -1;
	if (out->overran || out->stopped)
		stop_command(out->pid, out->program,
			     out->overran ? wait_result::DEADLINE : wait_result::STOP);
	else
		status = finish_command(out->pid, out->program, out->deadline_ms);
	count_end(out->program, status);
}

void format_command(char *buf, size_t size, const char *const argv[])
{
	if (size == 0)
		return;
	buf[0] = '\0';
	for (size_t i = 0; argv[i]; i++) {
		if (i > 0)
			zur_strlcat(buf, " ", size);
		if (plain_word(argv[i])) {
			zur_strlcat(buf, argv[i], size);
			continue;
		}
		/* 'text' with each ' written as '\'' */
		zur_strlcat(buf, "'", size);
		for (const char *p = argv[i]; *p; p++) {
			char one[2] = {*p, '\0'};
			zur_strlcat(buf, *p == '\'' ? "'\\''" : one, size);
		}
		zur_strlcat(buf, "'", size);
	}
}

} /* namespace zur */
