/*
 * norvis-stats --prometheus --every SECONDS --output FILE: a textfile that
 * a metrics collector reads, rewritten every interval.
 *
 * FILE is only ever replaced whole (output.hpp).  A request or a write
 * that fails leaves the last good file, and is said once until the file
 * is written again.  SIGINT or SIGTERM ends the exporter at once, even
 * while a request waits for the driver, with no temporary file left.
 */
#include <errno.h>
#include <string.h>

#include "common.hpp"
#include "interval.hpp"
#include "norvis_tool.hpp"
#include "output.hpp"
#include "stop.hpp"

namespace norvis_tool {
namespace {

enum export_result { EXPORTED, REQUEST_FAILED, WRITE_FAILED };

/* One request into a new version of `path`; messages only when `report`. */
export_result export_once(const char *path, bool report)
{
	tools::output out;
	if (!tools::output_open(&out, PROG, path))
		return WRITE_FAILED;
	norvis_config cfg;
	memset(&cfg, 0, sizeof(cfg));
	cfg.level = STATS_LEVEL_AP;
	stats_hdr *tree = request_tree(cfg, report);
	if (!tree) {
		tools::output_discard(&out);
		return REQUEST_FAILED;
	}
	write_prometheus(out.stream, tree);
	norvis_destroy(tree);
	return tools::output_commit(&out, PROG, report) ? EXPORTED : WRITE_FAILED;
}

} /* namespace */

int export_every(int64_t step_ns, const char *path)
{
	if (!tools::stop_catch(false)) {
		fprintf(stderr, "%s: cannot catch signals: %s\n", PROG, strerror(errno));
		return tools::STATUS_FAILURE;
	}
	/* Ended by a signal, the exporter has done what it was asked. */
	tools::stop_exit_status(tools::STATUS_OK);
	tools::interval_clock clock;
	tools::interval_start(&clock, step_ns);
	bool failing = false;
	for (;;) {
		timespec began = tools::monotonic_now();
		tools::stop_when_busy(true);
		export_result r = export_once(path, !failing);
		tools::stop_when_busy(false);
		if (r != EXPORTED && !failing) {
			if (r == REQUEST_FAILED)
				fprintf(stderr,
					"%s: the request failed; %s keeps the last metrics "
					"written\n",
					PROG, path);
			else
				fprintf(stderr, "%s: %s keeps the last metrics written\n", PROG,
					path);
			failing = true;
		} else if (r == EXPORTED && failing) {
			fprintf(stderr, "%s: %s written again\n", PROG, path);
			failing = false;
		}
		tools::interval_advance(&clock, began);
		tools::wake w;
		while ((w = tools::interval_wait(&clock, -1)) == tools::WAKE_RESIZE)
			;
		if (w == tools::WAKE_STOP)
			return tools::STATUS_OK;
		if (w == tools::WAKE_ERROR) {
			fprintf(stderr, "%s: poll: %s\n", PROG, strerror(errno));
			return tools::STATUS_FAILURE;
		}
	}
}

} /* namespace norvis_tool */
