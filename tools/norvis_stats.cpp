/*
 * norvis-stats: access-point statistics from the command line.
 *
 * A host of libnorvis through a collector of its own: submits one request,
 * runs the library's service once norvis_get has returned, prints the tree
 * with the library's own report, as one JSON document or as Prometheus
 * metrics, and frees it.  --watch repeats a recursive AP request and shows
 * rates (norvis_watch.cpp); --every keeps a metrics file fresh
 * (norvis_export.cpp).
 */
#include <errno.h>
#include <getopt.h>
#include <string.h>

#include "common.hpp"
#include "interval.hpp"
#include "norvis.h"
#include "norvis_json.h"
#include "norvis_tool.hpp"
#include "output.hpp"
#include "stop.hpp"

namespace norvis_tool {
namespace {

void print_help()
{
	printf("Usage: %s [OPTION]...\n"
	       "       %s --watch SECONDS [--json] [--count N]\n"
	       "       %s --prometheus [--output FILE [--every SECONDS]]\n"
	       "Read access-point statistics from the Wi-Fi driver through libnorvis.\n"
	       "\n"
	       "  -l, --level LEVEL   ap (default), radio, vap or sta\n"
	       "  -i, --ifname NAME   the radio (level radio) or VAP (level vap)\n"
	       "  -m, --mac MAC       the station (level sta), aa:bb:cc:dd:ee:ff\n"
	       "  -r, --recursive     also print everything below the object\n"
	       "      --mesh          add the mesh block to station reports\n"
	       "  -j, --json          print one JSON document instead of the report\n"
	       "                      (with --watch: one JSON object per sample and line)\n"
	       "  -w, --watch SECONDS every SECONDS, rates of every radio, VAP and station;\n"
	       "                      on a terminal q, SIGINT or SIGTERM stops\n"
	       "  -n, --count N       with --watch: stop after N samples\n"
	       "  -p, --prometheus    print the whole access point as Prometheus metrics\n"
	       "  -o, --output FILE   write to FILE (through a temporary file, renamed)\n"
	       "  -e, --every SECONDS with --prometheus --output: rewrite FILE every\n"
	       "                      SECONDS (at least 1) until SIGINT or SIGTERM\n"
	       "  -h, --help          print this help and exit\n"
	       "\n"
	       "Exit status: 0 on success, 1 when the library reports a failure,\n"
	       "2 for bad arguments.\n",
	       PROG, PROG, PROG);
}

/* What the command line asks for. */
struct options {
	norvis_config cfg;
	bool level_given, recursive, json, mesh, prometheus, count_given;
	const char *ifname, *mac, *output;
	watch_options watching; /* interval_ns 0: no live view */
	int64_t every_ns;       /* 0: one request */
};

constexpr int64_t WATCH_MIN_NS = tools::NSEC_PER_SEC / 10;
constexpr int64_t EVERY_MIN_NS = tools::NSEC_PER_SEC;
/* Not a tool's exit status: the command line was read, go on. */
constexpr int PARSED = -1;

enum { OPT_MESH = 256 };
const option LONGOPTS[] = {
	{"level", required_argument, nullptr, 'l'},
	{"ifname", required_argument, nullptr, 'i'},
	{"mac", required_argument, nullptr, 'm'},
	{"recursive", no_argument, nullptr, 'r'},
	{"mesh", no_argument, nullptr, OPT_MESH},
	{"json", no_argument, nullptr, 'j'},
	{"watch", required_argument, nullptr, 'w'},
	{"count", required_argument, nullptr, 'n'},
	{"prometheus", no_argument, nullptr, 'p'},
	{"output", required_argument, nullptr, 'o'},
	{"every", required_argument, nullptr, 'e'},
	{"help", no_argument, nullptr, 'h'},
	{nullptr, 0, nullptr, 0},
};

/* One option into `o`: PARSED, or the exit status. */
int take_option(int c, char **argv, options *o)
{
	static const char *const levels[] = {"ap", "radio", "vap", "sta"};
	int k;
	switch (c) {
	case 'l':
		if ((k = tools::pick(optarg, levels, 4)) < 0)
			return tools::usage_error(PROG, "unknown level '%s' (ap, radio, vap, sta)",
						  optarg);
		o->cfg.level = static_cast<uint32_t>(STATS_LEVEL_AP + k);
		o->level_given = true;
		return PARSED;
	case 'i':
		o->ifname = optarg;
		return PARSED;
	case 'm':
		o->mac = optarg;
		return PARSED;
	case 'r':
		o->recursive = true;
		return PARSED;
	case OPT_MESH:
		o->mesh = true;
		return PARSED;
	case 'j':
		o->json = true;
		return PARSED;
	case 'w':
		if (!tools::parse_interval(optarg, WATCH_MIN_NS, &o->watching.interval_ns))
			return tools::usage_error(
				PROG,
				"--watch needs a number of seconds from 0.1 to 86400, not '%s'",
				optarg);
		return PARSED;
	case 'n':
		if (!tools::parse_uint(optarg, ~0ull, &o->watching.count) || o->watching.count == 0)
			return tools::usage_error(
				PROG, "--count needs a positive whole number, not '%s'", optarg);
		o->count_given = true;
		return PARSED;
	case 'p':
		o->prometheus = true;
		return PARSED;
	case 'o':
		if (!*optarg)
			return tools::usage_error(PROG, "--output needs a file name");
		o->output = optarg;
		return PARSED;
	case 'e':
		if (!tools::parse_interval(optarg, EVERY_MIN_NS, &o->every_ns))
			return tools::usage_error(
				PROG, "--every needs a number of seconds from 1 to 86400, not '%s'",
				optarg);
		return PARSED;
	case 'h':
		print_help();
		return tools::finish_stdout(PROG, tools::STATUS_OK);
	case ':':
		return tools::usage_error(PROG, "option '%s' needs a value", argv[optind - 1]);
	default:
		return tools::usage_error(PROG, "unknown option '%s'", argv[optind - 1]);
	}
}

int parse_options(int argc, char **argv, options *o)
{
	memset(o, 0, sizeof(*o));
	o->cfg.level = STATS_LEVEL_AP;
	opterr = 0;
	for (int c;
	     (c = getopt_long(argc, argv, ":l:i:m:rjw:n:po:e:h", LONGOPTS, nullptr)) != -1;) {
		int rc = take_option(c, argv, o);
		if (rc != PARSED)
			return rc;
	}
	if (optind < argc)
		return tools::usage_error(PROG, "unexpected argument '%s'", argv[optind]);
	return PARSED;
}

/* The forms exclude each other's options. */
int check_form(const options &o)
{
	bool whole_ap_only = o.level_given || o.ifname || o.mac || o.recursive || o.mesh;
	if (o.watching.interval_ns) {
		if (o.prometheus || o.output || o.every_ns || whole_ap_only)
			return tools::usage_error(PROG, "--watch takes only --json and --count");
		return PARSED;
	}
	if (o.count_given)
		return tools::usage_error(PROG, "--count goes with --watch");
	if (o.every_ns && (!o.prometheus || !o.output))
		return tools::usage_error(PROG, "--every goes with --prometheus and --output");
	if (o.prometheus && (o.json || whole_ap_only))
		return tools::usage_error(PROG, "--prometheus takes only --output and --every");
	return PARSED;
}

/* The object of the request: a radio or VAP by name, a station by MAC. */
int check_object(options *o)
{
	uint32_t level = o->cfg.level;
	if (level == STATS_LEVEL_RADIO || level == STATS_LEVEL_VAP) {
		if (!o->ifname || !*o->ifname)
			return tools::usage_error(PROG, "level %s needs --ifname",
						  tools_norvis_level_name(level));
		size_t n = strlen(o->ifname);
		if (n > tools::IFNAME_MAX)
			return tools::usage_error(
				PROG, "interface name '%s' is longer than %zu characters",
				o->ifname, tools::IFNAME_MAX);
		memcpy(o->cfg.ifname, o->ifname, n);
	} else if (o->ifname) {
		return tools::usage_error(PROG, "--ifname is not used at level %s",
					  tools_norvis_level_name(level));
	}
	if (level == STATS_LEVEL_NODE) {
		if (!o->mac)
			return tools::usage_error(PROG, "level sta needs --mac");
		if (!tools::parse_mac(o->mac, o->cfg.sta_macaddr))
			return tools::usage_error(PROG, "bad MAC address '%s'", o->mac);
	} else if (o->mac) {
		return tools::usage_error(PROG, "--mac is only used at level sta");
	}
	return PARSED;
}

/* The result in the form asked for; false when the document could not be made. */
[[nodiscard]] bool print_result(FILE *out, const options &o, stats_hdr *result)
{
	if (o.prometheus) {
		write_prometheus(out, result);
	} else if (o.json) {
		json_object *doc = tools_json_norvis(result, o.recursive ? 1 : 0);
		if (!doc) {
			fprintf(stderr, "%s: out of memory for the JSON document\n", PROG);
			return false;
		}
		(void)tools_json_write(out, doc, 0); /* a failed write shows in the stream */
		json_object_put(doc);
	} else {
		norvis_print(out, result, o.recursive ? 1 : 0);
	}
	return true;
}

/* One request, printed to standard output or FILE. */
int request_once(const options &o)
{
	display_mesh_stats = o.mesh ? 1 : 0;
	/* A stop signal from here on removes the temporary file. */
	if (o.output && !tools::stop_catch(false)) {
		fprintf(stderr, "%s: cannot catch signals: %s\n", PROG, strerror(errno));
		return tools::STATUS_FAILURE;
	}
	/* The file is made before the request, so that a path that cannot be
	 * written is reported without asking the driver. */
	tools::output out;
	if (!tools::output_open(&out, PROG, o.output))
		return tools::STATUS_FAILURE;
	stats_hdr *result = request_tree(o.cfg, true);
	if (!result) {
		tools::output_discard(&out);
		return tools::STATUS_FAILURE;
	}
	bool printed = print_result(out.stream, o, result);
	norvis_destroy(result);
	if (!printed) {
		tools::output_discard(&out);
		return tools::STATUS_FAILURE;
	}
	return tools::output_commit(&out, PROG) ? tools::STATUS_OK : tools::STATUS_FAILURE;
}

} /* namespace */

} /* namespace norvis_tool */

using namespace norvis_tool;

int main(int argc, char **argv)
{
	options o;
	int rc = parse_options(argc, argv, &o);
	if (rc == PARSED)
		rc = check_form(o);
	if (rc != PARSED)
		return rc;
	if (o.watching.interval_ns) {
		o.watching.json = o.json;
		return tools::finish_stdout(PROG, watch(o.watching));
	}
	if (o.every_ns)
		return export_every(o.every_ns, o.output);
	if ((rc = check_object(&o)) != PARSED)
		return rc;
	return tools::finish_stdout(PROG, request_once(o));
}
