/*
 * The recursive print of a level-1 result against its baseline, the same
 * report written out line by line (print_baseline.cpp): both read the
 * fields of the same tree, the one the request filled, and make the same
 * stdio calls.  Before it is timed the baseline is checked call for call
 * against the print (interposed fprintf, fputs, fputc and fwrite record
 * both): on the timed tree, and on a second tree whose values are
 * scribbled, with the mesh block off and on; a difference fails the run
 * (and the smoke test).  Both run in the same iteration, alternating, on
 * the thread's CPU clock (benchkit::paired), writing to /dev/null.
 */
#include <dlfcn.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <set>
#include <string>
#include <vector>

#include "ap_fixture.hpp"
#include "goals.hpp"
#include "print_baseline.hpp"

namespace norvis_bench {

namespace {

struct Arg {
	char kind; /* 'i' int, 'l' long long, 's' text */
	long long i;
	std::string s;
};
struct StdioCall {
	enum { PRINTF, PUTS, PUTC, WRITE } what;
	std::string fmt; /* format, or the text of fputs/fwrite */
	std::string kinds;
	std::vector<Arg> args;
	int ch = 0;
};

FILE *g_recorded_stream;
std::vector<StdioCall> *g_recording;

void record_printf(const char *fmt, va_list ap)
{
	StdioCall call{StdioCall::PRINTF, fmt, "", {}, 0};
	for (const char *p = fmt; *p; p++) {
		if (*p != '%')
			continue;
		p++;
		if (*p == '%')
			continue;
		while (strchr("-+ #0", *p))
			p++;
		auto star = [&] {
			call.args.push_back({'i', va_arg(ap, int), {}});
			call.kinds += 'i';
		};
		if (*p == '*') {
			star();
			p++;
		}
		while (*p >= '0' && *p <= '9')
			p++;
		if (*p == '.') {
			p++;
			if (*p == '*') {
				star();
				p++;
			}
			while (*p >= '0' && *p <= '9')
				p++;
		}
		int longs = 0;
		while (*p == 'h' || *p == 'l') {
			longs += *p == 'l';
			p++;
		}
		if (*p == 's') {
			call.args.push_back({'s', 0, va_arg(ap, const char *)});
			call.kinds += 's';
		} else if (longs) {
			call.args.push_back({'l', va_arg(ap, long long), {}});
			call.kinds += 'l';
		} else {
			call.args.push_back({'i', va_arg(ap, int), {}});
			call.kinds += 'i';
		}
	}
	g_recording->push_back(std::move(call));
}

template <class F> F next_fn(const char *name)
{
	return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

} /* namespace */

} /* namespace norvis_bench */

using namespace norvis_bench;

/*
 * The stdio calls of this process, with the library's among them: recorded
 * for the one stream being recorded, passed on in every case.  The print
 * and its baseline both go through them.
 */
extern "C" __attribute__((visibility("default"))) int fprintf(FILE *f, const char *fmt, ...)
{
	va_list ap;
	va_start(ap, fmt);
	if (g_recording && f == g_recorded_stream) {
		va_list copy;
		va_copy(copy, ap);
		record_printf(fmt, copy);
		va_end(copy);
	}
	int n = vfprintf(f, fmt, ap);
	va_end(ap);
	return n;
}

extern "C" __attribute__((visibility("default"))) int fputs(const char *s, FILE *f)
{
	static auto real = next_fn<int (*)(const char *, FILE *)>("fputs");
	if (g_recording && f == g_recorded_stream)
		g_recording->push_back({StdioCall::PUTS, s, "", {}, 0});
	return real(s, f);
}

extern "C" __attribute__((visibility("default"))) int fputc(int c, FILE *f)
{
	static auto real = next_fn<int (*)(int, FILE *)>("fputc");
	if (g_recording && f == g_recorded_stream)
		g_recording->push_back({StdioCall::PUTC, "", "", {}, c});
	return real(c, f);
}

extern "C" __attribute__((visibility("default"))) size_t fwrite(const void *p, size_t size,
								size_t n, FILE *f)
{
	static auto real = next_fn<size_t (*)(const void *, size_t, size_t, FILE *)>("fwrite");
	if (g_recording && f == g_recorded_stream)
		g_recording->push_back({StdioCall::WRITE,
					std::string(static_cast<const char *>(p), size * n),
					"",
					{},
					0});
	return real(p, size, n, f);
}

namespace norvis_bench {

namespace {

std::string describe(const StdioCall &c)
{
	std::string s;
	switch (c.what) {
	case StdioCall::PUTS:
		return "fputs(\"" + c.fmt + "\")";
	case StdioCall::WRITE:
		return "fwrite(\"" + c.fmt + "\")";
	case StdioCall::PUTC:
		return "fputc(" + std::to_string(c.ch) + ")";
	default:
		s = "fprintf(\"" + c.fmt + "\"";
		for (const Arg &a : c.args)
			s += a.kind == 's' ? ", \"" + a.s + "\"" : ", " + std::to_string(a.i);
		return s + ")";
	}
}

/* The stdio calls `write` makes on a memory stream, and the bytes they write. */
template <class F> std::vector<StdioCall> calls_of(F &&write, std::string &bytes)
{
	std::vector<StdioCall> recorded;
	char *buf = nullptr;
	size_t len = 0;
	FILE *m = open_memstream(&buf, &len);
	g_recorded_stream = m;
	g_recording = &recorded;
	write(m);
	g_recording = nullptr;
	g_recorded_stream = nullptr;
	fclose(m);
	bytes.assign(buf, len);
	free(buf);
	return recorded;
}

/* Why the baseline's print of `res` is not the library's, call for call (empty when it is). */
std::string difference(stats_hdr *res)
{
	std::string lib_bytes, base_bytes;
	std::vector<StdioCall> lib =
		calls_of([res](FILE *m) { norvis_print(m, res, 1); }, lib_bytes);
	std::vector<StdioCall> base = calls_of(
		[res](FILE *m) { baseline_print(m, reinterpret_cast<aplevel_stats *>(res)); },
		base_bytes);
	for (size_t i = 0; i < lib.size() || i < base.size(); i++) {
		std::string l = i < lib.size() ? describe(lib[i]) : "nothing";
		std::string b = i < base.size() ? describe(base[i]) : "nothing";
		if (l != b)
			return "stdio call " + std::to_string(i) + ": the print makes " + l +
			       ", the baseline " + b;
	}
	if (lib_bytes != base_bytes)
		return "the baseline writes other bytes than the print";
	return {};
}

size_t object_size(const stats_hdr *h)
{
	switch (h->type) {
	case STATS_LEVEL_AP:
		return sizeof(aplevel_stats);
	case STATS_LEVEL_RADIO:
		return sizeof(radiolevel_stats);
	case STATS_LEVEL_VAP:
		return sizeof(vaplevel_stats);
	default:
		return sizeof(nodelevel_stats);
	}
}

/*
 * Gives every object of a result values of its own: each byte after the
 * header drawn at random, a quarter of them 0 (so that flags and
 * conditions go both ways), and in every other node one receive chain
 * without a value.  The links stay.
 */
void scribble(stats_hdr *root)
{
	uint32_t seed = 12345;
	int node = 0;
	for (stats_hdr *h = root; h; h = norvis_get_next(h)) {
		auto *b = reinterpret_cast<uint8_t *>(h);
		for (size_t i = sizeof(stats_hdr); i < object_size(h); i++) {
			seed = seed * 1103515245u + 12345u;
			uint8_t v = static_cast<uint8_t>(seed >> 16);
			b[i] = (seed >> 28) < 4 ? 0 : v;
		}
		if (h->type == STATS_LEVEL_NODE && node++ % 2 == 0)
			reinterpret_cast<nodelevel_stats *>(h)->ack_rssi_chain[node % 8] = -128;
	}
}

/*
 * Why the baseline does not make the print's stdio calls: on the result
 * that is timed, and on a second result of `c` whose values are scribbled,
 * with the mesh block off and on.
 */
std::string check_baseline(collector *c, stats_hdr *timed)
{
	std::string why = difference(timed);
	if (!why.empty())
		return why;
	stats_hdr *probe = level1(c);
	if (!probe)
		return "setup failed";
	scribble(probe);
	for (int mesh : {0, 1}) {
		display_mesh_stats = mesh;
		why = difference(probe);
		display_mesh_stats = 0;
		if (!why.empty()) {
			why = (mesh ? "with the mesh block, " : "with other values, ") + why;
			break;
		}
	}
	norvis_destroy(probe);
	return why;
}

/*
 * The AP of `stations` stations, its level-1 result and /dev/null; the
 * baseline is checked the first time a size is set up (a repetition sets
 * up the same AP again).
 */
struct PrintSetup {
	static inline std::set<int> checked;
	collector *c = nullptr;
	stats_hdr *res = nullptr;
	FILE *out = nullptr;
	std::string error;

	explicit PrintSetup(int stations)
	{
		build_ap(stations);
		c = collector_create(1);
		res = level1(c);
		out = fopen("/dev/null", "w");
		if (!res || !out)
			error = "setup failed";
		else if (count_nodes(res) != stations)
			error = "the result has " + std::to_string(count_nodes(res)) + " stations";
		else if (checked.insert(stations).second)
			error = check_baseline(c, res);
	}
	~PrintSetup()
	{
		if (out)
			fclose(out);
		if (res)
			norvis_destroy(res);
		if (c)
			collector_destroy(c);
	}
};

void BM_PrintVsBaseline(benchmark::State &state)
{
	int stations = static_cast<int>(state.range(0));
	PrintSetup s(stations);
	if (!s.error.empty()) {
		state.SkipWithError(s.error.c_str());
		return;
	}
	const auto *ap = reinterpret_cast<const aplevel_stats *>(s.res);
	benchkit::paired(
		state, [&] { norvis_print(s.out, s.res, 1); }, [&] { baseline_print(s.out, ap); });
	per_station(state, stations);
}

/* The largest AP runs long enough for both orders of the pair. */
BENCHMARK(BM_PrintVsBaseline)->Arg(64)->Arg(512)->Arg(4096)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrintVsBaseline)->Arg(8192)->MinTime(LARGE_AP_MIN_TIME)->Unit(benchmark::kMillisecond);

} /* namespace */

void print_goals(const benchkit::collector &c)
{
	for (int size : SIZES) {
		std::string name = paired_run_name("BM_PrintVsBaseline", size);
		if (c.ratio(name) >= 0 || c.cpu(name) >= 0)
			benchkit::goal("norvis recursive print vs the same stdio calls at " +
					       std::to_string(size) + " stations",
				       c.ratio(name), true, 1.1);
	}
}

} /* namespace norvis_bench */
