/*
 * The level-1 request against the minimal loop that does its work: the
 * same driver commands, ioctls and sysfs opens, in the same order, into
 * plain buffers, copying each station's entry and record into a zeroed
 * object of the node's size.  Before it is timed, the loop is checked
 * against the simulated router's log of a request: every command and
 * every open, in number and order; a difference fails the run (and the
 * smoke test).  Both run in the same iteration, alternating, on the
 * thread's CPU clock (benchkit::paired).
 */
#include <dirent.h>
#include <net/if.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "ap_fixture.hpp"
#include "benchkit_sim.hpp"
#include "goals.hpp"
#include "simrouter.hpp"
#include "wifi_channel.h"

namespace norvis_bench {

namespace {

constexpr size_t NODE_SIZE = sizeof(nodelevel_stats);
constexpr size_t ENTRY_LEN = 440;
constexpr size_t ENTRY_MAC = 45;
constexpr size_t LIST_PART = 3072;
constexpr size_t STA_RECORD = 1576;
constexpr int MAX_RADIOS = 8;
constexpr int MAX_VAPS = 64;

struct Baseline {
	wifi_socket_context ctx = {};
	int sock = -1;
	/* Names from the directory; the VAPs' radios (matched as the request matches them). */
	char radios[MAX_RADIOS][16] = {};
	uint8_t radio_mac[MAX_RADIOS][6] = {};
	int nradios = 0;
	char vaps[MAX_VAPS][16] = {};
	int vap_radio[MAX_VAPS] = {};
	int nvaps = 0;
	/* Node objects, one per station, in list order, and the first node of each VAP. */
	void **nodes = nullptr;
	size_t nnodes = 0;
	size_t vap_first[MAX_VAPS + 1] = {};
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

/* The radio and VAP names of the directory. */
void list_names(Baseline &b)
{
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
}

/*
 * The VAP's radio, tried in order: by MAC bytes 2-6, else by the first 5
 * characters of the VAP's parent file, which is read again for every
 * radio whose MAC differs (as the request reads it).
 */
int radio_of(Baseline &b, const char *vap, const uint8_t *mac)
{
	for (int k = 0; k < b.nradios; k++) {
		if (!memcmp(mac + 1, b.radio_mac[k] + 1, 5))
			return k;
		char path[300], parent[16] = {};
		snprintf(path, sizeof path, "/sys/class/net/%s/parent", vap);
		if (FILE *f = fopen(path, "r")) {
			bool read = fgets(parent, sizeof parent, f) != nullptr;
			fclose(f);
			if (read && !strncmp(parent, b.radios[k], 5))
				return k;
		}
	}
	return 0;
}

/* Station list of each VAP, after its radio is found. */
void list_stations(Baseline &b)
{
	b.nnodes = 0;
	for (int i = 0; i < b.nradios; i++)
		hwaddr_flags(b.radios[i], b.radio_mac[i]);
	for (int i = 0; i < b.nvaps; i++) {
		uint8_t mac[6];
		hwaddr_flags(b.vaps[i], mac);
		b.vap_radio[i] = radio_of(b, b.vaps[i], mac);
		getparam(b.vaps[i], 616);
		b.vap_first[i] = b.nnodes;
		generic(b.vaps[i], 214, b.list, LIST_PART, LIST_PART, list_part);
	}
	b.vap_first[b.nvaps] = b.nnodes;
}

/* Each radio's format and record, then each of its VAPs and their stations. */
void gather(Baseline &b)
{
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
	list_names(b);
	list_stations(b);
	gather(b);
	destroy_socket_context(&b.ctx);
	close(b.sock);
	for (size_t n = 0; n < b.nnodes; n++)
		free(b.nodes[n]);
}

/*
 * Why the loop does not ask the driver and sysfs exactly what a request
 * on `c` asks (empty when it does).  The AP is built and g_base set.
 */
std::string check_baseline(collector *c, int stations)
{
	benchkit::driver_log lib = benchkit::logged([c] {
		if (stats_hdr *res = level1(c))
			norvis_destroy(res);
	});
	benchkit::driver_log base = benchkit::logged(baseline_run);
	std::string why = benchkit::difference(lib, base);
	if (why.empty() && g_base->nnodes != static_cast<size_t>(stations))
		why = "baseline made " + std::to_string(g_base->nnodes) + " nodes";
	return why;
}

void BM_RequestVsBaseline(benchmark::State &state)
{
	int stations = static_cast<int>(state.range(0));
	build_ap(stations);
	auto *b = new Baseline;
	b->nodes = static_cast<void **>(calloc(static_cast<size_t>(stations), sizeof(void *)));
	g_base = b;
	collector *c = collector_create(1);
	std::string error = check_baseline(c, stations);
	if (!error.empty()) {
		state.SkipWithError(error.c_str());
	} else {
		bool failed = false;
		benchkit::paired(
			state,
			[&] {
				stats_hdr *res = level1(c);
				if (res)
					norvis_destroy(res);
				else
					failed = true;
			},
			baseline_run, benchkit::clear_driver_logs);
		if (failed)
			state.SkipWithError("a request had no result");
	}
	collector_destroy(c);
	free(b->nodes);
	delete b;
}

BENCHMARK(BM_RequestVsBaseline)->Arg(64)->Arg(512)->Arg(4096)->Unit(benchmark::kMillisecond);
/* Enough iterations at the largest AP for both orders of the pair. */
BENCHMARK(BM_RequestVsBaseline)
	->Arg(8192)
	->MinTime(LARGE_AP_MIN_TIME)
	->Unit(benchmark::kMillisecond);

} /* namespace */

void request_goals(const benchkit::collector &c)
{
	for (int size : SIZES) {
		std::string name = paired_run_name("BM_RequestVsBaseline", size);
		if (c.ratio(name) >= 0 || c.cpu(name) >= 0)
			benchkit::goal("norvis request vs minimal loop at " + std::to_string(size) +
					       " stations",
				       c.ratio(name), true, 1.1);
	}
}

} /* namespace norvis_bench */
