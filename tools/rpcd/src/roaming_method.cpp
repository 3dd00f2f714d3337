/* roaming: the roaming daemon's status file, as the daemon wrote it. */
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "plugin.hpp"

namespace wifi_stats {

namespace {

/* The whole file at `path`, NUL-terminated, in `buf` of `size` bytes;
 * its length, or a negative errno code (-EFBIG when it does not fit). */
long read_file(const char *path, char *buf, size_t size)
{
	int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY);
	if (fd < 0)
		return -errno;
	struct stat st;
	if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
		close(fd);
		return -EINVAL;
	}
	size_t len = 0;
	for (;;) {
		if (len == size - 1) {
			close(fd);
			return -EFBIG;
		}
		ssize_t n = read(fd, buf + len, size - 1 - len);
		if (n < 0 && errno == EINTR)
			continue;
		if (n < 0) {
			int e = errno;
			close(fd);
			return -e;
		}
		if (n == 0)
			break;
		len += static_cast<size_t>(n);
	}
	close(fd);
	buf[len] = '\0';
	return static_cast<long>(len);
}

} /* namespace */

bool method_roaming(json_object *, answer *a)
{
	const char *path = getenv(STATUS_FILE_ENV);
	if (!path || !*path)
		path = STATUS_FILE;
	char *buf = static_cast<char *>(calloc(STATUS_MAX + 1, 1));
	if (!buf)
		return fail(a, "out of memory");
	long len = read_file(path, buf, STATUS_MAX + 1);
	if (len < 0) {
		free(buf);
		if (len == -ENOENT)
			return fail(
				a,
				"no roaming status (%s is missing: is the roaming daemon running?)",
				path);
		if (len == -EFBIG)
			return fail(a, "roaming status %s is larger than %zu bytes", path,
				    STATUS_MAX);
		return fail(a, "cannot read the roaming status %s (%s)", path,
			    strerror(static_cast<int>(-len)));
	}
	json_tokener *tok = json_tokener_new();
	/* The NUL after the text ends a number or literal at its end. */
	json_object *doc =
		tok ? json_tokener_parse_ex(tok, buf, static_cast<int>(len + 1)) : nullptr;
	bool whole = tok && json_tokener_get_error(tok) == json_tokener_success;
	size_t used = tok ? json_tokener_get_parse_end(tok) : 0;
	if (used > static_cast<size_t>(len))
		used = static_cast<size_t>(len);
	if (tok)
		json_tokener_free(tok);
	while (whole && used < static_cast<size_t>(len) &&
	       (buf[used] == ' ' || buf[used] == '\t' || buf[used] == '\r' || buf[used] == '\n'))
		++used;
	free(buf);
	if (!whole || used != static_cast<size_t>(len) ||
	    !json_object_is_type(doc, json_type_object)) {
		json_object_put(doc);
		return fail(a, "roaming status %s is not one JSON object", path);
	}
	/* Printed as json-c prints it: the daemon's strings are UTF-8. */
	a->doc = doc;
	a->as_parsed = true;
	return true;
}

} /* namespace wifi_stats */
