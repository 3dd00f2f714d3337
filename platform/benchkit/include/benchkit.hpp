/*
 * Shared pieces of the benchmarks: the reporter that keeps each run's
 * figures, the paired timing of a library call and its baseline, and the
 * goal line that scripts/bench.sh reads:
 *
 *   goal: <what> = <measured>  (goal <op> <target>) met|NOT MET
 *
 * Ratios print as "1.02x", times as "0.412 ms"; a note (a figure given
 * for information) follows the measured value in parentheses.
 */
#ifndef BENCHKIT_HPP
#define BENCHKIT_HPP

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>
#include <string>
#include <vector>

namespace benchkit {

/* CPU time of the calling thread, in seconds. */
inline double thread_cpu_seconds()
{
	timespec ts{};
	clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
	return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

/*
 * Runs `library` and `baseline` once each per iteration, in alternating
 * order, so that both meet the same device, heap and caches; each is
 * timed on the thread's CPU clock.  Sets the counters "library_us" and
 * "baseline_us" (per iteration) and "ratio" (library over baseline); with
 * repetitions, the collector's ratio() is the median of the per-repetition
 * ratios.  `between` runs untimed after each call (clearing a log, say).
 */
template <typename Library, typename Baseline, typename Between>
void paired(benchmark::State &state, Library &&library, Baseline &&baseline, Between &&between)
{
	double lib = 0, base = 0;
	bool library_first = true;
	for (auto _ : state) {
		for (int turn = 0; turn < 2; turn++) {
			bool lib_turn = (turn == 0) == library_first;
			double t0 = thread_cpu_seconds();
			if (lib_turn)
				library();
			else
				baseline();
			double t = thread_cpu_seconds() - t0;
			(lib_turn ? lib : base) += t;
			state.PauseTiming();
			between();
			state.ResumeTiming();
		}
		library_first = !library_first;
	}
	double n = static_cast<double>(state.iterations());
	if (n <= 0 || base <= 0)
		return;
	state.counters["library_us"] = lib / n * 1e6;
	state.counters["baseline_us"] = base / n * 1e6;
	state.counters["ratio"] = lib / base;
}

template <typename Library, typename Baseline>
void paired(benchmark::State &state, Library &&library, Baseline &&baseline)
{
	paired(state, library, baseline, [] {});
}

/*
 * paired(), with each timed call in its own steady state: the same side
 * runs once untimed just before it (`between` after each), so that it
 * allocates from the chunks and meets the caches its own run left, not the
 * other side's.  (In marlet's request each side ran faster after a run of
 * its own than after one of the other's: at 4096 stations the pairs in
 * which the request followed the baseline gave ratios 0.1 to 0.3 above
 * those in which it followed itself, so a repetition's ratio followed the
 * order of its pairs and their odd count.)  A repetition's ratio is
 * the median of its iterations' ratios: a burst of a neighbour on the
 * shared cache that slows one side of one pair moves it no more than any
 * other pair.  Counters as paired()'s.
 */
template <typename Library, typename Base, typename Between>
void paired_steady(benchmark::State &state, Library &&library, Base &&baseline, Between &&between)
{
	std::vector<double> ratios;
	ratios.reserve(static_cast<size_t>(state.max_iterations));
	double lib = 0, base = 0;
	bool library_first = true;
	for (auto _ : state) {
		double took[2] = {}; /* library, baseline */
		for (int turn = 0; turn < 2; turn++) {
			bool lib_turn = (turn == 0) == library_first;
			auto side = [&] {
				if (lib_turn)
					library();
				else
					baseline();
			};
			state.PauseTiming();
			side();
			between();
			state.ResumeTiming();
			double t0 = thread_cpu_seconds();
			side();
			took[lib_turn ? 0 : 1] = thread_cpu_seconds() - t0;
			state.PauseTiming();
			between();
			state.ResumeTiming();
		}
		lib += took[0];
		base += took[1];
		if (took[1] > 0)
			ratios.push_back(took[0] / took[1]);
		library_first = !library_first;
	}
	double n = static_cast<double>(state.iterations());
	if (n <= 0 || base <= 0 || ratios.empty())
		return;
	std::sort(ratios.begin(), ratios.end());
	size_t mid = ratios.size() / 2;
	state.counters["library_us"] = lib / n * 1e6;
	state.counters["baseline_us"] = base / n * 1e6;
	state.counters["ratio"] =
		ratios.size() % 2 ? ratios[mid] : (ratios[mid - 1] + ratios[mid]) / 2;
}

/*
 * Keeps, for every run, its CPU time per iteration and its counters (the
 * median when repetitions are aggregated, else the median of the single
 * runs), and the errors benchmarks reported.  Prints the console table
 * without colour: the goal lines after it are read by scripts.
 */
class collector : public benchmark::ConsoleReporter {
public:
	collector() : ConsoleReporter(OO_Tabular) {}

	void ReportRuns(const std::vector<Run> &report) override
	{
		for (const Run &r : report) {
			if (r.error_occurred) {
				errors_.push_back(r.benchmark_name() + ": " + r.error_message);
				continue;
			}
			std::string name = r.run_name.str();
			if (r.run_type == Run::RT_Aggregate) {
				if (r.aggregate_name != "median")
					continue;
				median_[name]["cpu"] = r.GetAdjustedCPUTime();
				for (const auto &c : r.counters)
					median_[name][c.first] = c.second;
			} else {
				each_[name]["cpu"].push_back(r.GetAdjustedCPUTime());
				for (const auto &c : r.counters)
					each_[name][c.first].push_back(c.second);
			}
		}
		ConsoleReporter::ReportRuns(report);
	}

	/* CPU time per iteration of run `name` (in the run's time unit), or -1. */
	double cpu(const std::string &name) const { return value(name, "cpu"); }
	/* Counter `counter` of run `name`, or -1 when the run or counter is absent. */
	double value(const std::string &name, const std::string &counter) const
	{
		if (auto m = median_.find(name); m != median_.end()) {
			auto c = m->second.find(counter);
			return c == m->second.end() ? -1 : c->second;
		}
		auto r = each_.find(name);
		if (r == each_.end())
			return -1;
		auto c = r->second.find(counter);
		if (c == r->second.end() || c->second.empty())
			return -1;
		std::vector<double> v = c->second;
		std::sort(v.begin(), v.end());
		return v[v.size() / 2];
	}
	/* The paired ratio of run `name` (see paired()), or -1. */
	double ratio(const std::string &name) const { return value(name, "ratio"); }
	const std::vector<std::string> &errors() const { return errors_; }

private:
	std::map<std::string, std::map<std::string, double>> median_;
	std::map<std::string, std::map<std::string, std::vector<double>>> each_;
	std::vector<std::string> errors_;
};

enum class unit { ratio, ms };

/*
 * Prints one goal line.  `upper` says whether the goal is an upper bound
 * (measured <= target) or a lower one (measured >= target).  A measured
 * value below zero means the run did not happen: "n/a", NOT MET.
 */
inline void goal(const std::string &what, double measured, bool upper, double target,
		 unit u = unit::ratio, const std::string &note = {})
{
	const char *fmt = u == unit::ratio ? "%.2fx" : "%.3f ms";
	char got[64] = "n/a", want[64];
	if (measured >= 0)
		snprintf(got, sizeof got, fmt, measured);
	snprintf(want, sizeof want, fmt, target);
	bool met = measured >= 0 && (upper ? measured <= target : measured >= target);
	printf("goal: %s = %s%s%s%s  (goal %s %s) %s\n", what.c_str(), got,
	       note.empty() ? "" : " (", note.c_str(), note.empty() ? "" : ")",
	       upper ? "<=" : ">=", want, met ? "met" : "NOT MET");
}

/*
 * Initialises Google Benchmark with interleaved repetitions (unless the
 * command line says otherwise), runs every registered benchmark into `c`
 * and prints the errors.  Returns false on an unknown argument or an
 * error reported by a benchmark.
 */
inline bool run(int argc, char **argv, collector &c, const char *prog)
{
	std::vector<char *> args(argv, argv + argc);
	static char interleave[] = "--benchmark_enable_random_interleaving=true";
	args.insert(args.begin() + 1, interleave);
	int n = static_cast<int>(args.size());
	benchmark::Initialize(&n, args.data());
	if (benchmark::ReportUnrecognizedArguments(n, args.data()))
		return false;
	benchmark::RunSpecifiedBenchmarks(&c);
	benchmark::Shutdown();
	for (const std::string &e : c.errors())
		fprintf(stderr, "%s: %s\n", prog, e.c_str());
	return c.errors().empty();
}

} /* namespace benchkit */

#endif
