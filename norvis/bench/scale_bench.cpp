/*
 * Per-station cost of the level-1 request: the CPU time per station at
 * 8192 stations over that at 64.  BM_Level1Request times each size alone.
 * The goal compares the request's scaling with its minimal loop's, from
 * the paired runs (request_bench.cpp): the work any implementation must do
 * (the simulated driver's answers, the copies) itself costs more per
 * station on a large AP, whose records no longer fit in the caches.  The
 * command log is cleared between iterations, outside the timed part.
 */
#include <stdio.h>

#include <string>

#include "ap_fixture.hpp"
#include "goals.hpp"
#include "simrouter.hpp"

namespace norvis_bench {

namespace {

void BM_Level1Request(benchmark::State &state)
{
	int stations = static_cast<int>(state.range(0));
	build_ap(stations);
	collector *c = collector_create(1);
	stats_hdr *first = level1(c);
	int found = first ? count_nodes(first) : -1;
	if (first)
		norvis_destroy(first);
	if (found != stations)
		state.SkipWithError(("tree has " + std::to_string(found) + " stations").c_str());
	for (auto _ : state) {
		state.PauseTiming();
		sim::Router::get().clear_log();
		sim::Router::get().clear_opens();
		state.ResumeTiming();
		stats_hdr *res = level1(c);
		if (!res) {
			state.SkipWithError("no result");
			break;
		}
		norvis_destroy(res);
	}
	collector_destroy(c);
	per_station(state, stations);
}

BENCHMARK(BM_Level1Request)->Arg(64)->Arg(512)->Arg(4096)->Arg(8192)->Unit(benchmark::kMillisecond);

} /* namespace */

void scale_goals(const benchkit::collector &c)
{
	std::string small = paired_run_name("BM_RequestVsBaseline", 64);
	std::string large = paired_run_name("BM_RequestVsBaseline", 8192);
	auto scaling = [&](const char *counter) {
		double s = c.value(small, counter), l = c.value(large, counter);
		return s > 0 && l > 0 ? l / s * 64.0 / 8192 : -1;
	};
	double lib = scaling("library_us"), loop = scaling("baseline_us");
	char note[96];
	snprintf(note, sizeof note, "request %.2fx, its minimal loop %.2fx", lib, loop);
	benchkit::goal("norvis per-station cost 8192 vs 64 stations, over its minimal loop's",
		       lib > 0 && loop > 0 ? lib / loop : -1, true, 1.2, benchkit::unit::ratio,
		       note);
}

} /* namespace norvis_bench */
