#include "command.h"

#include "scope_exit.h"
#include "text.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

// Starts argv; stdout_fd >= 0 (above 2) becomes the child's standard output.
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

	// The daemon ignores SIGPIPE; its commands get the default back.
	sigset_t defaults;
	sigemptyset(&defaults);
	sigaddset(&defaults, SIGPIPE);
	posix_spawnattr_setsigdefault(&attr, &defaults);
	posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);

	// The pipe's own descriptors are close-on-exec.
	if (stdout_fd >= 0)
		posix_spawn_file_actions_adddup2(&actions, stdout_fd, STDOUT_FILENO);
	pid_t pid;
	if (posix_spawnp(&pid, argv[0], &actions, &attr, const_cast<char *const *>(argv),
			 environ) != 0)
		return -1;
	return pid;
}

int wait_for(pid_t pid)
{
	int status = 0;
	while (waitpid(pid, &status, 0) < 0) {
		if (errno != EINTR)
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

} // namespace

int run_command(const char *const argv[])
{
	pid_t pid = spawn(argv, -1);
	if (pid < 0)
		return -1;
	return wait_for(pid);
}

bool command_output_start(command_output *out, const char *const argv[])
{
	int fds[2];
	if (pipe2(fds, O_CLOEXEC) < 0)
		return false;
	// A daemon started with its standard descriptors closed gets the pipe
	// there; moved above them, neither end is mistaken for the child's
	// standard output.
	for (int &fd : fds)
		if (fd <= STDERR_FILENO) {
			int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
			close(fd);
			fd = moved;
		}
	if (fds[0] < 0 || fds[1] < 0) {
		for (int fd : fds)
			if (fd >= 0)
				close(fd);
		return false;
	}
	pid_t pid = spawn(argv, fds[1]);
	close(fds[1]);
	if (pid < 0) {
		close(fds[0]);
		return false;
	}
	out->pid = pid;
	out->fd = fds[0];
	out->len = 0;
	out->pos = 0;
	return true;
}

bool command_output_line(command_output *out, char *line, size_t size)
{
	size_t n = 0;
	while (n + 1 < size) {
		if (out->pos == out->len) {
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
	wait_for(out->pid);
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
		// 'text' with each ' written as '\''
		zur_strlcat(buf, "'", size);
		for (const char *p = argv[i]; *p; p++) {
			char one[2] = {*p, '\0'};
			zur_strlcat(buf, *p == '\'' ? "'\\''" : one, size);
		}
		zur_strlcat(buf, "'", size);
	}
}
