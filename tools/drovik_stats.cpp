/*
 * drovik-stats: firmware statistics from the command line.
 *
 * A host of libdrovik through a collector of its own.  Statistics modules
 * are shared objects that register themselves when loaded (--module).  The
 * arguments after the tool's own options go to drovik_get_with_text_args()
 * as they are, behind the command name: the interface, then the module's
 * own arguments (and "--wmi" or "--halphy_subid <id>" to choose the module).
 * The TLVs of the reply are walked and printed by the chosen module.
 */
#include <dlfcn.h>
#include <getopt.h>
#include <string.h>

#include "collector.hpp"
#include "common.hpp"
#include "drovik.h"
#include "output.hpp"
#include "tools_json.h"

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

struct outcome {
	bool delivered;
	drovik_result *result;
};
outcome g_out;

void on_result(drovik_result *result)
{
	g_out.result = result;
	g_out.delivered = true;
}

/* The reply's TLVs as {"module", "ifname", "tlvs": [{"length", "hex"}]}. */
void print_json(drovik_result *r, const char *ifname)
{
	json_object *doc = json_object_new_object();
	json_object *tlvs = json_object_new_array();
	const char *module = current_module && current_module->name ? current_module->name : "";
	bool ok = doc && tlvs && tools_json_put(doc, "module", tools_json_cstr(module)) == 0 &&
		  tools_json_put(doc, "ifname", tools_json_cstr(ifname)) == 0;
	for (void *t = drovik_get_next_tlv(r); ok && t; t = drovik_get_next_tlv(r)) {
		uint32_t len = current_module->get_tlv_len(t);
		json_object *tlv = json_object_new_object();
		ok = tlv && tools_json_put(tlv, "length", json_object_new_uint64(len)) == 0 &&
		     tools_json_put(tlv, "hex", tools_json_hex(t, len)) == 0;
		ok = tools_json_append(tlvs, ok ? tlv : (json_object_put(tlv), nullptr)) == 0 && ok;
	}
	if (ok) {
		ok = tools_json_put(doc, "tlvs", tlvs) == 0;
		tlvs = nullptr;
	}
	if (ok)
		(void)tools_json_write(stdout, doc, 0); /* a failed write shows in the stream */
	else
		fprintf(stderr, "%s: out of memory for the JSON document\n", PROG);
	json_object_put(tlvs);
	json_object_put(doc);
}

/* Not a tool's exit status: the command line was read, go on. */
constexpr int PARSED = -1;

/* The tool's own options (up to the first word that is none): PARSED, or the exit status. */
int parse_options(int argc, char **argv, bool *json, bool *print_events, bool *list)
{
	static const option longopts[] = {
		{"module", required_argument, nullptr, 'M'}, {"modules", no_argument, nullptr, 'u'},
		{"print-events", no_argument, nullptr, 'p'}, {"json", no_argument, nullptr, 'j'},
		{"help", no_argument, nullptr, 'h'},         {nullptr, 0, nullptr, 0},
	};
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
			*list = true;
			break;
		case 'p':
			*print_events = true;
			break;
		case 'j':
			*json = true;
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
	if (*json && *print_events && !*list)
		return tools::usage_error(PROG, "--json and --print-events exclude each other");
	return PARSED;
}

char g_name[] = "drovik-stats";

/* The command name and the words after the options, as the library takes
 * them: at most DROVIK_MAX_ARGS of fewer than DROVIK_ARG_LEN bytes. */
int collect_args(int argc, char **argv, char **args, int *n)
{
	int count = argc - optind + 1;
	if (count < 3)
		return tools::usage_error(PROG,
					  "need an interface and at least one module argument");
	if (count > DROVIK_MAX_ARGS)
		return tools::usage_error(PROG, "at most %d arguments reach the library (%d given)",
					  DROVIK_MAX_ARGS - 1, count - 1);
	args[0] = g_name;
	for (int i = 1; i < count; ++i)
		args[i] = argv[optind + i - 1];
	for (int i = 0; i < count; ++i)
		if (strlen(args[i]) >= DROVIK_ARG_LEN)
			return tools::usage_error(PROG,
						  "argument '%s' is longer than %d characters",
						  args[i], DROVIK_ARG_LEN - 1);
	if (strlen(args[1]) > tools::IFNAME_MAX)
		return tools::usage_error(PROG, "interface name '%s' is longer than %zu characters",
					  args[1], tools::IFNAME_MAX);
	*n = count;
	return PARSED;
}

/* The request through a collector of its own; PARSED once it was served. */
int request(int n, char **args, bool print_events)
{
	tools::collector_queue coll;
	int rc = drovik_get_with_text_args(&coll, n, args, print_events ? nullptr : on_result);
	coll.run();
	fflush(stdout);
	if (rc < 0) {
		fprintf(stderr, "%s: request refused (%d)\n", PROG, rc);
		return tools::STATUS_FAILURE;
	}
	if (print_events)
		return tools::STATUS_OK; /* the module printed what came */
	if (!g_out.delivered || !g_out.result) {
		fprintf(stderr, "%s: no statistics (the library's messages above say why)\n", PROG);
		return tools::STATUS_FAILURE;
	}
	return PARSED;
}

/* The library's usage text, which lists the registered modules. */
int list_modules()
{
	char *usage_args[] = {g_name, nullptr};
	drovik_usage(1, usage_args);
	return tools::finish_stdout(PROG, tools::STATUS_OK);
}

/* The reply's TLVs, as JSON or printed by the module, then the reply freed. */
void print_reply(drovik_result *r, bool json, const char *ifname)
{
	if (json) {
		print_json(r, ifname);
	} else {
		for (void *t = drovik_get_next_tlv(r); t; t = drovik_get_next_tlv(r))
			drovik_print(stdout, t);
	}
	drovik_free(r);
}

} /* namespace */

int main(int argc, char **argv)
{
	bool json = false, print_events = false, list = false;
	int rc = parse_options(argc, argv, &json, &print_events, &list);
	if (rc != PARSED)
		return rc;
	if (list)
		return list_modules();
	char *args[DROVIK_MAX_ARGS + 1] = {};
	int n = 0;
	if ((rc = collect_args(argc, argv, args, &n)) != PARSED)
		return rc;
	if ((rc = request(n, args, print_events)) != PARSED)
		return tools::finish_stdout(PROG, rc);
	print_reply(g_out.result, json, args[1]);
	return tools::finish_stdout(PROG, tools::STATUS_OK);
}
