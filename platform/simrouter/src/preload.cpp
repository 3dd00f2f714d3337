/*
 * LD_PRELOAD entry: the interposers of interpose.cpp plus a device loaded
 * from the scenario files named by SIMROUTER_SCENARIO.  Sim time runs on
 * CLOCK_MONOTONIC from the load on, or, with SIMROUTER_CLOCK_FILE, is the
 * number in that file, and then the program's own CLOCK_MONOTONIC reads the
 * same time.
 */
#include "simrouter.hpp"

#include <dlfcn.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#ifndef __THROW
#define __THROW
#endif

namespace {

/* Set once, before main: the program's CLOCK_MONOTONIC is sim time. */
bool g_monotonic_is_sim_time = false;

__attribute__((constructor)) void simrouter_preload_init()
{
	sim::Router &r = sim::Router::get();
	r.reset();
	const char *list = getenv("SIMROUTER_SCENARIO");
	/* Files separated by ':', each loaded on top of the ones before. */
	std::string_view rest = list ? list : "";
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
	if (const char *clock_file = getenv("SIMROUTER_CLOCK_FILE"); clock_file && *clock_file) {
		r.use_clock_file(clock_file);
		g_monotonic_is_sim_time = true;
	} else {
		r.use_monotonic_clock();
	}
}

} /* namespace */

extern "C" __attribute__((visibility("default"))) int clock_gettime(clockid_t id,
								    timespec *ts) __THROW
{
	if (id == CLOCK_MONOTONIC && g_monotonic_is_sim_time) {
		double t = sim::Router::get().now();
		double sec = floor(t);
		ts->tv_sec = static_cast<time_t>(sec);
		ts->tv_nsec = static_cast<long>((t - sec) * 1e9);
		if (ts->tv_nsec > 999999999)
			ts->tv_nsec = 999999999;
		return 0;
	}
	using Fn = int (*)(clockid_t, timespec *);
	static Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "clock_gettime"));
	return real(id, ts);
}
