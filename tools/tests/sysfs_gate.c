/*
 * A gate in front of the simulated router's /sys/class/net, preloaded
 * ahead of it by the end-to-end tests: with TOOLS_SYSFS_GATE=<file>, each
 * opendir of /sys/class/net reads the file first.  "stall": the call waits
 * for as long as the file says so (a driver that does not answer); "fail":
 * the call fails with EIO (discovery finds nothing); anything else, or no
 * file: the call goes on to the simulated router.  Each stall and each
 * failure appends a line ("stall", "fail") to <file>.log, so that a test
 * knows the program is inside its request.
 */
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stddef.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#define GATE_ENV "TOOLS_SYSFS_GATE"
#define SYS_NET "/sys/class/net"

enum gate_state { GATE_OPEN, GATE_STALL, GATE_FAIL };

static enum gate_state gate_read(const char *path)
{
	char buf[16];
	int fd = open(path, O_RDONLY | O_CLOEXEC);
	if (fd < 0)
		return GATE_OPEN;
	ssize_t n = read(fd, buf, sizeof(buf) - 1);
	close(fd);
	if (n <= 0)
		return GATE_OPEN;
	buf[n] = '\0';
	if (strncmp(buf, "stall", 5) == 0)
		return GATE_STALL;
	if (strncmp(buf, "fail", 4) == 0)
		return GATE_FAIL;
	return GATE_OPEN;
}

static void gate_log(const char *gate, const char *line)
{
	char path[4096];
	size_t n = strlen(gate);
	if (n + sizeof(".log") > sizeof(path))
		return;
	memcpy(path, gate, n);
	memcpy(path + n, ".log", sizeof(".log"));
	int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
	if (fd < 0)
		return;
	ssize_t w = write(fd, line, strlen(line));
	(void)w;
	close(fd);
}

__attribute__((visibility("default"))) DIR *opendir(const char *name)
{
	DIR *(*next)(const char *) = (DIR * (*)(const char *)) dlsym(RTLD_NEXT, "opendir");
	const char *gate = getenv(GATE_ENV);
	if (gate && strncmp(name, SYS_NET, strlen(SYS_NET)) == 0) {
		enum gate_state s = gate_read(gate);
		if (s == GATE_STALL)
			gate_log(gate, "stall\n");
		for (; s == GATE_STALL; s = gate_read(gate)) {
			struct timespec ts = {0, 20 * 1000 * 1000};
			nanosleep(&ts, NULL);
		}
		if (s == GATE_FAIL) {
			gate_log(gate, "fail\n");
			errno = EIO;
			return NULL;
		}
	}
	return next(name);
}
