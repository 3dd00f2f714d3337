/*
 * Level-1 request and recursive print over simulated access points of 64 to
 * 8192 stations, each beside a baseline that does the least the same work
 * can be done with:
 *
 *  - BM_Baseline makes the same driver commands and ioctls as the request,
 *    in the same order (checked against the simulated router's command
 *    log before it is timed), into plain buffers, and copies each station's
 *    entry and record into a zeroed object of the node's size;
 *  - BM_PrintBaseline makes the same stdio calls, with the same formats and
 *    arguments, as the recursive print (recorded from one print, and
 *    checked to write the same bytes).
 *  - BM_RequestVsBaseline runs the request and BM_Baseline's loop in turns
 *    on one simulated AP, each timed on the thread's CPU clock; its "ratio"
 *    counter is the request's time over the loop's in one repetition.
 *    Separate runs of the two see different heaps and loads, so the goal
 *    is the median of these per-repetition ratios.
 *
 *   norvis_bench [--benchmark_filter=...] [--benchmark_repetitions=N]
 *
 * "per_station" is the CPU time of one iteration divided by the station
 * count.  The command log is cleared between iterations, outside the timed
 * part.  After the runs one line per goal is printed:
 *   goal: <what> = <ratio>x  (goal <= <target>x) met|NOT MET
 */
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <dlfcn.h>
#include <net/if.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "collector_host.h"
#include "norvis.h"
#include "simrouter.hpp"
#include "wifi_channel.h"

namespace {

constexpr int SIZES[] = {64, 512, 4096, 8192};

struct Shape {
	int radios;
	int vaps_per_radio;
};

Shape shape_for(int stations)
{
	if (stations <= 64)
		return {1, 4};
	if (stations <= 512)
		return {2, 8};
	return {3, 16};
}

template <class T> void put(sim::Bytes &b, size_t off, T v)
{
	memcpy(b.data() + off, &v, sizeof v);
}

/* A simulated AP with `stations` stations spread over its VAPs (vendor-command mode). */
void build_ap(int stations)
{
	sim::Router &r = sim::Router::get();
	r.reset();
	Shape s = shape_for(stations);
	std::vector<sim::Iface *> vaps;
	for (int ri = 0; ri < s.radios; ri++) {
		std::string rn = "wifi" + std::to_string(ri);
		sim::Mac rmac = {0x00, 0x03, 0x7f, 0x10, 0x00, static_cast<uint8_t>(ri)};
		sim::Iface &radio = r.add_radio(rn, rmac);
		radio.results[220] = 1;
		sim::Bytes rec(336, 0);
		put<uint64_t>(rec, 0, 1000);
		radio.records[219] = rec;
		radio.set_param(200, 0x1000 | 89, 3);
		radio.set_param(200, 0x1000 | 114, 1);
		for (int vi = 0; vi < s.vaps_per_radio; vi++) {
			std::string vn = "ath" + std::to_string(ri * 100 + vi);
			sim::Mac vmac = rmac;
			vmac[0] = static_cast<uint8_t>(0x02 + 4 * vi);
			sim::Iface &v = r.add_vap(vn, rn, vmac);
			for (int p : {706, 707, 708, 709, 260, 261})
				v.set_param(200, p, 1);
			v.set_param(200, 616, 6);
			sim::Bytes vrec(1612, 0);
			for (size_t o = 0; o + 8 <= vrec.size(); o += 8)
				put<uint64_t>(vrec, o, o);
			v.records[223] = vrec;
			vaps.push_back(&v);
		}
	}
	for (int k = 0; k < stations; k++) {
		sim::Iface &v = *vaps[static_cast<size_t>(k) % vaps.size()];
		sim::Mac mac = {0x00,
				0x11,
				static_cast<uint8_t>(k >> 16),
				static_cast<uint8_t>(k >> 8),
				static_cast<uint8_t>(k),
				0x01};
		sim::Bytes e(440, 0);
		put<uint16_t>(e, 0, 440);
		memcpy(e.data() + 45, mac.data(), 6);
		put<uint32_t>(e, 100, 1000u + static_cast<uint32_t>(k));
		put<uint32_t>(e, 204, 500);
		v.stations.push_back(e);
		sim::Bytes st(1576, 0);
		for (size_t o = 0; o + 4 <= st.size(); o += 4)
			put<uint32_t>(st, o, static_cast<uint32_t>(o));
		v.station_stats[mac] = st;
	}
}

stats_hdr *level1(collector *c)
{
	stats_hdr *result = nullptr;
	norvis_config cfg = {};
	cfg.level = STATS_LEVEL_AP;
	cfg.cb_ctx = &result;
	cfg.result_cb_ex = [](stats_hdr *res, void *ctx, norvis_config *) {
		*static_cast<stats_hdr **>(ctx) = res;
	};
	norvis_get(c, &cfg);
	return result;
}

void per_station(benchmark::State &state, int stations)
{
	state.counters["per_station"] =
		benchmark::Counter(stations, benchmark::Counter::kIsIterationInvariantRate |
						     benchmark::Counter::kInvert);
}

int count_nodes(stats_hdr *res)
{
	int n = 0;
	for (stats_hdr *h = res; h; h = norvis_get_next(h))
		n += h->type == STATS_LEVEL_NODE;
	return n;
}

void clear_log_untimed(benchmark::State &state)
{
	state.PauseTiming();
	sim::Router::get().clear_log();
	state.ResumeTiming();
}

/* ---- the minimal loop: the request's driver calls into plain buffers ---- */

constexpr size_t NODE_SIZE = sizeof(nodelevel_stats);
constexpr size_t ENTRY_LEN = 440;
constexpr size_t ENTRY_MAC = 45;
constexpr size_t LIST_PART = 3072;
constexpr size_t STA_RECORD = 1576;

struct Baseline {
	wifi_socket_context ctx = {};
	int sock = -1;
	/* Names from the directory; the VAPs' radios (by MAC, as the request matches them). */
	char radios[8][16] = {};
	uint8_t radio_mac[8][6] = {};
	int nradios = 0;
	char vaps[64][16] = {};
	int vap_radio[64] = {};
	int nvaps = 0;
	/* Node objects, one per station, in list order, and the first node of each VAP. */
	void **nodes = nullptr;
	size_t nnodes = 0;
	size_t vap_first[65] = {};
	uint8_t list[22000];
	uint8_t work[81696];
	uint8_t radio_rec[336];
	uint8_t vap_rec[1612];
	uint8_t sta_rec[3072];
};
Baseline *g_base;

int32_t getparam(const char *ifname, int param)
{
	int32_t v = 0;
	wifi_cmd_desc d = {};
	d.data = &v;
	d.length = 4;
	wifi_cfg80211_send_getparam_command(&g_base->ctx.cmd_ctx, 200, param, ifname, &d, 4);
	return v;
}

void generic(const char *ifname, int cmd, void *buf, size_t len, size_t cmd_len,
	     wifi_reply_cb cb = nullptr)
{
	wifi_cmd_desc d = {};
	d.data = buf;
	d.length = len;
	d.reply_cb = cb;
	wifi_cfg80211_send_generic_command(&g_base->ctx.cmd_ctx, 74, cmd, ifname, &d, cmd_len);
}

void hwaddr_flags(const char *name, uint8_t *mac)
{
	struct ifreq ifr;
	memset(&ifr, 0, sizeof ifr);
	memcpy(ifr.ifr_name, name, strnlen(name, 15));
	ioctl(g_base->sock, SIOCGIFHWADDR, &ifr);
	if (mac)
		memcpy(mac, ifr.ifr_hwaddr.sa_data, 6);
	ioctl(g_base->sock, SIOCGIFFLAGS, &ifr);
}

void list_part(wifi_cmd_desc *desc)
{
	Baseline &b = *g_base;
	const auto *p = static_cast<const uint8_t *>(desc->data);
	for (size_t off = 0; off + ENTRY_LEN <= desc->length; off += ENTRY_LEN) {
		void *node = calloc(1, NODE_SIZE);
		memcpy(static_cast<uint8_t *>(node) + offsetof(nodelevel_stats, sta_info), p + off,
		       ENTRY_LEN);
		b.nodes[b.nnodes++] = node;
	}
	desc->length = LIST_PART;
}

void baseline_run()
{
	Baseline &b = *g_base;
	memset(&b.ctx, 0, sizeof b.ctx);
	for (int i = 0; i < 3; i++) {
		char path[40];
		snprintf(path, sizeof path, "/sys/class/net/wifi%d/phy80211/", i);
		if (FILE *f = fopen(path, "r"))
			fclose(f);
	}
	b.ctx.mode = static_cast<uint8_t>(get_config_mode_type());
	init_socket_context(&b.ctx, 779, 781);
	b.sock = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);

	b.nradios = b.nvaps = 0;
	DIR *d = opendir("/sys/class/net/");
	while (struct dirent *de = readdir(d)) {
		if (!strncmp(de->d_name, "wifi", 4)) {
			memcpy(b.radios[b.nradios++], de->d_name, strnlen(de->d_name, 15) + 1);
		} else if (de->d_name[0] != '.') {
			char path[300];
			snprintf(path, sizeof path, "/sys/class/net/%s/parent", de->d_name);
			if (FILE *f = fopen(path, "r")) {
				fclose(f);
				memcpy(b.vaps[b.nvaps++], de->d_name, strnlen(de->d_name, 15) + 1);
			}
		}
	}
	closedir(d);

	b.nnodes = 0;
	for (int i = 0; i < b.nradios; i++)
		hwaddr_flags(b.radios[i], b.radio_mac[i]);
	for (int i = 0; i < b.nvaps; i++) {
		uint8_t mac[6];
		hwaddr_flags(b.vaps[i], mac);
		for (int k = 0; k < b.nradios; k++)
			if (!memcmp(mac + 1, b.radio_mac[k] + 1, 5)) {
				b.vap_radio[i] = k;
				break;
			}
		getparam(b.vaps[i], 616);
		b.vap_first[i] = b.nnodes;
		generic(b.vaps[i], 214, b.list, LIST_PART, LIST_PART, list_part);
	}
	b.vap_first[b.nvaps] = b.nnodes;

	for (int i = 0; i < b.nradios; i++) {
		struct {
			uint32_t size;
			void *addr;
			int32_t res;
			uint32_t z;
		} req = {sizeof b.work, b.work, -1, 0};
		generic(b.radios[i], 220, &req, sizeof req, sizeof req);
		memset(b.radio_rec, 0, sizeof b.radio_rec);
		generic(b.radios[i], 219, b.radio_rec, sizeof b.radio_rec, sizeof b.radio_rec);
		getparam(b.radios[i], 0x1000 | 89);
		for (int v = 0; v < b.nvaps; v++) {
			if (b.vap_radio[v] != i)
				continue;
			memset(b.vap_rec, 0, sizeof b.vap_rec);
			generic(b.vaps[v], 223, b.vap_rec, sizeof b.vap_rec, sizeof b.vap_rec);
			for (int p : {706, 707, 708, 709, 260, 261})
				getparam(b.vaps[v], p);
			for (size_t n = b.vap_first[v]; n < b.vap_first[v + 1]; n++) {
				auto *node = static_cast<uint8_t *>(b.nodes[n]);
				getparam(b.radios[i], 0x1000 | 114);
				memset(b.sta_rec, 0, sizeof b.sta_rec);
				memcpy(b.sta_rec,
				       node + offsetof(nodelevel_stats, sta_info) + ENTRY_MAC, 6);
				generic(b.vaps[v], 224, b.sta_rec, STA_RECORD, sizeof b.sta_rec);
				/* The counters go into the object before its entry. */
				memcpy(node + sizeof(stats_hdr), b.sta_rec,
				       offsetof(nodelevel_stats, sta_info) - sizeof(stats_hdr));
			}
		}
	}
	destroy_socket_context(&b.ctx);
	close(b.sock);
	for (size_t n = 0; n < b.nnodes; n++)
		free(b.nodes[n]);
}

/* The driver requests of a log: kind, interface and numbers, in order. */
std::vector<std::string> requests(const std::vector<sim::Command> &log)
{
	std::vector<std::string> out;
	for (const sim::Command &c : log)
		out.push_back(std::to_string(static_cast<int>(c.kind)) + " " + c.ifname + " " +
			      std::to_string(c.vendor_cmd) + " " + std::to_string(c.sub_cmd) + " " +
			      std::to_string(c.cmd) + " " + std::to_string(c.param) + " " +
			      std::to_string(c.ioctl));
	return out;
}

/*
 * Why the baseline does not ask the driver exactly what a request on `c`
 * asks (empty when it does).  The AP is built and g_base set.
 */
std::string check_baseline(collector *c, int stations)
{
	sim::Router &r = sim::Router::get();
	r.clear_log();
	stats_hdr *res = level1(c);
	std::vector<std::string> lib = requests(r.log());
	if (res)
		norvis_destroy(res);
	r.clear_log();
	baseline_run();
	std::vector<std::string> base = requests(r.log());
	if (lib == base && g_base->nnodes == static_cast<size_t>(stations))
		return {};
	size_t i = 0;
	while (i < lib.size() && i < base.size() && lib[i] == base[i])
		i++;
	std::string at = i < lib.size() ? lib[i] : "(end)";
	std::string got = i < base.size() ? base[i] : "(end)";
	return "baseline differs at request " + std::to_string(i) + ": library " + at +
	       ", baseline " + got;
}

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
		clear_log_untimed(state);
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

void BM_Baseline(benchmark::State &state)
{
	int stations = static_cast<int>(state.range(0));
	build_ap(stations);
	auto *b = new Baseline;
	b->nodes = static_cast<void **>(calloc(static_cast<size_t>(stations), sizeof(void *)));
	g_base = b;

	collector *c = collector_create(1);
	std::string error = check_baseline(c, stations);
	collector_destroy(c);
	if (!error.empty())
		state.SkipWithError(error.c_str());
	for (auto _ : state) {
		clear_log_untimed(state);
		baseline_run();
	}
	free(b->nodes);
	delete b;
	per_station(state, stations);
}

double thread_cpu_ns()
{
	struct timespec ts;
	clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
	return static_cast<double>(ts.tv_sec) * 1e9 + static_cast<double>(ts.tv_nsec);
}

/*
 * The request and the minimal loop on the same simulated AP, one of each
 * per iteration, in alternating order, so that both see the same heap,
 * the same driver state and the same machine load.  Each is timed on
 * this thread's CPU clock; "ratio" is the request's time over the
 * baseline's for the repetition.
 */
void BM_RequestVsBaseline(benchmark::State &state)
{
	int stations = static_cast<int>(state.range(0));
	build_ap(stations);
	sim::Router &r = sim::Router::get();
	auto *b = new Baseline;
	b->nodes = static_cast<void **>(calloc(static_cast<size_t>(stations), sizeof(void *)));
	g_base = b;
	collector *c = collector_create(1);
	std::string error = check_baseline(c, stations);
	if (!error.empty())
		state.SkipWithError(error.c_str());
	double lib = 0, base = 0;
	bool lib_first = true;
	for (auto _ : state) {
		for (int k = 0; k < 2; k++) {
			bool run_lib = (k == 0) == lib_first;
			r.clear_log();
			double t0 = thread_cpu_ns();
			if (run_lib) {
				stats_hdr *res = level1(c);
				if (!res) {
					state.SkipWithError("no result");
					break;
				}
				norvis_destroy(res);
				lib += thread_cpu_ns() - t0;
			} else {
				baseline_run();
				base += thread_cpu_ns() - t0;
			}
		}
		lib_first = !lib_first;
	}
	collector_destroy(c);
	free(b->nodes);
	delete b;
	if (base > 0)
		state.counters["ratio"] = lib / base;
}

/* ---- recorded stdio calls of one print ---- */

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

/* The recursive print of a level-1 result, or the replay of its stdio calls. */
void print_bench(benchmark::State &state, bool replayed)
{
	int stations = static_cast<int>(state.range(0));
	PrintSetup s(stations);
	if (!s.error.empty())
		state.SkipWithError(s.error.c_str());
	else if (replayed)
		for (auto _ : state)
			replay(s.out, s.calls);
	else
		for (auto _ : state)
			norvis_print(s.out, s.res, 1);
	per_station(state, stations);
}

void BM_RecursivePrint(benchmark::State &state) { print_bench(state, false); }
void BM_PrintBaseline(benchmark::State &state) { print_bench(state, true); }

BENCHMARK(BM_Level1Request)->Arg(64)->Arg(512)->Arg(4096)->Arg(8192)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Baseline)->Arg(64)->Arg(512)->Arg(4096)->Arg(8192)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RequestVsBaseline)
	->Arg(64)
	->Arg(512)
	->Arg(4096)
	->Arg(8192)
	->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecursivePrint)
	->Arg(64)
	->Arg(512)
	->Arg(4096)
	->Arg(8192)
	->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrintBaseline)->Arg(64)->Arg(512)->Arg(4096)->Arg(8192)->Unit(benchmark::kMillisecond);

/* Keeps the CPU time per iteration of every run (the median when repeated). */
class Collect : public benchmark::ConsoleReporter {
public:
	std::map<std::string, std::vector<double>> runs;
	std::map<std::string, double> medians;
	/* The "ratio" counter of each run, and its median when repeated. */
	std::map<std::string, std::vector<double>> ratios;
	std::map<std::string, double> median_ratios;
	std::vector<std::string> errors;

	void ReportRuns(const std::vector<Run> &report) override
	{
		for (const Run &r : report) {
			if (r.error_occurred) {
				errors.push_back(r.benchmark_name() + ": " + r.error_message);
				continue;
			}
			std::string name = r.run_name.str();
			auto counted = r.counters.find("ratio");
			if (r.run_type == Run::RT_Aggregate) {
				if (r.aggregate_name == "median") {
					medians[name] = r.GetAdjustedCPUTime();
					if (counted != r.counters.end())
						median_ratios[name] = counted->second;
				}
			} else {
				runs[name].push_back(r.GetAdjustedCPUTime());
				if (counted != r.counters.end())
					ratios[name].push_back(counted->second);
			}
		}
		ConsoleReporter::ReportRuns(report);
	}
	/* CPU time per iteration of benchmark `name`, or a negative value. */
	double time(const std::string &name) const { return median(medians, runs, name); }
	/* The median per-repetition ratio of benchmark `name`, or a negative value. */
	double ratio(const std::string &name) const { return median(median_ratios, ratios, name); }

private:
	static double median(const std::map<std::string, double> &aggregated,
			     const std::map<std::string, std::vector<double>> &each,
			     const std::string &name)
	{
		if (auto m = aggregated.find(name); m != aggregated.end())
			return m->second;
		auto r = each.find(name);
		if (r == each.end() || r->second.empty())
			return -1;
		std::vector<double> v = r->second;
		std::sort(v.begin(), v.end());
		return v[v.size() / 2];
	}
};

void goal(const std::string &what, double ratio, double target)
{
	if (ratio < 0) {
		printf("goal: %s = n/a  (goal <= %.1fx) NOT MET\n", what.c_str(), target);
		return;
	}
	printf("goal: %s = %.2fx  (goal <= %.1fx) %s\n", what.c_str(), ratio, target,
	       ratio <= target ? "met" : "NOT MET");
}

double ratio(const Collect &c, const std::string &a, const std::string &b, double scale = 1)
{
	double ta = c.time(a), tb = c.time(b);
	return ta > 0 && tb > 0 ? ta / tb * scale : -1;
}

} /* namespace */

int main(int argc, char **argv)
{
	/* Repetitions of the benchmarks are interleaved unless asked otherwise. */
	std::vector<char *> args(argv, argv + argc);
	static char interleave[] = "--benchmark_enable_random_interleaving=true";
	args.insert(args.begin() + 1, interleave);
	int n = static_cast<int>(args.size());
	benchmark::Initialize(&n, args.data());
	if (benchmark::ReportUnrecognizedArguments(n, args.data()))
		return 1;
	Collect report;
	benchmark::RunSpecifiedBenchmarks(&report);
	benchmark::Shutdown();

	auto name = [](const char *bm, int size) {
		return std::string(bm) + "/" + std::to_string(size);
	};
	if (report.time(name("BM_Level1Request", 64)) > 0 &&
	    report.time(name("BM_Level1Request", 8192)) > 0)
		goal("norvis per-station cost 8192 vs 64 stations",
		     ratio(report, name("BM_Level1Request", 8192), name("BM_Level1Request", 64),
			   64.0 / 8192),
		     1.2);
	/* From the paired runs where they ran, else from the separate ones. */
	for (int size : SIZES) {
		double paired = report.ratio(name("BM_RequestVsBaseline", size));
		if (paired > 0)
			goal("norvis request vs minimal loop at " + std::to_string(size) +
				     " stations",
			     paired, 1.2);
		else if (report.time(name("BM_Level1Request", size)) > 0 ||
			 report.time(name("BM_Baseline", size)) > 0)
			goal("norvis request vs minimal loop at " + std::to_string(size) +
				     " stations",
			     ratio(report, name("BM_Level1Request", size),
				   name("BM_Baseline", size)),
			     1.2);
	}
	for (int size : SIZES)
		if (report.time(name("BM_RecursivePrint", size)) > 0 ||
		    report.time(name("BM_PrintBaseline", size)) > 0)
			goal("norvis recursive print vs the same fprintf calls at " +
				     std::to_string(size) + " stations",
			     ratio(report, name("BM_RecursivePrint", size),
				   name("BM_PrintBaseline", size)),
			     1.1);
	for (const std::string &e : report.errors)
		fprintf(stderr, "norvis_bench: %s\n", e.c_str());
	return report.errors.empty() ? 0 : 1;
}
