/*
 * The simulated access points the norvis benchmarks run on, and the
 * level-1 request they time.
 */
#ifndef NORVIS_BENCH_AP_FIXTURE_HPP
#define NORVIS_BENCH_AP_FIXTURE_HPP

#include <benchmark/benchmark.h>

#include <string>

#include "collector_host.h"
#include "norvis.h"

namespace norvis_bench {

/* Station counts every benchmark runs at. */
inline constexpr int SIZES[] = {64, 512, 4096, 8192};

/*
 * A simulated AP with `stations` stations spread over its VAPs
 * (vendor-command mode).  The VAPs' MACs differ from their radio's in the
 * first byte only, so a VAP of the second or third radio is matched after
 * the parent file is read for each radio before its own.
 */
void build_ap(int stations);

/* A level-1 request through `c` (a synchronous collector); the result or NULL. */
stats_hdr *level1(collector *c);

/* Station objects in a result tree. */
int count_nodes(stats_hdr *res);

/* Sets the counter "per_station": CPU time per iteration over the station count. */
void per_station(benchmark::State &state, int stations);

/* "<benchmark>/<size>", the run name Google Benchmark reports. */
std::string run_name(const char *benchmark, int size);

/*
 * Minimum time (s) of a paired benchmark at the largest AP: at the default
 * it makes a single iteration, in which the library always runs first.
 */
inline constexpr double LARGE_AP_MIN_TIME = 2;
/* The run name of a paired benchmark, whose largest size carries its minimum time. */
std::string paired_run_name(const char *benchmark, int size);

} /* namespace norvis_bench */

#endif /* NORVIS_BENCH_AP_FIXTURE_HPP */
