/*
 * norvis benchmarks: the level-1 request against its minimal loop
 * (request_bench.cpp), the recursive print against the same stdio calls
 * (print_bench.cpp) and the per-station cost across sizes
 * (scale_bench.cpp), on simulated access points of 64 to 8192 stations.
 *
 *   norvis_bench [--benchmark_filter=...] [--benchmark_repetitions=N]
 *
 * After the runs one goal line per goal is printed (benchkit::goal).
 */
#include "benchkit.hpp"
#include "goals.hpp"

int main(int argc, char **argv)
{
	benchkit::collector c;
	bool ok = benchkit::run(argc, argv, c, "norvis_bench");
	norvis_bench::scale_goals(c);
	norvis_bench::request_goals(c);
	norvis_bench::print_goals(c);
	return ok ? 0 : 1;
}
