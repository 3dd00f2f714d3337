#include "report.h"

#include "log.h"

#include <cerrno>
#include <cstdio>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zur {

namespace {

constexpr char TEMP_SUFFIX[] = ".XXXXXX";

/* Readers of the files (the exporter, the rpcd plugin) need not run as
 * the daemon's user; nothing in them is secret. */
constexpr mode_t REPORT_FILE_MODE = 0644;

/* Writes the temporary file and closes fd; 0 or the errno of the failure. */
int write_temp(report_file &file, int fd)
{
	int err = 0;
	if (fchmod(fd, REPORT_FILE_MODE) != 0) {
		err = errno;
	} else {
		report_out o = {fd, 0, 0, {}};
		file.write(o);
		err = report_flush(o);
	}
	if (close(fd) != 0 && !err)
		err = errno;
	return err;
}

} /* namespace */

bool replace_report_file(report_file &file)
{
	if (!file.path)
		return false;
	char temp[PATH_MAX];
	size_t len = strlen(file.path);
	int err = 0;
	if (len + sizeof(TEMP_SUFFIX) > sizeof(temp)) {
		err = ENAMETOOLONG;
	} else {
		memcpy(temp, file.path, len);
		memcpy(temp + len, TEMP_SUFFIX, sizeof(TEMP_SUFFIX));
		errno = 0;
		int fd = mkostemp(temp, O_CLOEXEC);
		if (fd < 0) {
			err = errno;
		} else {
			err = write_temp(file, fd);
			if (!err && rename(temp, file.path) != 0)
				err = errno;
			if (err)
				unlinkat(AT_FDCWD, temp, 0);
		}
	}
	if (err) {
		if (!file.warned) {
			errno = err;
			log_message(1, "cannot write %s: %m\n", file.path);
		}
		file.warned = true;
		return false;
	}
	if (file.warned)
		log_message(2, "%s written again\n", file.path);
	file.warned = false;
	return true;
}

} /* namespace zur */
