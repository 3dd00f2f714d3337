/*
 * zurstaroam: a configuration file of the package "wireless" (the whole
 * input) through the UCI parser, a walk over everything it loaded, and the
 * daemon's own lookup of one of its options into the daemon's buffer size.  The
 * parser reads the file from memory (uci_in_memory.c): no file is written
 * or read per input.
 */
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <initializer_list>

#include <uci.h>

#include "config.h"
#include "uci_in_memory.h"

using namespace zur;

namespace {

constexpr const char *CONF_DIR = "/zur-uci-fuzz-in-memory";
constexpr const char *PACKAGE_PATH = "/zur-uci-fuzz-in-memory/wireless";
volatile size_t sink;

/* Reads every name and value the parser produced. */
void walk_package()
{
	uci_context *ctx = uci_alloc_context();
	if (!ctx)
		return;
	uci_package *pkg = nullptr;
	if (uci_load(ctx, "wireless", &pkg) == UCI_OK && pkg) {
		size_t n = 0;
		uci_element *se, *oe, *ie;
		uci_foreach_element(&pkg->sections, se)
		{
			uci_section *s = uci_to_section(se);
			n += strlen(se->name) + strlen(s->type);
			uci_foreach_element(&s->options, oe)
			{
				uci_option *o = uci_to_option(oe);
				n += strlen(oe->name);
				if (o->type == UCI_TYPE_STRING) {
					n += strlen(o->v.string);
				} else {
					uci_foreach_element(&o->v.list, ie) n += strlen(ie->name);
				}
			}
		}
		sink = n;
		uci_unload(ctx, pkg);
	}
	uci_free_context(ctx);
}

/*
 * One of the daemon's lookups, into a buffer of the size the daemon uses
 * for it, chosen by the input's size: each lookup loads the file again, so
 * one per input (two for a device and its zurarq) keeps the target fast
 * while the corpus still reaches every option of both stations.
 */
void daemon_lookup(size_t choice)
{
	static const char *const small_options[] = {"disabled", "device", "r_r"};
	static const char *const number_options[] = {"s_s1", "s_s2",  "s_s3",  "r_s0",
						     "r_s1", "s_r_d", "s_f_r", "zurroam_age"};
	static const char *const text_options[] = {"roam_freq", "ifname"};
	constexpr size_t PER_STATION = 3 + 8 + 2;
	const char *section = choice / PER_STATION % 2 ? "sta1" : "sta0";
	size_t k = choice % PER_STATION;
	char small[8] = {}, number[128] = {}, text[256] = {};
	if (k < 3) {
		if (config_lookup("wireless", section, small_options[k], small) == 0 && k == 1)
			config_lookup("wireless", small, "zurarq", text);
	} else if (k < 3 + 8) {
		config_lookup("wireless", section, number_options[k - 3], number);
	} else {
		config_lookup("wireless", section, text_options[k - 11], text);
	}
	sink = strlen(small) + strlen(number) + strlen(text);
}

} /* namespace */

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
	setenv("UCI_CONFDIR", CONF_DIR, 1);
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	uci_in_memory_file(PACKAGE_PATH, data, size);
	walk_package();
	daemon_lookup(size);
	return 0;
}
