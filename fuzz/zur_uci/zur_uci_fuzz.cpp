/*
 * zurstaroam: a configuration file of the package "wireless" (the whole
 * input) through the UCI parser, a walk over everything it loaded, and the
 * daemon's own lookups of its options into the daemon's buffer sizes.
 */
#include <stdlib.h>
#include <string.h>

#include <string>

#include <uci.h>

#include "config.h"
#include "fuzz_input.hpp"

namespace {

std::string package_path;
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

/* The daemon's lookups, into buffers of the sizes the daemon uses. */
void daemon_lookups()
{
	static const char *const numbers[] = {"s_s1", "s_s2",  "s_s3",  "r_s0",
					      "r_s1", "s_r_d", "s_f_r", "zurroam_age"};
	for (const char *section : {"sta0", "sta1"}) {
		char small[8] = {}, number[128] = {}, text[256] = {};
		config_lookup("wireless", section, "disabled", small);
		if (config_lookup("wireless", section, "device", small) == 0)
			config_lookup("wireless", small, "zurarq", text);
		config_lookup("wireless", section, "roam_freq", text);
		config_lookup("wireless", section, "r_r", small);
		for (const char *opt : numbers)
			config_lookup("wireless", section, opt, number);
		config_lookup("wireless", section, "ifname", text);
		sink = strlen(small) + strlen(number) + strlen(text);
	}
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
	package_path = fuzz::scratch_file("zur_uci_fuzz", "wireless");
	if (package_path.empty())
		return 1;
	std::string dir = package_path.substr(0, package_path.rfind('/'));
	setenv("UCI_CONFDIR", dir.c_str(), 1);
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (!fuzz::write_file(package_path.c_str(), data, size))
		abort();
	walk_package();
	daemon_lookups();
	return 0;
}
