/*
 * The level-1 request against the minimal loop that does its work: the
 * same driver commands, ioctls and sysfs opens, in the same order; the
 * same allocations (the request copy, the AP, the two name vectors and
 * their 16-byte slots, a zeroed object per radio, VAP and station, the
 * zeroed 81696-byte work buffer per radio, the 22000-byte station-list
 * buffer per VAP, of which the 3072 bytes sent are cleared, the zeroed VAP
 * record); and the same copies: each name into its slot and its object,
 * each station's entry into its node, and the station record's bytes into
 * the node's counters before and after the entry, with the five values
 * taken from the entry.  Before it is timed, the loop is checked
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
constexpr size_t RADIO_SLOTS = 4;
constexpr size_t VAP_SLOTS = 60;
constexpr size_t NAME_SLOT = 16;
constexpr size_t WORK_LEN = 81696;
constexpr size_t LIST_LEN = 22000;
constexpr size_t VAP_RECORD = 1612;
/* The node's counters after the entry (from its MAC on) take the record's bytes too. */
constexpr size_t NODE_TAIL = offsetof(nodelevel_stats, excessive_retries_ac);

struct Baseline {
	wifi_socket_context ctx = {};
	int sock = -1;
	/* Names from the directory, in their slots; then the objects, and the VAPs' radios. */
	char **radio_names = nullptr;
	char **vap_names = nullptr;
	radiolevel_stats *radios[MAX_RADIOS] = {};
	int nradios = 0;
	vaplevel_stats *vaps[MAX_VAPS] = {};
	int vap_radio[MAX_VAPS] = {};
	int nvaps = 0;
	/* Node objects, one per station, in list order, and the first node of each VAP. */
	void **nodes = nullptr;
	size_t nnodes = 0;
	size_t vap_first[MAX_VAPS + 1] = {};
	uint8_t radio_rec[336];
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
		auto *node = static_cast<uint8_t *>(calloc(1, NODE_SIZE));
		memcpy(node + offsetof(nodelevel_stats, macaddr), p + off + ENTRY_MAC, 6);
		memcpy(node + offsetof(nodelevel_stats, sta_info), p + off, ENTRY_LEN);
		b.nodes[b.nnodes++] = node;
	}
	desc->length = LIST_PART;
}

/* A name vector: the pointer array and a 16-byte block per slot. */
char **name_vector(size_t slots)
{
	auto **items = static_cast<char **>(calloc(slots, sizeof(char *)));
	for (size_t i = 0; i < slots; i++)
		items[i] = static_cast<char *>(calloc(1, NAME_SLOT));
	return items;
}

void free_names(char **items, size_t slots)
{
	for (size_t i = 0; i < slots; i++)
		free(items[i]);
	free(items);
}

/* The radio and VAP names of the directory, into their vectors' slots. */
void list_names(Baseline &b)
{
	b.nradios = b.nvaps = 0;
	b.radio_names = name_vector(RADIO_SLOTS);
	b.vap_names = name_vector(VAP_SLOTS);
	DIR *d = opendir("/sys/class/net/");
	while (struct dirent *de = readdir(d)) {
		if (!strncmp(de->d_name, "wifi", 4)) {
			memcpy(b.radio_names[b.nradios++], de->d_name, strnlen(de->d_name, 15) + 1);
		} else if (de->d_name[0] != '.') {
			char path[300];
			snprintf(path, sizeof path, "/sys/class/net/%s/parent", de->d_name);
			if (FILE *f = fopen(path, "r")) {
				fclose(f);
				memcpy(b.vap_names[b.nvaps++], de->d_name,
				       strnlen(de->d_name, 15) + 1);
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
		if (!memcmp(mac + 1, b.radios[k]->macaddr + 1, 5))
			return k;
		char path[300], parent[16] = {};
		snprintf(path, sizeof path, "/sys/class/net/%s/parent", vap);
		if (FILE *f = fopen(path, "r")) {
			bool read = fgets(parent, sizeof parent, f) != nullptr;
			fclose(f);
			if (read && !strncmp(parent, b.radios[k]->ifname, 5))
				return k;
		}
	}
	return 0;
}

/* The radio objects; then each VAP's object and station list, after its radio is found. */
void list_stations(Baseline &b)
{
	b.nnodes = 0;
	for (int i = 0; i < b.nradios; i++) {
		radiolevel_stats *r = b.radios[i] =
			static_cast<radiolevel_stats *>(calloc(1, sizeof(radiolevel_stats)));
		memcpy(r->ifname, b.radio_names[i], NAME_SLOT);
		hwaddr_flags(r->ifname, r->macaddr);
	}
	for (int i = 0; i < b.nvaps; i++) {
		vaplevel_stats *v = b.vaps[i] =
			static_cast<vaplevel_stats *>(calloc(1, sizeof(vaplevel_stats)));
		memcpy(v->ifname, b.vap_names[i], NAME_SLOT);
		hwaddr_flags(v->ifname, v->macaddr);
		b.vap_radio[i] = radio_of(b, v->ifname, v->macaddr);
		getparam(v->ifname, 616);
		b.vap_first[i] = b.nnodes;
		auto *list = static_cast<uint8_t *>(malloc(LIST_LEN));
		memset(list, 0, LIST_PART);
		generic(v->ifname, 214, list, LIST_PART, LIST_PART, list_part);
		free(list);
	}
	b.vap_first[b.nvaps] = b.nnodes;
	free_names(b.radio_names, RADIO_SLOTS);
	free_names(b.vap_names, VAP_SLOTS);
}

/* Each radio's format and record, then each of its VAPs and their stations. */
void gather(Baseline &b)
{
	for (int i = 0; i < b.nradios; i++) {
		const char *radio = b.radios[i]->ifname;
		auto *work = static_cast<uint8_t *>(calloc(1, WORK_LEN));
		struct {
			uint32_t size;
			void *addr;
			int32_t res;
			uint32_t z;
		} req = {WORK_LEN, work, -1, 0};
		generic(radio, 220, &req, sizeof req, sizeof req);
		memset(b.radio_rec, 0, sizeof b.radio_rec);
		generic(radio, 219, b.radio_rec, sizeof b.radio_rec, sizeof b.radio_rec);
		getparam(radio, 0x1000 | 89);
		for (int v = 0; v < b.nvaps; v++) {
			if (b.vap_radio[v] != i)
				continue;
			const char *vap = b.vaps[v]->ifname;
			auto *vap_rec = static_cast<uint8_t *>(calloc(1, VAP_RECORD));
			generic(vap, 223, vap_rec, VAP_RECORD, VAP_RECORD);
			for (int p : {706, 707, 708, 709, 260, 261})
				getparam(vap, p);
			free(vap_rec);
			for (size_t n = b.vap_first[v]; n < b.vap_first[v + 1]; n++) {
				auto *node = static_cast<uint8_t *>(b.nodes[n]);
				const uint8_t *entry = node + offsetof(nodelevel_stats, sta_info);
				getparam(radio, 0x1000 | 114);
				memset(b.sta_rec, 0, sizeof b.sta_rec);
				memcpy(b.sta_rec, node + offsetof(nodelevel_stats, macaddr), 6);
				generic(vap, 224, b.sta_rec, STA_RECORD, sizeof b.sta_rec);
				/* The counters go into the object before and after its entry. */
				memcpy(node + sizeof(stats_hdr), b.sta_rec,
				       offsetof(nodelevel_stats, sta_info) - sizeof(stats_hdr));
				memcpy(node + NODE_TAIL, b.sta_rec + NODE_TAIL - sizeof(stats_hdr),
				       NODE_SIZE - NODE_TAIL);
				/* The rates, width and capabilities from the entry. */
				auto *st = reinterpret_cast<nodelevel_stats *>(node);
				memcpy(&st->avg_tx_rate, entry + 100, 4);
				memcpy(&st->avg_rx_rate, entry + 204, 4);
				st->chan_width = entry[236];
				uint16_t ht;
				memcpy(&ht, entry + 200, 2);
				st->ht_caps = ht;
				memcpy(&st->vht_caps, entry + 240, 4);
			}
		}
		free(work);
	}
}

void baseline_run()
{
	Baseline &b = *g_base;
	void *copy = calloc(1, sizeof(norvis_config));
	void *ap = calloc(1, sizeof(aplevel_stats));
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
	for (int i = 0; i < b.nvaps; i++)
		free(b.vaps[i]);
	for (int i = 0; i < b.nradios; i++)
		free(b.radios[i]);
	free(ap);
	free(copy);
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
