/* Loaded into the real daemon binary by the soak test (LD_PRELOAD), never
 * part of the daemon.  It speeds time up and plays the daemon's world:
 * - CLOCK_MONOTONIC reads real time plus an offset; sleep() and the loop's
 *   wait add their time to the offset and return at once, and a poll with
 *   nothing that can still happen does the same, so passes follow each
 *   other as fast as the daemon can run them;
 * - before each pass (at each wait of the loop) it writes the pass's
 *   configuration and link state from the plan in soak_plan.h and a
 *   {"pass", N} record to the command log;
 * - posix_spawnp records the command and plays its fake (the learning
 *   script's lines are written to the pipe first): one that ends at once
 *   is no process at all (waitid and waitpid report it ended), one that
 *   hangs, ignores SIGTERM or leaves a background child holding its output
 *   is a forked child of the daemon;
 * - syslog lines go to the command log as {"log", text};
 * - after CHECKPOINT_PASS passes and after the last one it writes the
 *   daemon's open descriptors, child processes and VmRSS to the result
 *   file; after the last pass it raises SIGTERM.
 * It uses no heap of its own, so that the daemon's figures are the daemon's. */
#include "soak_plan.h"

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/epoll.h>
#include <syslog.h>
#include <sys/wait.h>
#include <unistd.h>

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

template <typename F> F next_symbol(const char *name)
{
	return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

/* --- configuration from the environment ------------------------------- */

struct setup {
	bool ready;
	uint64_t seed;
	int passes;
	char dir[512];
	int log_fd;
};
setup cfg;

void init()
{
	if (cfg.ready)
		return;
	cfg.ready = true;
	const char *seed = getenv("SOAK_SEED");
	const char *passes = getenv("SOAK_PASSES");
	const char *dir = getenv("SOAK_DIR");
	cfg.seed = seed ? strtoull(seed, nullptr, 10) : 1;
	cfg.passes = passes ? atoi(passes) : 1000;
	snprintf(cfg.dir, sizeof(cfg.dir), "%s", dir ? dir : "/tmp");
	char path[600];
	snprintf(path, sizeof(path), "%s/log", cfg.dir);
	cfg.log_fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
}

/* --- the command log ------------------------------------------------------ */

struct writer {
	char buf[4096];
	size_t len = 0;
	void put(const char *s, size_t n)
	{
		if (n > sizeof(buf) - len)
			n = sizeof(buf) - len;
		memcpy(buf + len, s, n);
		len += n;
	}
	void field(const char *s) { put(s, strlen(s) + 1); }
};

void log_record(const char *const *fields, int n)
{
	writer w;
	char count[16];
	snprintf(count, sizeof(count), "%d", n);
	w.field(count);
	for (int i = 0; i < n; i++)
		w.field(fields[i]);
	ssize_t r = write(cfg.log_fd, w.buf, w.len);
	(void)r;
}

/* --- time ------------------------------------------------------------------- */

int64_t offset_ns;

void advance_ms(int64_t ms) { offset_ns += ms * 1000000; }

/* --- files ------------------------------------------------------------------ */

/* Written in place: the daemon reads the files only during a pass, and the
 * passes run on this same thread. */
void write_file(const char *name, const char *text)
{
	char path[600];
	snprintf(path, sizeof(path), "%s/%s", cfg.dir, name);
	int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
	if (fd < 0)
		return;
	ssize_t r = write(fd, text, strlen(text));
	(void)r;
	close(fd);
}

void remove_file(const char *name)
{
	char path[600];
	snprintf(path, sizeof(path), "%s/%s", cfg.dir, name);
	unlink(path);
}

struct text {
	char buf[4096];
	size_t len = 0;
	void add(const char *fmt, ...) __attribute__((format(printf, 2, 3)))
	{
		va_list ap;
		va_start(ap, fmt);
		int n = vsnprintf(buf + len, sizeof(buf) - len, fmt, ap);
		va_end(ap);
		if (n > 0)
			len += static_cast<size_t>(n) < sizeof(buf) - len ? static_cast<size_t>(n)
									  : sizeof(buf) - len - 1;
	}
};

soak::pass_plan current;

void set_up_pass(int pass)
{
	current = soak::plan_pass(cfg.seed, pass);
	text conf;
	for (int i = 0; i < 2; i++) {
		const soak::station_plan &s = current.sta[i];
		conf.add("config wifi-iface 'sta%d'\n", i);
		if (s.ifname)
			conf.add("\toption ifname 'sta%d'\n", i);
		if (s.disabled)
			conf.add("\toption disabled '1'\n");
		if (s.r_r_set)
			conf.add("\toption r_r '%d'\n", s.r_r);
		if (s.roam_freq)
			conf.add("\toption roam_freq '%d'\n", s.roam_freq);
		conf.add("\toption s_s1 '%d'\n\toption s_r_d '%d'\n\toption s_f_r '%d'\n", s.s_s1,
			 s.s_r_d, s.s_f_r);

		char name[16];
		snprintf(name, sizeof(name), "link/sta%d", i);
		if (s.link == soak::LINK_NO_BACKEND) {
			remove_file(name);
			continue;
		}
		text link;
		link.add("bssid=%s\n", s.link == soak::LINK_NO_BSSID         ? "missing"
				       : s.link == soak::LINK_NOT_ASSOCIATED ? "00:00:00:00:00:00"
									     : "02:00:00:00:00:01");
		if (s.link != soak::LINK_NO_FREQUENCY)
			link.add("frequency=2412\n");
		if (s.link != soak::LINK_NO_SSID)
			link.add("ssid=Net%d\n", s.ssid);
		if (s.link != soak::LINK_NO_SIGNAL)
			link.add("signal=%d\n", s.signal);
		write_file(name, link.buf);
	}
	write_file("wireless", conf.buf);
	char number[16];
	snprintf(number, sizeof(number), "%d", pass);
	const char *fields[] = {"pass", number};
	log_record(fields, 2);
}

/* --- measurements ----------------------------------------------------------- */

long count_dir(const char *path)
{
	DIR *d = opendir(path);
	if (!d)
		return -1;
	long n = 0;
	while (readdir(d))
		n++;
	closedir(d);
	return n;
}

long count_children()
{
	char path[64], buf[4096];
	snprintf(path, sizeof(path), "/proc/self/task/%d/children", static_cast<int>(getpid()));
	int fd = open(path, O_RDONLY | O_CLOEXEC);
	if (fd < 0)
		return -1;
	ssize_t n = read(fd, buf, sizeof(buf) - 1);
	close(fd);
	if (n < 0)
		return -1;
	long count = 0;
	for (ssize_t i = 0; i < n; i++)
		if (buf[i] == ' ')
			count++;
	return count;
}

long status_kb(const char *key)
{
	char buf[4096];
	int fd = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
	if (fd < 0)
		return -1;
	ssize_t n = read(fd, buf, sizeof(buf) - 1);
	close(fd);
	if (n <= 0)
		return -1;
	buf[n] = '\0';
	const char *p = strstr(buf, key);
	return p ? strtol(p + strlen(key), nullptr, 10) : -1;
}

void measure(int pass)
{
	text line;
	line.add("%d %ld %ld %ld %ld %ld\n", pass, count_dir("/proc/self/fd"), count_children(),
		 status_kb("VmRSS:"), status_kb("RssAnon:"), status_kb("RssFile:"));
	char path[600];
	snprintf(path, sizeof(path), "%s/result", cfg.dir);
	int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
	if (fd < 0)
		return;
	ssize_t r = write(fd, line.buf, line.len);
	(void)r;
	close(fd);
}

/* --- fake commands ------------------------------------------------------------ */

/* The output descriptor each set of file actions makes the child's stdout. */
struct dup_entry {
	const posix_spawn_file_actions_t *actions;
	int fd;
};
dup_entry dups[8];

int output_fd(const posix_spawn_file_actions_t *actions)
{
	for (const dup_entry &d : dups)
		if (actions && d.actions == actions)
			return d.fd;
	return -1;
}

struct child {
	pid_t pid;
	soak::outcome how;
	bool term, killed;
};
child children[16];
uint64_t commands_started;

/* Process ids of the fakes that are no processes: above any real pid. */
constexpr pid_t FAKE_PID_BASE = 0x7f000000;
pid_t next_fake_pid = FAKE_PID_BASE;

bool fake_pid(pid_t pid) { return pid >= FAKE_PID_BASE; }

/* Whether some child may still end without the daemon's doing: then a
 * poll waits for real, else the wait is only time passing. */
bool child_may_end()
{
	for (const child &c : children) {
		if (!c.pid)
			continue;
		bool ends = c.how == soak::RUNS || c.how == soak::CHILD_HOLDS || c.killed ||
			    (c.how == soak::HANGS && c.term);
		if (!ends)
			continue;
		siginfo_t info = {};
		if (waitid(P_PID, static_cast<id_t>(c.pid), &info, WEXITED | WNOHANG | WNOWAIT) ==
			    0 &&
		    info.si_pid == c.pid)
			continue; /* ended already */
		return true;
	}
	return false;
}

[[noreturn]] void wait_forever()
{
	for (;;)
		pause();
}

[[noreturn]] void play(soak::outcome how, int out)
{
	setpgid(0, 0);
	sigset_t none;
	sigemptyset(&none);
	sigprocmask(SIG_SETMASK, &none, nullptr);
	signal(SIGTERM, how == soak::IGNORES_SIGTERM ? SIG_IGN : SIG_DFL);
	signal(SIGCHLD, SIG_DFL);
	if (out >= 0)
		dup2(out, STDOUT_FILENO);
	for (int fd = 3; fd < 64; fd++) /* the daemon holds a handful */
		close(fd);
	switch (how) {
	case soak::HANGS:
	case soak::IGNORES_SIGTERM:
		wait_forever();
	case soak::CHILD_HOLDS:
		if (fork() == 0)
			wait_forever();
		_exit(0);
	default:
		_exit(0);
	}
}

} /* namespace */

EXPORT int clock_gettime(clockid_t id, struct timespec *ts)
{
	static auto real = next_symbol<int (*)(clockid_t, struct timespec *)>("clock_gettime");
	int rc = real(id, ts);
	if (rc == 0 && id == CLOCK_MONOTONIC) {
		int64_t ns = int64_t(ts->tv_sec) * 1000000000 + ts->tv_nsec + offset_ns;
		ts->tv_sec = static_cast<time_t>(ns / 1000000000);
		ts->tv_nsec = static_cast<long>(ns % 1000000000);
	}
	return rc;
}

EXPORT unsigned int sleep(unsigned int seconds)
{
	advance_ms(int64_t(seconds) * 1000);
	return 0;
}

EXPORT int poll(struct pollfd *fds, nfds_t n, int timeout)
{
	static auto real = next_symbol<int (*)(struct pollfd *, nfds_t, int)>("poll");
	if (timeout <= 0)
		return real(fds, n, timeout);
	int r = real(fds, n, child_may_end() ? timeout : 0);
	if (r == 0)
		advance_ms(timeout);
	return r;
}

EXPORT int epoll_wait(int fd, struct epoll_event *events, int max, int timeout)
{
	static auto real = next_symbol<int (*)(int, struct epoll_event *, int, int)>("epoll_wait");
	static int passes_done;
	init();
	if (passes_done == soak::CHECKPOINT_PASS)
		measure(passes_done);
	if (passes_done == cfg.passes) {
		measure(passes_done);
		raise(SIGTERM);
		return 0;
	}
	set_up_pass(++passes_done);
	if (timeout > 0)
		advance_ms(timeout);
	return real(fd, events, max, 0);
}

EXPORT int posix_spawn_file_actions_init(posix_spawn_file_actions_t *actions)
{
	static auto real =
		next_symbol<int (*)(posix_spawn_file_actions_t *)>("posix_spawn_file_actions_init");
	for (dup_entry &d : dups)
		if (d.actions == actions)
			d.actions = nullptr;
	return real(actions);
}

EXPORT int posix_spawn_file_actions_adddup2(posix_spawn_file_actions_t *actions, int fd, int newfd)
{
	static auto real = next_symbol<int (*)(posix_spawn_file_actions_t *, int, int)>(
		"posix_spawn_file_actions_adddup2");
	if (newfd == STDOUT_FILENO)
		for (dup_entry &d : dups)
			if (!d.actions) {
				d = {actions, fd};
				break;
			}
	return real(actions, fd, newfd);
}

EXPORT int posix_spawnp(pid_t *pid, const char *file, const posix_spawn_file_actions_t *actions,
			const posix_spawnattr_t *, char *const argv[], char *const[])
{
	init();
	int n = 0;
	while (argv[n] && n < 16)
		n++;
	log_record(argv, n);
	const bool learning = strcmp(file, "zurbss.sh") == 0;
	const soak::outcome how = soak::command_outcome(cfg.seed, ++commands_started, learning);
	if (how == soak::MISSING)
		return ENOENT;
	int out = output_fd(actions);
	if (learning && out >= 0 && n >= 2) {
		const soak::station_plan &s = current.sta[strcmp(argv[1], "sta1") == 0 ? 1 : 0];
		text lines;
		for (int i = 0; i < s.nfreqs; i++)
			lines.add("%d\n", s.freqs[i]);
		ssize_t r = write(out, lines.buf, lines.len);
		(void)r;
	}
	if (how == soak::RUNS) {
		/* A fake that ends at once is no process: its output is
		 * written, and waitid and waitpid report it ended. */
		*pid = next_fake_pid++;
		return 0;
	}
	pid_t c = fork();
	if (c < 0)
		return errno;
	if (c == 0)
		play(how, out);
	setpgid(c, c);
	for (child &slot : children)
		if (!slot.pid) {
			slot = {c, how, false, false};
			break;
		}
	*pid = c;
	return 0;
}

EXPORT int kill(pid_t pid, int sig)
{
	static auto real = next_symbol<int (*)(pid_t, int)>("kill");
	for (child &c : children)
		if (c.pid && (c.pid == pid || c.pid == -pid)) {
			c.term |= sig == SIGTERM;
			c.killed |= sig == SIGKILL;
		}
	return real(pid, sig);
}

EXPORT int waitid(idtype_t type, id_t id, siginfo_t *info, int options)
{
	static auto real = next_symbol<int (*)(idtype_t, id_t, siginfo_t *, int)>("waitid");
	if (type == P_PID && fake_pid(static_cast<pid_t>(id))) {
		memset(info, 0, sizeof(*info));
		info->si_signo = SIGCHLD;
		info->si_code = CLD_EXITED;
		info->si_pid = static_cast<pid_t>(id);
		return 0;
	}
	return real(type, id, info, options);
}

EXPORT pid_t waitpid(pid_t pid, int *status, int options)
{
	static auto real = next_symbol<pid_t (*)(pid_t, int *, int)>("waitpid");
	if (fake_pid(pid)) {
		if (status)
			*status = 0;
		return pid;
	}
	pid_t r = real(pid, status, options);
	if (r > 0)
		for (child &c : children)
			if (c.pid == r)
				c.pid = 0;
	return r;
}

EXPORT int access(const char *path, int mode)
{
	static auto real = next_symbol<int (*)(const char *, int)>("access");
	if (strcmp(path, "/tmp/wpa_roaming") == 0) {
		errno = ENOENT;
		return -1; /* no roam in progress, whatever this machine's /tmp holds */
	}
	return real(path, mode);
}

EXPORT void openlog(const char *, int, int) {}

EXPORT void vsyslog(int, const char *format, va_list ap)
{
	init();
	char line[512];
	vsnprintf(line, sizeof(line), format, ap);
	const char *fields[] = {"log", line};
	log_record(fields, 2);
}

/* glibc's fortified syslog calls this; its headers do not declare it. */
EXPORT void __vsyslog_chk(int pri, int, const char *format, va_list ap);
EXPORT void __vsyslog_chk(int pri, int, const char *format, va_list ap)
{
	vsyslog(pri, format, ap);
}
