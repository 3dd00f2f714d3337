/*
 * zurstaroam: the output of the frequency-learning script (the whole input)
 * read by the daemon's learning step, then sorted and written as the scan's
 * frequency list, as a roaming pass does.
 *
 * The roaming cycle's source is compiled into this target so that its
 * internal steps are reachable.  The script is started through the
 * daemon's own command runner, but this target stands in for posix_spawnp:
 * it writes the input into the pipe the runner made for the script's
 * standard output and reports a script that has ended, so no process is
 * started per input.
 */
#include "../../zurstaroam/src/roam.cpp"

#include <csignal>
#include <dlfcn.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

namespace {

/* The "script"'s process id: above any real pid. */
constexpr pid_t SCRIPT_PID = 0x7f000000;

const uint8_t *input;
size_t input_size;
int script_stdout = -1; /* the pipe end the runner makes the script's stdout */

template <typename F> F next_symbol(const char *name)
{
	return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

/* Writes the input into the pipe; all of it fits once the pipe is as large. */
void print_input(int fd)
{
	int room =
		fcntl(fd, F_SETPIPE_SZ, static_cast<int>(input_size > 65536 ? input_size : 65536));
	size_t n = room > 0 && static_cast<size_t>(room) < input_size ? static_cast<size_t>(room)
								      : input_size;
	size_t done = 0;
	while (done < n) {
		ssize_t w = write(fd, input + done, n - done);
		if (w <= 0)
			break;
		done += static_cast<size_t>(w);
	}
}

} /* namespace */

extern "C" {

int posix_spawn_file_actions_adddup2(posix_spawn_file_actions_t *actions, int fd, int newfd)
{
	static auto real = next_symbol<int (*)(posix_spawn_file_actions_t *, int, int)>(
		"posix_spawn_file_actions_adddup2");
	if (newfd == STDOUT_FILENO)
		script_stdout = fd;
	return real(actions, fd, newfd);
}

int posix_spawnp(pid_t *pid, const char *, const posix_spawn_file_actions_t *,
		 const posix_spawnattr_t *, char *const[], char *const[])
{
	if (script_stdout >= 0)
		print_input(script_stdout);
	script_stdout = -1;
	*pid = SCRIPT_PID;
	return 0;
}

int waitid(idtype_t type, id_t id, siginfo_t *info, int options)
{
	static auto real = next_symbol<int (*)(idtype_t, id_t, siginfo_t *, int)>("waitid");
	if (type != P_PID || static_cast<pid_t>(id) != SCRIPT_PID)
		return real(type, id, info, options);
	memset(info, 0, sizeof(*info));
	info->si_signo = SIGCHLD;
	info->si_code = CLD_EXITED;
	info->si_pid = SCRIPT_PID;
	return 0;
}

pid_t waitpid(pid_t pid, int *status, int options)
{
	static auto real = next_symbol<pid_t (*)(pid_t, int *, int)>("waitpid");
	if (pid != SCRIPT_PID)
		return real(pid, status, options);
	if (status)
		*status = 0;
	return pid;
}

} /* extern "C" */

using namespace zur;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	input = data;
	input_size = size;
	station_state st{};
	learn_frequencies(st, "sta0", "net");
	/* Learning keeps each frequency once. */
	for (int i = 0; i < FREQ_SLOTS; i++)
		for (int j = i + 1; j < FREQ_SLOTS; j++)
			if (st.freq_list[i] && st.freq_list[i] == st.freq_list[j])
				abort();
	sort_frequencies(st.freq_list);
	for (int i = 0; i + 1 < FREQ_SLOTS; i++)
		if (st.freq_list[i] > st.freq_list[i + 1])
			abort();
	char learned[128];
	format_freq_list(st.freq_list, FREQ_SLOTS, learned, sizeof(learned));
	if (strnlen(learned, sizeof(learned)) >= sizeof(learned))
		abort();
	scan_command scan;
	build_scan(scan, "sta0", "net", learned);
	return 0;
}
