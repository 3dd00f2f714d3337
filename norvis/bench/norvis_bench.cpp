// Level-1 request and recursive print over simulated access points of 64 to
// 8192 stations, and a baseline that makes the same simulated driver calls
// and copies the same records without the library.
//
//   norvis_bench [--benchmark_filter=...]
//
// "per_station" is the time of one iteration divided by the station count.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <net/if.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "collector_host.h"
#include "norvis.h"
#include "simrouter.hpp"
#include "wifi_channel.h"

namespace {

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

struct Run {
	stats_hdr *result = nullptr;
};

stats_hdr *level1(collector *c)
{
	Run run;
	norvis_config cfg = {};
	cfg.level = STATS_LEVEL_AP;
	cfg.cb_ctx = &run;
	cfg.result_cb_ex = [](stats_hdr *res, void *ctx, norvis_config *) {
		static_cast<Run *>(ctx)->result = res;
	};
	norvis_get(c, &cfg);
	return run.result;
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

void BM_RecursivePrint(benchmark::State &state)
{
	int stations = static_cast<int>(state.range(0));
	build_ap(stations);
	collector *c = collector_create(1);
	stats_hdr *res = level1(c);
	FILE *out = fopen("/dev/null", "w");
	if (!res || !out) {
		state.SkipWithError("setup failed");
	} else {
		for (auto _ : state)
			norvis_print(out, res, 1);
	}
	if (out)
		fclose(out);
	if (res)
		norvis_destroy(res);
	collector_destroy(c);
	per_station(state, stations);
}

/* ---- baseline: the same driver calls and copies, no library ---- */

struct Baseline {
	wifi_socket_context ctx = {};
	int sock = -1;
	std::vector<void *> objs; // one zeroed copy per object, like the library's tree
	uint8_t *list = nullptr;
};
Baseline *g_base;

void *copy_obj(size_t size, const void *src, size_t n)
{
	void *o = calloc(1, size);
	if (src)
		memcpy(o, src, n);
	g_base->objs.push_back(o);
	return o;
}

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

std::vector<uint8_t *> *g_entries;

void baseline_run()
{
	Baseline &b = *g_base;
	memset(&b.ctx, 0, sizeof b.ctx);
	b.ctx.mode = static_cast<uint8_t>(get_config_mode_type());
	init_socket_context(&b.ctx, 779, 781);
	b.sock = socket(AF_INET, SOCK_DGRAM, 0);
	for (int i = 0; i < 3; i++) {
		char path[40];
		snprintf(path, sizeof path, "/sys/class/net/wifi%d/phy80211/", i);
		if (FILE *f = fopen(path, "r"))
			fclose(f);
	}
	std::vector<std::string> radios, vaps;
	DIR *d = opendir("/sys/class/net/");
	while (struct dirent *de = readdir(d)) {
		std::string n = de->d_name;
		if (n.rfind("wifi", 0) == 0) {
			radios.push_back(n);
		} else {
			std::string p = "/sys/class/net/" + n + "/parent";
			if (FILE *f = fopen(p.c_str(), "r")) {
				fclose(f);
				vaps.push_back(n);
			}
		}
	}
	closedir(d);
	auto ifreqs = [&](const std::string &n) {
		struct ifreq ifr = {};
		strncpy(ifr.ifr_name, n.c_str(), sizeof ifr.ifr_name - 1);
		ioctl(b.sock, SIOCGIFHWADDR, &ifr);
		ioctl(b.sock, SIOCGIFFLAGS, &ifr);
	};
	std::vector<std::vector<uint8_t *>> stations(vaps.size());
	for (const std::string &n : radios) {
		ifreqs(n);
		copy_obj(504, nullptr, 0);
	}
	for (size_t i = 0; i < vaps.size(); i++) {
		ifreqs(vaps[i]);
		copy_obj(672, nullptr, 0);
		for (const std::string &n : radios) { // parent file, as the radio match reads it
			std::string p = "/sys/class/net/" + vaps[i] + "/parent";
			if (FILE *f = fopen(p.c_str(), "r")) {
				char line[16];
				bool hit =
					fgets(line, sizeof line, f) && !strncmp(line, n.c_str(), 5);
				fclose(f);
				if (hit)
					break;
			}
		}
		getparam(vaps[i].c_str(), 616);
		g_entries = &stations[i];
		generic(vaps[i].c_str(), 214, b.list, 3072, 3072, [](wifi_cmd_desc *desc) {
			auto *p = static_cast<uint8_t *>(desc->data);
			for (size_t off = 0; off + 440 <= desc->length; off += 440) {
				g_entries->push_back(
					static_cast<uint8_t *>(copy_obj(1960, p + off, 440)));
			}
			desc->length = 3072;
		});
	}
	static uint8_t work[81696], rec[5272], vrec[1612], srec[3072];
	for (const std::string &n : radios) {
		struct {
			uint32_t size;
			void *addr;
			int32_t res;
			uint32_t z;
		} req = {sizeof work, work, -1, 0};
		generic(n.c_str(), 220, &req, sizeof req, sizeof req);
		memset(rec, 0, 336);
		generic(n.c_str(), 219, rec, 336, 336);
		getparam(n.c_str(), 0x1000 | 89);
	}
	for (size_t i = 0; i < vaps.size(); i++) {
		const char *vn = vaps[i].c_str();
		memset(vrec, 0, sizeof vrec);
		generic(vn, 223, vrec, sizeof vrec, sizeof vrec);
		for (int p : {706, 707, 708, 709, 260, 261})
			getparam(vn, p);
		for (uint8_t *node : stations[i]) {
			getparam("wifi0", 0x1000 | 114);
			memset(srec, 0, sizeof srec);
			memcpy(srec, node + 45, 6);
			generic(vn, 224, srec, 1576, 3072);
			memcpy(node + 440, srec, 1520); // the counters, beside the entry
		}
	}
	destroy_socket_context(&b.ctx);
	close(b.sock);
	for (void *o : b.objs)
		free(o);
	b.objs.clear();
}

void BM_Baseline(benchmark::State &state)
{
	int stations = static_cast<int>(state.range(0));
	build_ap(stations);
	Baseline b;
	b.list = static_cast<uint8_t *>(calloc(1, 22000));
	g_base = &b;
	for (auto _ : state)
		baseline_run();
	free(b.list);
	per_station(state, stations);
}

BENCHMARK(BM_Level1Request)->Arg(64)->Arg(512)->Arg(4096)->Arg(8192)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Baseline)->Arg(64)->Arg(512)->Arg(4096)->Arg(8192)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecursivePrint)
	->Arg(64)
	->Arg(512)
	->Arg(4096)
	->Arg(8192)
	->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
