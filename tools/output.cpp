/*
 * Sends output to standard output, or to a temporary file that is renamed over the target once it
 * is complete. output_open sets up the stream, the caller writes to it, and output_commit or
 * output_discard ends it; a commit that fails for a file discards it itself. The `made` flag and
 * the name given to stop_remove_file cover the same temporary file, so both are cleared once it is
 * renamed or removed.
 */
#include "output.hpp"

#include <errno.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common.hpp"
#include "stop.hpp"

namespace tools {
namespace {

void report_errno(const char *prog, const char *what, const char *path, int err)
{
	fprintf(stderr, "%s: %s %s: %s\n", prog, what, path, strerror(err));
}

} /* namespace */

bool stream_failed(FILE *f, int *err)
{
	/* The C library drops what a failed write held and later flushes
	 * succeed: the error flag is what remembers it. */
	errno = 0;
	bool flush_failed = fflush(f) != 0;
	if (!flush_failed && !ferror(f))
		return false;
	*err = errno ? errno : EIO;
	return true;
}

bool output_open(output *o, const char *prog, const char *path)
{
	memset(o, 0, sizeof(*o));
	o->path = path;
	if (!path) {
		o->stream = stdout;
		return true;
	}
	// The suffix takes 7 bytes and the NUL one more; a cut template would lose the X's that
	// mkstemp replaces, so n equal to the buffer size already fails.
	int n = snprintf(o->tmp, sizeof(o->tmp), "%s.XXXXXX", path);
	if (n < 0 || static_cast<size_t>(n) >= sizeof(o->tmp)) {
		report_errno(prog, "cannot create a file beside", path, ENAMETOOLONG);
		return false;
	}
	/* Made and named for the signal handler with the stop signals held
	 * back, so that a signal finds either no file or one it removes. */
	sigset_t stops, old;
	sigemptyset(&stops);
	sigaddset(&stops, SIGINT);
	sigaddset(&stops, SIGTERM);
	pthread_sigmask(SIG_BLOCK, &stops, &old);
	int fd = mkstemp(o->tmp);
	// Kept now, since the calls before the report may change errno.
	int e = errno;
	if (fd >= 0)
		stop_remove_file(o->tmp);
	pthread_sigmask(SIG_SETMASK, &old, nullptr);
	if (fd < 0) {
		report_errno(prog, "cannot create a file beside", path, e);
		return false;
	}
	o->made = true;
	// umask can only be read by setting it, hence the immediate second call. mkstemp makes the
	// file private; a mask of 022 turns 0666 into 0644.
	mode_t mask = umask(0);
	umask(mask);
	if (fchmod(fd, 0666 & ~mask) != 0 || !(o->stream = fdopen(fd, "w"))) {
		e = errno;
		// Without a stream, output_discard has nothing to close, so the descriptor is closed here.
		if (!o->stream)
			close(fd);
		output_discard(o);
		report_errno(prog, "cannot write", path, e);
		return false;
	}
	return true;
}

bool output_commit(output *o, const char *prog, bool report)
{
	int err = 0;
	if (!o->path) {
		if (!stream_failed(o->stream, &err))
			return true;
		if (report)
			fprintf(stderr, "%s: cannot write standard output: %s\n", prog,
				strerror(err));
		return false;
	}
	const char *what = "cannot write";
	bool failed = stream_failed(o->stream, &err);
	// The data must reach the disk before the rename, or a crash could leave the new name on
	// incomplete contents.
	if (!failed && fsync(fileno(o->stream)) != 0) {
		err = errno;
		failed = true;
	}
	FILE *f = o->stream;
	// fclose ends the stream even when it fails; clearing the pointer first keeps output_discard
	// from closing it twice.
	o->stream = nullptr;
	if (fclose(f) != 0 && !failed) {
		err = errno;
		failed = true;
	}
	if (!failed && rename(o->tmp, o->path) != 0) {
		err = errno;
		failed = true;
		what = "cannot rename the temporary file to";
	}
	if (failed) {
		output_discard(o);
		if (report)
			report_errno(prog, what, o->path, err);
		return false;
	}
	o->made = false;
	stop_remove_file(nullptr);
	return true;
}

void output_discard(output *o)
{
	// Standard output has no path and stays open.
	if (o->stream && o->path)
		fclose(o->stream);
	o->stream = nullptr;
	if (o->made)
		unlink(o->tmp);
	o->made = false;
	stop_remove_file(nullptr);
}

int finish_stdout(const char *prog, int status)
{
	int err = 0;
	if (!stream_failed(stdout, &err))
		return status;
	fprintf(stderr, "%s: cannot write standard output: %s\n", prog, strerror(err));
	return STATUS_FAILURE;
}

} /* namespace tools */
