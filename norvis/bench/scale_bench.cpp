/*
 * Per-station cost of the level-1 request: the CPU time per station at
 * 8192 stations over that at 64.  The command log is cleared between
 * iterations, outside the timed part.
 */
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
	double small = c.cpu(run_name("BM_Level1Request", 64));
	double large = c.cpu(run_name("BM_Level1Request", 8192));
	if (small > 0 && large > 0)
		benchkit::goal("norvis per-station cost 8192 vs 64 stations",
			       large / small * 64.0 / 8192, true, 1.2);
}

} /* namespace norvis_bench */
