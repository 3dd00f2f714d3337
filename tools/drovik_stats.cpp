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

namespace {

const char kProg[] = "drovik-stats";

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
	       kProg, DROVIK_MAX_ARGS, DROVIK_ARG_LEN - 1);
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
				return tools::usage_error(kProg, "cannot load module '%s': %s",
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
			return tools::kExitOk;
		case ':':
			return tools::usage_error(kProg, "option '%s' needs a value",
						  argv[optind - 1]);
		default:
			return tools::usage_error(kProg, "unknown option '%s'", argv[optind - 1]);
		}
	}
	char name[] = "drovik-stats";
	if (list) {
		char *args[] = {name, nullptr};
		drovik_usage(1, args);
		return tools::kExitOk;
	}
	if (json && print_events)
		return tools::usage_error(kProg, "--json and --print-events exclude each other");

	std::vector<char *> args{name};
	for (int i = optind; i < argc; ++i)
		args.push_back(argv[i]);
	if (args.size() < 3)
		return tools::usage_error(kProg,
					  "need an interface and at least one module argument");
	if (args.size() > DROVIK_MAX_ARGS)
		return tools::usage_error(kProg,
					  "at most %d arguments reach the library (%zu given)",
					  DROVIK_MAX_ARGS - 1, args.size() - 1);
	for (char *a : args)
		if (strlen(a) >= DROVIK_ARG_LEN)
			return tools::usage_error(kProg,
						  "argument '%s' is longer than %d characters", a,
						  DROVIK_ARG_LEN - 1);
	if (strlen(args[1]) > tools::kIfnameMax)
		return tools::usage_error(kProg,
					  "interface name '%s' is longer than %zu characters",
					  args[1], tools::kIfnameMax);

	collector *coll = collector_create(0);
	if (!coll) {
		fprintf(stderr, "%s: cannot create the collector\n", kProg);
		return tools::kExitFailure;
	}
	int rc = drovik_get_with_text_args(coll, static_cast<int>(args.size()), args.data(),
					   print_events ? nullptr : on_result);
	collector_drain(coll);
	collector_destroy(coll);
	fflush(stdout);
	if (rc < 0) {
		fprintf(stderr, "%s: request refused (%d)\n", kProg, rc);
		return tools::kExitFailure;
	}
	if (print_events)
		return tools::kExitOk; /* the module printed what came */
	if (!g_out.delivered || !g_out.result) {
		fprintf(stderr, "%s: no statistics (the library's messages above say why)\n",
			kProg);
		return tools::kExitFailure;
	}

	drovik_result *r = g_out.result;
	if (json) {
		tools::Json j(stdout);
		j.begin_object();
		j.field("module",
			current_module && current_module->name ? current_module->name : "");
		j.field("ifname", args[1]);
		j.key("tlvs").begin_array();
		for (void *t = drovik_get_next_tlv(r); t; t = drovik_get_next_tlv(r)) {
			uint32_t len = current_module->get_tlv_len(t);
			j.begin_object();
			j.field("length", len);
			j.field("hex", tools::hex_string(t, len));
			j.end_object();
		}
		j.end_array();
		j.end_object();
		j.finish();
	} else {
		for (void *t = drovik_get_next_tlv(r); t; t = drovik_get_next_tlv(r))
			drovik_print(stdout, t);
		fflush(stdout);
	}
	drovik_free(r);
	return tools::kExitOk;
}
