/*
 * LD_PRELOAD entry: the interposers of interpose.cpp plus a device loaded
 * from the scenario file named by SIMROUTER_SCENARIO.
 */
#include "simrouter.hpp"

#include <stdio.h>
#include <stdlib.h>

namespace {

__attribute__((constructor)) void simrouter_preload_init()
{
	sim::Router &r = sim::Router::get();
	r.reset();
	const char *path = getenv("SIMROUTER_SCENARIO");
	if (!path || !*path)
		return;
	std::string error;
	if (!r.load_scenario_file(path, &error)) {
		fprintf(stderr, "simrouter: %s: %s\n", path, error.c_str());
		exit(1);
	}
}

} // namespace
