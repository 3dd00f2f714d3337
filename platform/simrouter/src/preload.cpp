/*
 * LD_PRELOAD entry: the interposers of interpose.cpp plus a device loaded
 * from the scenario files named by SIMROUTER_SCENARIO.
 */
#include "simrouter.hpp"

#include <stdio.h>
#include <stdlib.h>

namespace {

__attribute__((constructor)) void simrouter_preload_init()
{
	sim::Router &r = sim::Router::get();
	r.reset();
	const char *list = getenv("SIMROUTER_SCENARIO");
	if (!list || !*list)
		return;
	/* Files separated by ':', each loaded on top of the ones before. */
	std::string_view rest = list;
	while (!rest.empty()) {
		size_t colon = rest.find(':');
		std::string path(rest.substr(0, colon));
		rest = colon == std::string_view::npos ? std::string_view{}
						       : rest.substr(colon + 1);
		if (path.empty())
			continue;
		std::string error;
		if (!r.load_scenario_file(path, &error)) {
			fprintf(stderr, "simrouter: %s: %s\n", path.c_str(), error.c_str());
			exit(1);
		}
	}
}

} // namespace
