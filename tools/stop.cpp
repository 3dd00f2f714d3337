/*
 * Turns caught signals into bytes on a non-blocking pipe, or ends the process from inside the
 * handler, depending on the busy flag. The setters for the temporary file and the terminal clear
 * their flag, fill in the data and raise the flag last, so a signal in between finds nothing set
 * rather than half of it. stop_catch() must succeed before stop_fd() and stop_read() have a pipe
 * to work on.
 */
#include "stop.hpp"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <string.h>
#include <unistd.h>

namespace tools {
namespace {

/* What the handler reads: written by the main thread before the handler
 * can need it, each a single word or a buffer complete before its flag. */
int pipe_fds[2] = {-1, -1};
volatile sig_atomic_t busy = 1;
volatile sig_atomic_t exit_status = -1;
char remove_path[PATH_MAX];
volatile sig_atomic_t remove_set = 0;
termios terminal_saved;
volatile sig_atomic_t terminal_set = 0;
volatile sig_atomic_t termios_set = 0;
const char *volatile terminal_text = nullptr;

void end_now(int sig)
{
	if (remove_set)
		unlink(remove_path);
	if (terminal_set) {
		const char *t = terminal_text;
		if (t) {
			ssize_t w = write(STDOUT_FILENO, t, strlen(t));
			(void)w;
		}
		if (termios_set)
			tcsetattr(STDIN_FILENO, TCSANOW, &terminal_saved);
	}
	if (exit_status >= 0)
		_exit(exit_status);
	// The signal is blocked while its own handler runs, so raise() alone would leave it pending.
	// With the default action restored and the signal unblocked, it ends the process here. The
	// _exit() is a fallback, 130 for SIGINT (128 + 2).
	signal(sig, SIG_DFL);
	sigset_t set;
	sigemptyset(&set);
	sigaddset(&set, sig);
	pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
	raise(sig);
	_exit(128 + sig);
}

void on_signal(int sig)
{
	int saved = errno;
	// A window change never ends the process; it goes to the pipe even in a busy step.
	if (sig != SIGWINCH && busy)
		end_now(sig);
	unsigned char b = static_cast<unsigned char>(sig);
	ssize_t w = write(pipe_fds[1], &b, 1);
	(void)w;
	errno = saved;
}

} /* namespace */

bool stop_catch(bool winch)
{
	if (pipe2(pipe_fds, O_CLOEXEC | O_NONBLOCK) != 0)
		return false;
	struct sigaction sa;
	memset(&sa, 0, sizeof(sa));
	sa.sa_handler = on_signal;
	sa.sa_flags = SA_RESTART;
	// Blocks other signals during the handler, so a SIGTERM cannot interrupt the cleanup a SIGINT
	// began.
	sigfillset(&sa.sa_mask);
	if (sigaction(SIGINT, &sa, nullptr) != 0 || sigaction(SIGTERM, &sa, nullptr) != 0)
		return false;
	if (winch && sigaction(SIGWINCH, &sa, nullptr) != 0)
		return false;
	return true;
}

int stop_fd() { return pipe_fds[0]; }

bool stop_read(bool *winch)
{
	bool stop = false;
	unsigned char b[32];
	ssize_t n;
	while ((n = read(pipe_fds[0], b, sizeof(b))) > 0)
		for (ssize_t i = 0; i < n; ++i) {
			if (b[i] == SIGWINCH)
				*winch = true;
			else
				stop = true;
		}
	return stop;
}

void stop_when_busy(bool b) { busy = b ? 1 : 0; }

void stop_exit_status(int status) { exit_status = status; }

void stop_remove_file(const char *path)
{
	remove_set = 0;
	if (!path)
		return;
	size_t n = strnlen(path, sizeof(remove_path));
	// No NUL within PATH_MAX bytes: the path is not stored and no file is set for removal.
	if (n == sizeof(remove_path))
		return;
	memcpy(remove_path, path, n + 1);
	remove_set = 1;
}

void stop_restore_terminal(const termios *saved, const char *text)
{
	terminal_set = 0;
	termios_set = 0;
	if (saved) {
		terminal_saved = *saved;
		termios_set = 1;
	}
	terminal_text = text;
	terminal_set = saved || text;
}

} /* namespace tools */
