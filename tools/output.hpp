/*
 * Where a tool's output goes: standard output, or a file that a reader only
 * ever sees complete.  A write that failed is never taken for success: the
 * stream's error flag is looked at before a file is committed and before a
 * tool exits.
 */
#ifndef TOOLS_OUTPUT_HPP
#define TOOLS_OUTPUT_HPP

#include <limits.h>
#include <stdio.h>

namespace tools {

struct output {
	FILE *stream;       /* where to write */
	const char *path;   /* the file; nullptr: standard output */
	char tmp[PATH_MAX]; /* the temporary file beside it */
	bool made;          /* tmp exists and is ours to remove */
};

/*
 * Standard output when `path` is nullptr, else a temporary file beside
 * `path` (`path`.XXXXXX, mode 0666 less the umask), which the signal
 * handler removes should the tool be ended (stop.hpp).  False after
 * "<prog>: <what> <path>: <reason>" on standard error.
 */
[[nodiscard]] bool output_open(output *o, const char *prog, const char *path);

/*
 * Flushes; for a file, writes it to the disk and renames it to `path`.
 * False, with the file left as it was and no temporary file, when any write
 * to the stream failed, after "<prog>: cannot write <path>: <reason>"
 * (standard output: "cannot write standard output") when `report`.
 */
[[nodiscard]] bool output_commit(output *o, const char *prog, bool report = true);

/* Closes and removes the temporary file, if any (a failed run). */
void output_discard(output *o);

/*
 * `status`, or STATUS_FAILURE after "<prog>: cannot write standard output:
 * <reason>" when a write to standard output failed or its last flush does.
 * Every tool returns from main through it.
 */
[[nodiscard]] int finish_stdout(const char *prog, int status);

/*
 * True when `f` holds a failed write or its flush fails now; *err is the
 * reason (errno of the failure, EIO when the C library kept none).
 */
[[nodiscard]] bool stream_failed(FILE *f, int *err);

} /* namespace tools */

#endif /* TOOLS_OUTPUT_HPP */
