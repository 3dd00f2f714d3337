/*
 * drovik-stats: firmware statistics from the command line.
 *
 * A host of libdrovik through the reference collector.  Statistics modules
 * are shared objects that register themselves when loaded (--module).  The
 * arguments after the tool's own options go to drovik_get_with_text_args()
 * as they are, behind the command name: the interface, then the module's
 * own arguments (and "--wmi" or "--halphy_subid <id>" to choose the module).
 * The TLVs of the reply are walked and printed by the chosen module.
 */
#include <dlfcn.h>
#include <getopt.h>
#include <string.h>

#include <vector>

#include "collector_host.h"
#include "common.hpp"
#include "drovik.h"
#include "output.hpp"

namespace {

const char PROG[] = "drovik-stats";

void print_help()
{
	printf("Usage: %s [OPTION]... [--] IFNAME MODULE-ARG...\n"
	       "Read firmware statistics through libdrovik and a statistics module.\n"
	       "\n"
	       "  -M, --module FILE     load a statistics module (repeatable)\n"
	       "  -u, --modules         list the registered modules and exit\n"
	       "  -p, --print-events    let the module print the reply events as they come\n"
	       "  -j, --json            print the reply's TLVs as one JSON document\n"
	       "  -h, --help            print this help and exit\n"
	       "\n"
	       "The module is chosen by the last arguments: \"--wmi\" for wmi_fw_stats,\n"
	       "\"--halphy_subid <id>\" for wmi_halphy_stats, otherwise htt_fw_stats.\n"
	       "At most %d arguments of %d characters reach the library, the command\n"
	       "name included.\n"
	       "\n"
	       "Exit status: 0 on success, 1 when the library reports a failure,\n"
	       "2 for bad arguments.\n",
	       PROG, DROVIK_MAX_ARGS, DROVIK_ARG_LEN - 1);
}

struct Outcome {
	bool delivered = false;
	drovik_result *result = nullptr;
};
Outcome g_out;

void on_result(drovik_result *result)
{
	g_out.result = result;
	g_out.delivered = true;
}

} // namespace

int main(int argc, char **argv)
{
	static const option longopts[] = {
		{"module", required_argument, nullptr, 'M'}, {"modules", no_argument, nullptr, 'u'},
		{"print-events", no_argument, nullptr, 'p'}, {"json", no_argument, nullptr, 'j'},
		{"help", no_argument, nullptr, 'h'},         {nullptr, 0, nullptr, 0},
	};
	bool json = false, print_events = false, list = false;

	opterr = 0;
	/* '+': the first argument that is no option of ours ends them, so that
	 * module options such as --wmi reach the library. */
	for (int c; (c = getopt_long(argc, argv, "+:M:upjh", longopts, nullptr)) != -1;) {
		switch (c) {
		case 'M':
			if (!dlopen(optarg, RTLD_NOW | RTLD_GLOBAL))
				return tools::usage_error(PROG, "cannot load module '%s': %s",
							  optarg, dlerror());
			break;
		case 'u':
			list = true;
			break;
		case 'p':
			print_events = true;
			break;
		case 'j':
			json = true;
			break;
		case 'h':
			print_help();
			return tools::finish_stdout(PROG, tools::STATUS_OK);
		case ':':
			return tools::usage_error(PROG, "option '%s' needs a value",
						  argv[optind - 1]);
		default:
			return tools::usage_error(PROG, "unknown option '%s'", argv[optind - 1]);
		}
	}
	char name[] = "drovik-stats";
	if (list) {
		char *args[] = {name, nullptr};
		drovik_usage(1, args);
		return tools::finish_stdout(PROG, tools::STATUS_OK);
	}
	if (json && print_events)
		return tools::usage_error(PROG, "--json and --print-events exclude each other");

	std::vector<char *> args{name};
	for (int i = optind; i < argc; ++i)
		args.push_back(argv[i]);
	if (args.size() < 3)
		return tools::usage_error(PROG,
					  "need an interface and at least one module argument");
	if (args.size() > DROVIK_MAX_ARGS)
		return tools::usage_error(PROG,
					  "at most %d arguments reach the library (%zu given)",
					  DROVIK_MAX_ARGS - 1, args.size() - 1);
	for (char *a : args)
		if (strlen(a) >= DROVIK_ARG_LEN)
			return tools::usage_error(PROG,
						  "argument '%s' is longer than %d characters", a,
						  DROVIK_ARG_LEN - 1);
	if (strlen(args[1]) > tools::IFNAME_MAX)
		return tools::usage_error(PROG, "interface name '%s' is longer than %zu characters",
					  args[1], tools::IFNAME_MAX);

	collector *coll = collector_create(0);
	if (!coll) {
		fprintf(stderr, "%s: cannot create the collector\n", PROG);
		return tools::STATUS_FAILURE;
	}
	int rc = drovik_get_with_text_args(coll, static_cast<int>(args.size()), args.data(),
					   print_events ? nullptr : on_result);
	collector_drain(coll);
	collector_destroy(coll);
	fflush(stdout);
	if (rc < 0) {
		fprintf(stderr, "%s: request refused (%d)\n", PROG, rc);
		return tools::STATUS_FAILURE;
	}
	if (print_events)
		return tools::finish_stdout(PROG,
					    tools::STATUS_OK); /* the module printed what came */
	if (!g_out.delivered || !g_out.result) {
		fprintf(stderr, "%s: no statistics (the library's messages above say why)\n", PROG);
		return tools::STATUS_FAILURE;
	}

	drovik_result *r = g_out.result;
	if (json) {
		tools::Json doc = tools::Json::object();
		doc["module"] = tools::json_text(
			current_module && current_module->name ? current_module->name : "");
		doc["ifname"] = tools::json_text(args[1]);
		tools::Json &tlvs = doc["tlvs"] = tools::Json::array();
		for (void *t = drovik_get_next_tlv(r); t; t = drovik_get_next_tlv(r)) {
			uint32_t len = current_module->get_tlv_len(t);
			tlvs.push_back({{"length", len}, {"hex", tools::hex_string(t, len)}});
		}
		tools::write_json(stdout, doc);
	} else {
		for (void *t = drovik_get_next_tlv(r); t; t = drovik_get_next_tlv(r))
			drovik_print(stdout, t);
		fflush(stdout);
	}
	drovik_free(r);
	return tools::finish_stdout(PROG, tools::STATUS_OK);
}
