/* Stand-in for libiwinfo: link state read from a state directory. */
#include <iwinfo.h>

#include <errno.h>
#include <limits.h>
#include <stdbool.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

/* Interface names as the kernel accepts them (IFNAMSIZ - 1). */
#define SIM_IFNAME_MAX 15

static int sim_path(const char *ifname, char *path, size_t size)
{
	const char *dir = getenv("IWINFO_STATE_DIR");
	size_t n = ifname ? strlen(ifname) : 0;
	int w;

	/* The name becomes a file name: no separators, no dot names. */
	if (n == 0 || n > SIM_IFNAME_MAX || strchr(ifname, '/') || strcmp(ifname, ".") == 0 ||
	    strcmp(ifname, "..") == 0)
		return -1;
	if (!dir || !*dir)
		dir = IWINFO_STATE_DIR_DEFAULT;
	w = snprintf(path, size, "%s/%s", dir, ifname);
	return w < 0 || (size_t)w >= size ? -1 : 0;
}

/* Copies the value of key into out (at most size-1 bytes).  -1 if the
 * file, the key or a real value is missing.  A line longer than the line
 * buffer is cut; the rest of it is never taken for a line of its own. */
static int sim_read(const char *ifname, const char *key, char *out, size_t size)
{
	char path[PATH_MAX];
	char line[256];
	size_t klen = strlen(key);
	bool line_start = true;
	int rc = -1;
	FILE *f;

	if (sim_path(ifname, path, sizeof(path)) < 0)
		return -1;
	f = fopen(path, "re");
	if (!f)
		return -1;
	while (fgets(line, sizeof(line), f)) {
		bool first_piece = line_start;
		size_t n;

		line_start = strchr(line, '\n') != NULL;
		if (!first_piece || strncmp(line, key, klen) != 0 || line[klen] != '=')
			continue;
		n = strcspn(line + klen + 1, "\r\n");
		line[klen + 1 + n] = '\0';
		if (strcmp(line + klen + 1, "missing") == 0)
			break;
		if (n >= size)
			n = size - 1;
		memcpy(out, line + klen + 1, n);
		out[n] = '\0';
		rc = 0;
		break;
	}
	fclose(f);
	return rc;
}

static int sim_read_int(const char *ifname, const char *key, int *buf)
{
	char text[32];
	char *end;
	long v;

	if (sim_read(ifname, key, text, sizeof(text)) < 0)
		return -1;
	errno = 0;
	v = strtol(text, &end, 10);
	if (end == text || *end || errno == ERANGE || v < INT_MIN || v > INT_MAX)
		return -1;
	*buf = (int)v;
	return 0;
}

static int sim_probe(const char *ifname)
{
	char path[PATH_MAX];
	struct stat st;

	return sim_path(ifname, path, sizeof(path)) == 0 && stat(path, &st) == 0 &&
	       S_ISREG(st.st_mode);
}

static int sim_frequency(const char *ifname, int *buf)
{
	return sim_read_int(ifname, "frequency", buf);
}

static int sim_signal(const char *ifname, int *buf) { return sim_read_int(ifname, "signal", buf); }

static int sim_ssid(const char *ifname, char *buf)
{
	return sim_read(ifname, "ssid", buf, IWINFO_ESSID_MAX_SIZE + 1);
}

static bool is_hex(char c)
{
	return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

/* Six two-digit hexadecimal bytes separated by colons, nothing else. */
static bool valid_bssid(const char *text)
{
	int i;

	if (strlen(text) != 17)
		return false;
	for (i = 0; i < 17; i++)
		if (i % 3 == 2 ? text[i] != ':' : !is_hex(text[i]))
			return false;
	return true;
}

static int sim_bssid(const char *ifname, char *buf)
{
	char text[64];
	int i;

	if (sim_read(ifname, "bssid", text, sizeof(text)) < 0 || !valid_bssid(text))
		return -1;
	for (i = 0; i < 17; i++)
		buf[i] = text[i] >= 'a' && text[i] <= 'f' ? (char)(text[i] - 'a' + 'A') : text[i];
	buf[17] = '\0';
	return 0;
}

static void sim_close(void) {}

static const struct iwinfo_ops sim_ops = {
	.name = "sim",
	.probe = sim_probe,
	.frequency = sim_frequency,
	.signal = sim_signal,
	.ssid = sim_ssid,
	.bssid = sim_bssid,
	.close = sim_close,
};

const struct iwinfo_ops *iwinfo_backend(const char *ifname)
{
	return sim_ops.probe(ifname) ? &sim_ops : NULL;
}

const struct iwinfo_ops *iwinfo_backend_by_name(const char *name)
{
	return name && strcmp(name, sim_ops.name) == 0 ? &sim_ops : NULL;
}

void iwinfo_finish(void) { sim_ops.close(); }
