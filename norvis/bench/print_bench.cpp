/*
 * The recursive print of a level-1 result against the stdio calls it
 * makes: the calls of one print are recorded (interposed fprintf, fputs,
 * fputc and fwrite), checked to write the same bytes when replayed, and
 * replayed with the same formats and arguments as the baseline.  Both run
 * in the same iteration, alternating, on the thread's CPU clock
 * (benchkit::paired), writing to /dev/null.
 */
#include <dlfcn.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "ap_fixture.hpp"
#include "goals.hpp"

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

/* Argument lists the replay has a call for, by kind. */
const char *const FORMS[] = {"isl", "isi", "iss", "si",   "s",   "i",
			     "ii",  "iii", "is",  "isis", "sis", ""};

/*
 * A recorded call as the replay makes it: texts interned (one copy of each
 * label, as the library has one literal), arguments inline, so that the
 * replay reads no more memory per call than it must.
 */
struct Replayed {
	const char *fmt; /* format, or the text of fputs/fwrite */
	size_t len;      /* fwrite: bytes */
	int what;
	int form; /* printf: index in FORMS */
	int ch;   /* fputc */
	union {
		long long i;
		const char *s;
	} a[4];
};

/* The replay of `calls`; false for an argument list without a form. */
bool compile(const std::vector<StdioCall> &calls, std::set<std::string> &pool,
	     std::vector<Replayed> &out)
{
	auto intern = [&pool](const std::string &t) { return pool.insert(t).first->c_str(); };
	for (const StdioCall &c : calls) {
		Replayed r = {};
		r.what = c.what;
		r.fmt = intern(c.fmt);
		r.len = c.fmt.size();
		r.ch = c.ch;
		r.form = -1;
		if (c.what == StdioCall::PRINTF) {
			for (size_t i = 0; i < std::size(FORMS); i++)
				if (c.kinds == FORMS[i])
					r.form = static_cast<int>(i);
			if (r.form < 0 || c.args.size() > 4)
				return false;
			for (size_t i = 0; i < c.args.size(); i++) {
				if (c.args[i].kind == 's')
					r.a[i].s = intern(c.args[i].s);
				else
					r.a[i].i = c.args[i].i;
			}
		}
		out.push_back(r);
	}
	return true;
}

/* Replays recorded calls on `f`. */
void replay(FILE *f, const std::vector<Replayed> &calls)
{
	for (const Replayed &c : calls) {
		const char *fmt = c.fmt;
		const auto *a = c.a;
		switch (c.what) {
		case StdioCall::PUTS:
			fputs(fmt, f);
			continue;
		case StdioCall::PUTC:
			fputc(c.ch, f);
			continue;
		case StdioCall::WRITE:
			fwrite(fmt, 1, c.len, f);
			continue;
		default:
			break;
		}
		switch (c.form) {
		case 0:
			fprintf(f, fmt, int(a[0].i), a[1].s, a[2].i);
			break;
		case 1:
			fprintf(f, fmt, int(a[0].i), a[1].s, int(a[2].i));
			break;
		case 2:
			fprintf(f, fmt, int(a[0].i), a[1].s, a[2].s);
			break;
		case 3:
			fprintf(f, fmt, a[0].s, int(a[1].i));
			break;
		case 4:
			fprintf(f, fmt, a[0].s);
			break;
		case 5:
			fprintf(f, fmt, int(a[0].i));
			break;
		case 6:
			fprintf(f, fmt, int(a[0].i), int(a[1].i));
			break;
		case 7:
			fprintf(f, fmt, int(a[0].i), int(a[1].i), int(a[2].i));
			break;
		case 8:
			fprintf(f, fmt, int(a[0].i), a[1].s);
			break;
		case 9:
			fprintf(f, fmt, int(a[0].i), a[1].s, int(a[2].i), a[3].s);
			break;
		case 10:
			fprintf(f, fmt, a[0].s, int(a[1].i), a[2].s);
			break;
		default:
			fprintf(f, fmt, 0);
			break;
		}
	}
}

/* What a print or its replay writes, through a memory stream. */
template <class F> std::string written(F &&write)
{
	char *buf = nullptr;
	size_t len = 0;
	FILE *m = open_memstream(&buf, &len);
	write(m);
	fclose(m);
	std::string s(buf, len);
	free(buf);
	return s;
}

struct PrintSetup {
	collector *c = nullptr;
	stats_hdr *res = nullptr;
	FILE *out = nullptr;
	std::set<std::string> pool;
	std::vector<Replayed> calls;
	std::string error;

	explicit PrintSetup(int stations)
	{
		build_ap(stations);
		c = collector_create(1);
		res = level1(c);
		out = fopen("/dev/null", "w");
		if (!res || !out) {
			error = "setup failed";
			return;
		}
		std::vector<StdioCall> recorded;
		std::string lib = written([&](FILE *m) {
			g_recorded_stream = m;
			g_recording = &recorded;
			norvis_print(m, res, 1);
			g_recording = nullptr;
			g_recorded_stream = nullptr;
		});
		if (!compile(recorded, pool, calls)) {
			error = "a recorded call has no replay form";
			return;
		}
		std::string again = written([&](FILE *m) { replay(m, calls); });
		if (again != lib)
			error = "the replay writes other bytes than the print";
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

void BM_PrintVsReplay(benchmark::State &state)
{
	int stations = static_cast<int>(state.range(0));
	PrintSetup s(stations);
	if (!s.error.empty()) {
		state.SkipWithError(s.error.c_str());
		return;
	}
	benchkit::paired(
		state, [&] { norvis_print(s.out, s.res, 1); }, [&] { replay(s.out, s.calls); });
	per_station(state, stations);
}

/* The largest AP runs long enough for both orders of the pair. */
BENCHMARK(BM_PrintVsReplay)->Arg(64)->Arg(512)->Arg(4096)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrintVsReplay)->Arg(8192)->MinTime(LARGE_AP_MIN_TIME)->Unit(benchmark::kMillisecond);

} /* namespace */

void print_goals(const benchkit::collector &c)
{
	for (int size : SIZES) {
		std::string name = paired_run_name("BM_PrintVsReplay", size);
		if (c.ratio(name) >= 0 || c.cpu(name) >= 0)
			benchkit::goal("norvis recursive print vs the same fprintf calls at " +
					       std::to_string(size) + " stations",
				       c.ratio(name), true, 1.1);
	}
}

} /* namespace norvis_bench */
