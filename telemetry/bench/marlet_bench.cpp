/*
 * Recursive advance/data access-point request over a simulated SoC of 1 to
 * 4096 stations, against the minimal loop that does its work:
 *
 *  - the loop makes the same driver commands, ioctls and sysfs opens as the
 *    request, in number and order: the radio probes, the channel context,
 *    the ioctl socket, the directory walks, the interface ioctls, the VAP
 *    parameters and station lists, and one statistics command per object
 *    with the same attributes; it parses each reply as the request does and
 *    makes the allocations a reply buffer must hold: one zeroed node per
 *    object of the tree, and per reply a zeroed object, its record and one
 *    zeroed sub-record per group into which the group's payload is copied
 *    once; everything is freed at the end, as the host frees the reply.
 *    Before it is timed, it is checked against the simulated router's log
 *    of a request (commands and opens); a difference fails the run, and
 *    with it the smoke test.
 *  - Both run in the same iteration on the same device, alternating, on the
 *    thread's CPU clock, each timed right after an untimed run of its own
 *    (benchkit::paired_steady); a repetition's ratio is the median of its
 *    iterations' ratios, the goal the median of the per-repetition ratios,
 *    which is also the ratio per object reported (AP, radios, VAPs,
 *    stations), both sides reporting the same objects.
 *
 *   marlet_bench [--benchmark_filter=...] [--benchmark_repetitions=N]
 *
 * A separate, untimed request counts the bytes the library copies with
 * memcpy (an interposer of this program that looks at its caller) against
 * the bytes of group payload the driver sent: each payload byte once, and
 * about 23 bytes of names and addresses per object besides (at 512
 * stations 0.24% over the payload, hence the goal of 1.01x).  After the runs one goal line
 * per size and one for the copies are printed (benchkit::goal).
 */
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <dlfcn.h>
#include <net/if.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <netlink/attr.h>
#include <netlink/msg.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <string>
#include <vector>

#include "benchkit.hpp"
#include "benchkit_sim.hpp"
#include "marlet.h"
#include "marlet_fields.h"
#include "simrouter.hpp"
#include "wifi_channel.h"

namespace {

constexpr int SIZES[] = {1, 64, 512, 4096};

/* ---- memcpy of the library, counted on demand ---- */

std::atomic<bool> g_counting{false};
std::atomic<unsigned long long> g_copied{0};
void *g_marlet_base;

} /* namespace */

/* Set in main(); until then (and while dlsym runs) copies go byte by byte. */
using memcpy_fn = void *(*)(void *, const void *, size_t);
memcpy_fn g_real_memcpy;

extern "C" void *memcpy(void *dst, const void *src, size_t n)
{
	if (g_counting.load(std::memory_order_relaxed)) {
		Dl_info info;
		if (dladdr(__builtin_return_address(0), &info) && info.dli_fbase == g_marlet_base)
			g_copied += n;
	}
	if (!g_real_memcpy) {
		auto *d = static_cast<volatile unsigned char *>(dst);
		const auto *s = static_cast<const unsigned char *>(src);
		for (size_t i = 0; i < n; i++)
			d[i] = s[i];
		return dst;
	}
	return g_real_memcpy(dst, src, n);
}

namespace {

/* ---- the device ---- */

struct Shape {
	int radios, vaps_per_radio;
};
Shape shape_for(int stations)
{
	if (stations <= 1)
		return {1, 1};
	if (stations <= 64)
		return {1, 4};
	if (stations <= 512)
		return {2, 8};
	return {2, 16};
}

/* Nested statistics attribute of each group. */
const std::map<std::string, uint16_t> GROUP_IDS = {
	{"ME", 1},       {"TX", 2},         {"RX", 3},      {"AST", 4},     {"CFR", 5},
	{"FWD", 6},      {"RAW", 7},        {"TSO", 8},     {"TWT", 9},     {"VOW", 10},
	{"WDI", 11},     {"WMI", 12},       {"IGMP", 13},   {"LINK", 14},   {"MESH", 15},
	{"RATE", 16},    {"NAWDS", 17},     {"DELAY", 18},  {"JITTER", 19}, {"TXCAP", 20},
	{"MONITOR", 21}, {"SAWFDELAY", 22}, {"SAWFTX", 23}, {"DETER", 24},
};

struct Group {
	uint16_t id;
	size_t size;
};
/* The advance data groups of each object type (STA, VAP, RADIO, AP). */
std::map<uint32_t, std::vector<Group>> advance_data_groups()
{
	std::map<uint32_t, std::vector<Group>> g;
#define BENCH_GROUP(rec, field, group, size) \
	if (GROUP_IDS.count(#group))         \
		v.push_back({GROUP_IDS.at(#group), size});
#define BENCH_LAYOUT(level, obj, type, rec, SLOTS)                   \
	if (level == STATS_LVL_ADVANCE && type == STATS_TYPE_DATA) { \
		std::vector<Group> v;                                \
		SLOTS(BENCH_GROUP)                                   \
		g[obj] = v;                                          \
	}
	MARLET_LAYOUTS(BENCH_LAYOUT)
	return g;
}
const std::map<uint32_t, std::vector<Group>> GROUPS = advance_data_groups();

sim::Bytes attr(uint16_t type, const sim::Bytes &payload)
{
	size_t len = 4 + payload.size();
	sim::Bytes b((len + 3) & ~size_t{3}, 0);
	b[0] = static_cast<uint8_t>(len);
	b[1] = static_cast<uint8_t>(len >> 8);
	b[2] = static_cast<uint8_t>(type);
	b[3] = static_cast<uint8_t>(type >> 8);
	std::copy(payload.begin(), payload.end(), b.begin() + 4);
	return b;
}
sim::Bytes text_nul(const std::string &s)
{
	sim::Bytes b(s.begin(), s.end());
	b.push_back(0);
	return b;
}

/* The driver's reply to one object: its identity, its parent, every group full. */
sim::Bytes reply_for(uint32_t obj, const sim::Bytes &id, const std::string &parent, size_t *payload)
{
	sim::Bytes groups;
	for (const Group &g : GROUPS.at(obj)) {
		sim::Bytes a = attr(g.id, sim::Bytes(g.size, static_cast<uint8_t>(g.id)));
		groups.insert(groups.end(), a.begin(), a.end());
		*payload += g.size;
	}
	sim::Bytes b;
	for (const sim::Bytes &a :
	     {attr(1, {STATS_LVL_ADVANCE}), attr(2, {static_cast<uint8_t>(obj)}), attr(3, id),
	      attr(5, text_nul(parent)), attr(6, {STATS_TYPE_DATA}), attr(7 | 0x8000, groups)})
		b.insert(b.end(), a.begin(), a.end());
	return b;
}

struct Device {
	int stations = 0;
	int objects = 0;
	size_t payload = 0;                        /* group payload bytes of one request */
	std::map<std::string, sim::Bytes> replies; /* by interface, or "sta:<mac>" */
};
Device g_dev;

std::string mac_key(const sim::Bytes &mac) { return "sta:" + std::string(mac.begin(), mac.end()); }

void build_device(int stations)
{
	sim::Router &r = sim::Router::get();
	r.reset();
	g_dev = Device{};
	g_dev.stations = stations;
	Shape s = shape_for(stations);
	std::vector<std::string> radios;
	std::vector<sim::Iface *> vaps;
	size_t payload = 0;
	g_dev.objects = 1;
	for (int ri = 0; ri < s.radios; ri++) {
		std::string rn = "wifi" + std::to_string(ri);
		sim::Mac rmac = {0x00, 0x03, 0x7f, 0x10, 0x00, static_cast<uint8_t>(ri)};
		r.add_radio(rn, rmac);
		radios.push_back(rn);
		g_dev.replies[rn] = reply_for(STATS_OBJ_RADIO, text_nul(rn), "soc0", &payload);
		g_dev.objects++;
		for (int vi = 0; vi < s.vaps_per_radio; vi++) {
			std::string vn = "ath" + std::to_string(ri * 100 + vi);
			sim::Mac vmac = rmac;
			vmac[0] = static_cast<uint8_t>(0x02 + 4 * vi);
			sim::Iface &v = r.add_vap(vn, rn, vmac);
			v.set_param(200, 616, 6);
			v.set_param_text(200, 798, "");
			vaps.push_back(&v);
			g_dev.replies[vn] = reply_for(STATS_OBJ_VAP, text_nul(vn), rn, &payload);
			g_dev.objects++;
		}
	}
	r.add_soc("soc0", radios);
	/* The access point is asked on its first radio, and answers as the SoC. */
	g_dev.replies["ap"] = reply_for(STATS_OBJ_AP, text_nul("soc0"), "", &payload);
	for (int k = 0; k < stations; k++) {
		sim::Iface &v = *vaps[static_cast<size_t>(k) % vaps.size()];
		sim::Mac mac = {0x00,
				0x11,
				static_cast<uint8_t>(k >> 16),
				static_cast<uint8_t>(k >> 8),
				static_cast<uint8_t>(k),
				0x01};
		sim::Bytes e(440, 0);
		e[0] = 440 & 0xff;
		e[1] = 440 >> 8;
		memcpy(e.data() + 45, mac.data(), 6);
		v.stations.push_back(e);
		sim::Bytes m(mac.begin(), mac.end());
		g_dev.replies[mac_key(m)] = reply_for(STATS_OBJ_STA, m, v.name, &payload);
		g_dev.objects++;
	}
	g_dev.payload = payload;
	r.on_vendor(334, [](const std::string &ifname, const sim::Bytes &attrs) {
		sim::Reply rep;
		auto obj = sim::vendor_attr(attrs, 2);
		if (!obj || obj->empty())
			return rep;
		std::string key = ifname;
		if ((*obj)[0] == STATS_OBJ_AP)
			key = "ap";
		else if ((*obj)[0] == STATS_OBJ_STA)
			key = mac_key(sim::vendor_attr(attrs, 6).value_or(sim::Bytes{}));
		auto it = g_dev.replies.find(key);
		if (it != g_dev.replies.end())
			rep.parts.push_back(it->second);
		return rep;
	});
}

marlet_request ap_request(marlet_reply_buffer *reply)
{
	marlet_request q{};
	q.level = STATS_LVL_ADVANCE;
	q.obj = STATS_OBJ_AP;
	q.stats_type = STATS_TYPE_DATA;
	q.recursive = 1;
	q.feat_flags = 0x1ffffbf;
	q.reply = reply;
	return q;
}

int count_objects(const marlet_reply_buffer &reply)
{
	int n = 0;
	for (const stats_obj *o = reply.head; o; o = o->next)
		n += o->stats != nullptr;
	return n;
}

/* ---- the minimal loop ---- */

constexpr size_t LIST_BUF = 22000, LIST_PART = 3500, ENTRY_MIN = 440;

struct Object {
	uint32_t type;
	char ifname[16];
	uint8_t mac[6];
};

struct Baseline {
	wifi_socket_context ctx = {};
	char socs[5][16] = {}, radios[5][16] = {};
	uint8_t radio_mac[5][6] = {};
	int nsocs = 0, nradios = 0;
	char vaps[85][16] = {};
	uint8_t vap_mac[85][6] = {};
	bool vap_placed[85] = {};
	int nvaps = 0;
	std::vector<Object *> objs; /* the tree's nodes in pre-order, as the walk sends */
	std::vector<stats_obj *> replies;
	size_t slots[5] = {}; /* record slots of each object type */
	uint8_t list[LIST_BUF];
	const char *list_vap = nullptr;
	size_t copied = 0; /* objects copied by the last run */
};
Baseline *g_base;

/* A zeroed node of the tree (each is allocated on its own, as the request's are). */
Object *new_object(uint32_t type, const char *ifname)
{
	auto *o = static_cast<Object *>(calloc(1, sizeof(Object)));
	o->type = type;
	memcpy(o->ifname, ifname, 16);
	g_base->objs.push_back(o);
	return o;
}

int32_t getparam(const char *ifname, int param, void *buf, size_t len)
{
	wifi_cmd_desc d = {};
	d.data = buf;
	d.length = len;
	return wifi_cfg80211_send_getparam_command(&g_base->ctx.cmd_ctx, 200, param, ifname, &d,
						   len);
}

void flags_and_mac(int sock, const char *name, uint8_t *mac)
{
	struct ifreq ifr;
	memset(&ifr, 0, sizeof ifr);
	memcpy(ifr.ifr_name, name, strnlen(name, 15));
	ioctl(sock, SIOCGIFFLAGS, &ifr);
	ioctl(sock, SIOCGIFHWADDR, &ifr);
	memcpy(mac, ifr.ifr_hwaddr.sa_data, 6);
}

void list_part(wifi_cmd_desc *desc)
{
	Baseline &b = *g_base;
	const auto *p = static_cast<const uint8_t *>(desc->data);
	for (size_t off = 0; desc->length - off >= ENTRY_MIN;) {
		size_t len = p[off] | (p[off + 1] << 8);
		if (len == 0 || len > desc->length - off)
			break;
		Object *o = new_object(STATS_OBJ_STA, b.list_vap);
		memcpy(o->mac, p + off + 45, 6);
		off += len;
	}
	desc->length = LIST_PART;
}

void stats_reply(wifi_cmd_desc *desc)
{
	Baseline &b = *g_base;
	struct nlattr *tb[10], *nested[26];
	if (nla_parse(tb, 9, static_cast<nlattr *>(desc->vendor_attrs),
		      static_cast<int>(desc->vendor_attrs_len), nullptr) ||
	    !tb[2] || !tb[7] || nla_parse_nested(nested, 25, tb[7], nullptr))
		return;
	uint32_t obj = nla_get_u8(tb[2]);
	/* What the reply buffer must hold: the object, its record, one sub-record per group. */
	auto *o = static_cast<stats_obj *>(calloc(1, sizeof(stats_obj)));
	o->obj = obj;
	o->stats = static_cast<void **>(calloc(b.slots[obj], sizeof(void *)));
	size_t slot = 0;
	for (const Group &g : GROUPS.at(obj)) {
		if (nested[g.id]) {
			size_t n = std::min<size_t>(static_cast<size_t>(nla_len(nested[g.id])),
						    g.size);
			o->stats[slot] = calloc(1, g.size);
			memcpy(o->stats[slot], nla_data(nested[g.id]), n);
		}
		slot++;
	}
	b.replies.push_back(o);
	b.copied++;
}

void send_stats(const Object &o, wifi_cmd_desc *desc)
{
	struct nl_msg *msg = wifi_cfg80211_prepare_command(&g_base->ctx.cmd_ctx, 334, o.ifname);
	struct nlattr *nest = start_vendor_data(msg);
	nla_put_u8(msg, 1, STATS_LVL_ADVANCE);
	nla_put_u8(msg, 2, static_cast<uint8_t>(o.type));
	nla_put_u8(msg, 3, STATS_TYPE_DATA);
	nla_put_u64(msg, 5, 0x1ffffbf);
	if (o.type == STATS_OBJ_STA) {
		nla_put(msg, 6, 6, o.mac);
		nla_put_u8(msg, 7, 0);
		nla_put_u8(msg, 9, 0);
	}
	end_vendor_data(msg, nest);
	send_nlmsg(&g_base->ctx.cmd_ctx, msg, desc);
}

/*
 * A VAP belongs to a radio whose MAC agrees in bytes 2 to 6, or else whose
 * name begins its parent file: the file a VAP of another radio is read for.
 */
bool vap_of_radio(const char *vap, const uint8_t *vap_mac, const char *radio,
		  const uint8_t *radio_mac)
{
	if (memcmp(vap_mac + 1, radio_mac + 1, 5) == 0)
		return true;
	char path[100], line[16] = {};
	snprintf(path, sizeof path, "/sys/class/net/%s/parent", vap);
	FILE *f = fopen(path, "r");
	if (!f)
		return false;
	bool read = fgets(line, sizeof line, f) != nullptr;
	fclose(f);
	return read && strncmp(line, radio, 5) == 0;
}

void baseline_run()
{
	Baseline &b = *g_base;
	for (int i = 0; i < 5; i++) {
		char path[32];
		snprintf(path, sizeof path, "/sys/class/net/wifi%d/phy80211/", i);
		if (FILE *f = fopen(path, "r"))
			fclose(f);
	}
	b.ctx.mode = 1;
	init_socket_context(&b.ctx, 777, 778);
	int sock = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);

	b.nsocs = b.nradios = b.nvaps = 0;
	DIR *d = opendir("/sys/class/net/");
	while (struct dirent *de = readdir(d)) {
		if ((de->d_type & 0xe) == 0 || de->d_name[0] == '.')
			continue;
		if (!strncmp(de->d_name, "soc", 3)) {
			memcpy(b.socs[b.nsocs++], de->d_name, strnlen(de->d_name, 15) + 1);
		} else if (!strncmp(de->d_name, "wifi", 4)) {
			memcpy(b.radios[b.nradios++], de->d_name, strnlen(de->d_name, 15) + 1);
		} else {
			char path[300];
			snprintf(path, sizeof path, "/sys/class/net/%s/parent", de->d_name);
			if (FILE *f = fopen(path, "r")) {
				fclose(f);
				memcpy(b.vaps[b.nvaps++], de->d_name, strnlen(de->d_name, 15) + 1);
			}
		}
	}
	closedir(d);
	for (int i = 0; i < b.nradios; i++)
		flags_and_mac(sock, b.radios[i], b.radio_mac[i]);
	for (int i = 0; i < b.nvaps; i++)
		flags_and_mac(sock, b.vaps[i], b.vap_mac[i]);
	char soc_dir[100];
	snprintf(soc_dir, sizeof soc_dir, "/sys/class/net/%s/device/net", b.socs[0]);
	d = opendir(soc_dir);
	while (readdir(d))
		;
	closedir(d);

	b.objs.clear();
	b.copied = 0;
	memset(b.vap_placed, 0, sizeof b.vap_placed);
	new_object(STATS_OBJ_AP, b.radios[0]);
	for (int i = 0; i < b.nradios; i++) {
		new_object(STATS_OBJ_RADIO, b.radios[i]);
		for (int v = 0; v < b.nvaps; v++) {
			if (b.vap_placed[v] ||
			    !vap_of_radio(b.vaps[v], b.vap_mac[v], b.radios[i], b.radio_mac[i]))
				continue;
			b.vap_placed[v] = true;
			new_object(STATS_OBJ_VAP, b.vaps[v]);
			char mld[16] = {};
			getparam(b.vaps[v], 798, mld, sizeof mld);
			uint32_t state = 0;
			getparam(b.vaps[v], 616, &state, sizeof state);
			b.list_vap = b.vaps[v];
			wifi_cmd_desc ld = {};
			ld.data = b.list;
			ld.length = LIST_PART;
			ld.reply_cb = list_part;
			wifi_cfg80211_send_generic_command(&b.ctx.cmd_ctx, 74, 214, b.vaps[v], &ld,
							   LIST_PART);
		}
	}
	marlet_request record = {};
	wifi_cmd_desc desc = {};
	desc.data = &record;
	desc.length = sizeof record;
	desc.want_attrs = 1;
	desc.reply_cb = stats_reply;
	for (const Object *o : b.objs)
		send_stats(*o, &desc);
	destroy_socket_context(&b.ctx);
	close(sock);
	for (Object *o : b.objs)
		free(o);
	for (stats_obj *o : b.replies) {
		for (size_t i = 0; i < b.slots[o->obj]; i++)
			free(o->stats[i]);
		free(o->stats);
		free(o);
	}
	b.replies.clear();
}

/* Why the loop does not ask the driver and sysfs exactly what the request asks ("" when it does). */
std::string check_baseline(marlet_request *q)
{
	int32_t ret = -1;
	int objects = 0;
	benchkit::driver_log lib = benchkit::logged([&] {
		ret = marlet_request_handle(q);
		objects = count_objects(*q->reply);
		marlet_free_reply_buffer(q);
	});
	if (ret != 0 || objects != g_dev.objects)
		return "request returned " + std::to_string(ret) + " with " +
		       std::to_string(objects) + " objects of " + std::to_string(g_dev.objects);
	benchkit::driver_log base = benchkit::logged(baseline_run);
	std::string why = benchkit::difference(lib, base);
	if (why.empty() && g_base->copied != static_cast<size_t>(g_dev.objects))
		why = "baseline copied " + std::to_string(g_base->copied) + " objects of " +
		      std::to_string(g_dev.objects);
	return why;
}

void BM_RequestVsBaseline(benchmark::State &state)
{
	build_device(static_cast<int>(state.range(0)));
	auto *b = new Baseline;
	g_base = b;
#define BENCH_SLOT(rec, field, group, size) +1
#define BENCH_SLOTS(level, obj, type, rec, SLOTS)                  \
	if (level == STATS_LVL_ADVANCE && type == STATS_TYPE_DATA) \
		b->slots[obj] = 0 SLOTS(BENCH_SLOT);
	MARLET_LAYOUTS(BENCH_SLOTS)

	marlet_reply_buffer reply{};
	marlet_request q = ap_request(&reply);
	std::string error = check_baseline(&q);
	if (!error.empty()) {
		state.SkipWithError(error.c_str());
	} else {
		bool failed = false;
		benchkit::paired_steady(
			state,
			[&] {
				failed = marlet_request_handle(&q) != 0 || failed;
				marlet_free_reply_buffer(&q);
			},
			baseline_run, benchkit::clear_driver_logs);
		if (failed)
			state.SkipWithError("a request failed");
	}
	delete b;
}

BENCHMARK(BM_RequestVsBaseline)
	->Arg(1)
	->Arg(64)
	->Arg(512)
	->Arg(4096)
	->Unit(benchmark::kMicrosecond);

/* Bytes the library copies with memcpy per byte of group payload, in one request. */
double copied_per_payload_byte(int stations)
{
	build_device(stations);
	marlet_reply_buffer reply{};
	marlet_request q = ap_request(&reply);
	g_copied = 0;
	g_counting = true;
	int32_t ret = marlet_request_handle(&q);
	g_counting = false;
	marlet_free_reply_buffer(&q);
	return ret == 0 && g_dev.payload ? static_cast<double>(g_copied.load()) / g_dev.payload
					 : -1;
}

} /* namespace */

int main(int argc, char **argv)
{
	memcpy_fn real = reinterpret_cast<memcpy_fn>(dlsym(RTLD_NEXT, "memcpy"));
	g_real_memcpy = real;
	Dl_info info;
	if (dladdr(reinterpret_cast<void *>(&marlet_request_handle), &info))
		g_marlet_base = info.dli_fbase;
	benchkit::collector report;
	bool ok = benchkit::run(argc, argv, report, "marlet_bench");
	for (int size : SIZES) {
		std::string name = "BM_RequestVsBaseline/" + std::to_string(size);
		if (report.ratio(name) >= 0 || report.cpu(name) >= 0)
			benchkit::goal(
				"marlet recursive advance/data AP request vs minimal loop, per "
				"object, at " +
					std::to_string(size) + " stations",
				report.ratio(name), true, 1.3);
	}
	/* Each payload byte once; the objects' names and addresses are copied besides. */
	benchkit::goal("marlet bytes copied per reply payload byte", copied_per_payload_byte(512),
		       true, 1.01, benchkit::unit::ratio,
		       "payload once, names and addresses besides");
	return ok ? 0 : 1;
}
