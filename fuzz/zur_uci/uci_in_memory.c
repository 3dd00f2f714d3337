/*
 * The UCI stand-in compiled into the zur_uci target with its file calls
 * served from memory for one path: every load of that file parses the
 * current input without a file-system round trip.  Other paths go to the
 * system as usual.
 */
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdbool.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include "uci_in_memory.h"

/* A descriptor number no real descriptor takes. */
#define MEMORY_FD 0x3ffffff0

static const char *memory_path;
static const unsigned char *memory_data;
static size_t memory_size, memory_pos;

void uci_in_memory_file(const char *path, const unsigned char *data, size_t size)
{
	memory_path = path;
	memory_data = data;
	memory_size = size;
}

static bool is_memory_path(const char *path)
{
	return memory_path && strcmp(path, memory_path) == 0;
}

static int memory_open(const char *path, int flags)
{
	if (is_memory_path(path)) {
		memory_pos = 0;
		return MEMORY_FD;
	}
	return open(path, flags);
}

static void memory_stat_of(struct stat *st)
{
	memset(st, 0, sizeof(*st));
	st->st_mode = S_IFREG | 0600;
	st->st_size = (off_t)memory_size;
}

static int memory_fstat(int fd, struct stat *st)
{
	if (fd != MEMORY_FD)
		return fstat(fd, st);
	memory_stat_of(st);
	return 0;
}

static int memory_path_stat(const char *path, struct stat *st)
{
	if (!is_memory_path(path))
		return stat(path, st);
	memory_stat_of(st);
	return 0;
}

static ssize_t memory_read(int fd, void *buf, size_t n)
{
	if (fd != MEMORY_FD)
		return read(fd, buf, n);
	if (n > memory_size - memory_pos)
		n = memory_size - memory_pos;
	memcpy(buf, memory_data + memory_pos, n);
	memory_pos += n;
	return (ssize_t)n;
}

static int memory_close(int fd) { return fd == MEMORY_FD ? 0 : close(fd); }

#define open(path, flags) memory_open(path, flags)
#define fstat(fd, st) memory_fstat(fd, st)
#define stat(path, st) memory_path_stat(path, st)
#define read(fd, buf, n) memory_read(fd, buf, n)
#define close(fd) memory_close(fd)

#include "../../platform/openwrt/src/uci.c"
