/*
 * The event callback reassembling replies, beside a minimal loop doing the
 * steps reassembly requires, and beside memcpy of the same bytes, in the
 * same run.
 *
 * Each case is ten events whose streams are 3.2 KB, 16 KB or 64 KB (3200,
 * 16000 and 64000 bytes; a vendor attribute holds less than 64 KiB) of
 * TLVs of 40 to 520 bytes (8-byte header: tag, full length):
 *   aligned  one reply of ten events, each holding whole TLVs;
 *   cut      the same bytes with TLVs cut across events at random points,
 *            as two replies of five events (a result has ten slots: five
 *            events and four joined TLVs fill nine).
 *
 * The library's turn resets the reply context as the service does (a
 * zeroed result), hands every event to the library's event callback and
 * frees the result.  The minimal loop's turn does, on a context of its
 * own, only what reassembly requires: the attribute parse of each event,
 * the module's request identifier, stream and TLV lengths, one allocation
 * per result slot, one copy of each piece, the walk over the TLV headers
 * (the module's header size and length reader, as the library reads them)
 * and the cut TLV joined; then it frees its slots.  Both callbacks are
 * called through the pointers their contexts handed to the channel.
 *
 *   reassembly/<size>/<kind>  library and loop in turns in each iteration
 *                             (benchkit::paired); the goal is the median of
 *                             the per-repetition ratios, library over loop.
 *   memcpy/<size>/<kind>      library and a memcpy of every event's stream
 *                             into buffers allocated beforehand, in turns;
 *                             printed beside the goal, for information, as
 *                             the fraction of memcpy's throughput.
 *
 * Before anything is timed, every reply of every case is asked for once
 * through the library and once through the loop, as whole requests on the
 * simulated router: the loop must make the same driver commands, in number,
 * order and bytes (the router's command log), and leave the same slots
 * holding the reply's stream, or the program fails.
 *
 *   drovik_bench [--benchmark_filter=...] [--benchmark_repetitions=N]
 */
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <netlink/attr.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "benchkit.hpp"
#include "collector_host.h"
#include "drovik.h"
#include "simrouter.hpp"
#include "wifi_channel.h"

namespace {

using Bytes = std::vector<uint8_t>;

/* Driver numbers of the firmware statistics exchange. */
constexpr int CMD_SOCK_ID = 790;
constexpr int EVENT_SOCK_ID = 791;
constexpr int GENERIC_VENDOR_CMD = 74;
constexpr int GENERIC_HTT_STATS = 250;
constexpr uint32_t FW_STATS_EVENT = 195;
constexpr int REPLY_ATTR_MAX = 90;
constexpr uint16_t REPLY_ATTR_DATA = 19;

constexpr uint32_t TLV_HDR = 8;
constexpr uint32_t EVENT_HDR = 8; /* request identifier, last flag */
constexpr int REQ_ID = 0x4242;
constexpr int EVENTS = 10;
constexpr uint32_t TLV_MIN = 40, TLV_MAX = 520;
constexpr int WAITS = 1000; /* 1 ms waits for a reply on the simulated router */
constexpr useconds_t WAIT_US = 1000;
constexpr double GOAL = 1.05;
constexpr const char *IFNAME = "wifi0";

void put_u32(uint8_t *p, uint32_t v) { memcpy(p, &v, 4); }
uint32_t get_u32(const uint8_t *p)
{
	uint32_t v;
	memcpy(&v, p, 4);
	return v;
}

/* --- The module: the event and TLV formats of this benchmark. -------- */

void *b_payload(uint8_t *data, uint32_t *len, int *last)
{
	*last = get_u32(data + 4) == 1;
	*len -= EVENT_HDR;
	return data + EVENT_HDR;
}
uint32_t b_tlv_len(void *tlv) { return get_u32(static_cast<uint8_t *>(tlv) + 4); }
int b_event_req_id(uint8_t *data, uint32_t) { return static_cast<int>(get_u32(data)); }
int b_req_id() { return REQ_ID; }
void *b_alloc(uint32_t *len)
{
	*len = 16;
	return calloc(1, *len);
}
int b_parse(void *buf, int, char **, uint32_t *len, int value)
{
	memcpy(buf, &value, sizeof(value));
	*len = 16;
	return 0;
}
void b_free(void *buf) { free(buf); }
void b_usage(int, char **) {}
int b_print_event(uint8_t *, uint32_t) { return 1; }
int b_print_tlv(void *) { return 0; }

drovik_module g_module = {
	nullptr,  "htt_fw_stats", b_usage,        0,           b_alloc,   b_parse,   b_free,
	b_req_id, b_print_event,  b_event_req_id, b_print_tlv, b_payload, b_tlv_len, WAITS,
	nullptr,  TLV_HDR,
};

/* --- The minimal loop. ------------------------------------------------ */

struct LoopSlot {
	uint8_t *data;
	uint32_t len; /* bytes of complete TLVs at the start */
};

struct LoopResult {
	LoopSlot bufs[DROVIK_MAX_BUFS];
	int count;
};

/* Its reply context: the same hand-over as the library's (done). */
struct LoopContext {
	char ifname[DROVIK_IFNAME_LEN];
	int request_id;
	int done;
	const uint8_t *pending;
	uint32_t pending_len;
	uint32_t remaining_len;
	int status;
	LoopResult *result;
} g_loop;

void loop_reset()
{
	g_loop.done = 0;
	g_loop.status = 0;
	g_loop.pending = nullptr;
	g_loop.pending_len = 0;
	g_loop.remaining_len = 0;
	g_loop.result = static_cast<LoopResult *>(calloc(1, sizeof(LoopResult)));
}

void loop_free(LoopResult *r)
{
	for (int i = 0; i < r->count; i++)
		free(r->bufs[i].data);
	free(r);
}

/* The stream of one event into the result: the cut TLV joined, then one copy. */
int loop_take_stream(const uint8_t *s, uint32_t len)
{
	LoopResult *r = g_loop.result;
	if (g_loop.pending) {
		if (len < g_loop.remaining_len || r->count >= DROVIK_MAX_BUFS)
			return DROVIK_ERR_INVAL;
		uint32_t total = g_loop.pending_len + g_loop.remaining_len;
		auto *joined = static_cast<uint8_t *>(calloc(1, total));
		if (!joined)
			return DROVIK_ERR_INVAL;
		memcpy(joined, g_loop.pending, g_loop.pending_len);
		memcpy(joined + g_loop.pending_len, s, g_loop.remaining_len);
		r->bufs[r->count++] = {joined, total};
		g_loop.pending = nullptr;
		s += g_loop.remaining_len;
		len -= g_loop.remaining_len;
	}
	if (r->count >= DROVIK_MAX_BUFS)
		return DROVIK_ERR_INVAL;
	auto *copy = static_cast<uint8_t *>(malloc(len ? len : 1));
	if (!copy)
		return DROVIK_ERR_INVAL;
	memcpy(copy, s, len);
	/* The module's format, read once for the walk. */
	uint32_t (*const tlv_len_of)(void *) = g_module.get_tlv_len;
	const uint32_t hdr_len = g_module.tlv_hdr_len;
	uint32_t whole = 0;
	while (whole < len) {
		uint32_t left = len - whole;
		uint32_t tlv_len =
			left < hdr_len ? 0 : tlv_len_of(const_cast<uint8_t *>(s) + whole);
		if (tlv_len == 0) {
			free(copy);
			return DROVIK_ERR_INVAL;
		}
		if (tlv_len > left) {
			g_loop.pending = copy + whole;
			g_loop.pending_len = left;
			g_loop.remaining_len = tlv_len - left;
			break;
		}
		whole += tlv_len;
	}
	r->bufs[r->count++] = {copy, whole};
	return 0;
}

void loop_event_cb(char *ifname, uint32_t sub_cmd, uint8_t *data, size_t len)
{
	if (sub_cmd != FW_STATS_EVENT || strncmp(ifname, g_loop.ifname, DROVIK_IFNAME_LEN) != 0 ||
	    __atomic_load_n(&g_loop.done, __ATOMIC_ACQUIRE) == 1)
		return;
	nlattr *tb[REPLY_ATTR_MAX + 1];
	if (nla_parse(tb, REPLY_ATTR_MAX, reinterpret_cast<nlattr *>(data), static_cast<int>(len),
		      nullptr) != 0 ||
	    !tb[REPLY_ATTR_DATA])
		return;
	auto *payload = static_cast<uint8_t *>(nla_data(tb[REPLY_ATTR_DATA]));
	auto payload_len = static_cast<uint32_t>(nla_len(tb[REPLY_ATTR_DATA]));
	if (g_module.get_event_request_id(payload, payload_len) != g_loop.request_id)
		return;
	uint32_t stream_len = payload_len;
	int last = 0;
	auto *stream =
		static_cast<const uint8_t *>(g_module.get_tlv_payload(payload, &stream_len, &last));
	const uint8_t *end = payload + payload_len;
	bool inside = stream >= payload && stream <= end &&
		      stream_len <= static_cast<uint32_t>(end - stream);
	if (g_loop.status == 0)
		g_loop.status = inside ? loop_take_stream(stream, stream_len) : DROVIK_ERR_INVAL;
	if (g_loop.status == 0 && last == 1 && g_loop.pending)
		g_loop.status = DROVIK_ERR_INVAL;
	__atomic_store_n(&g_loop.done, last, __ATOMIC_RELEASE);
}

/*
 * One whole request through the loop on the simulated router: the
 * request buffer, the channel opened with the loop's callback, the generic
 * command, the event thread, the wait.  The result, or NULL.
 */
LoopResult *loop_request()
{
	wifi_cmd_context ctx;
	memset(&ctx, 0, sizeof(ctx));
	ctx.cmd_sock_id = CMD_SOCK_ID;
	ctx.event_sock_id = EVENT_SOCK_ID;
	ctx.event_cb = loop_event_cb;
	uint32_t len = 0, parse_len = 0;
	void *buf = g_module.alloc_request(&len);
	if (!buf || g_module.parse_args(buf, 0, nullptr, &parse_len, 0) != 0) {
		g_module.free_request(buf);
		return nullptr;
	}
	memset(&g_loop, 0, sizeof(g_loop));
	strncpy(g_loop.ifname, IFNAME, sizeof(g_loop.ifname));
	g_loop.request_id = g_module.get_request_id();
	loop_reset();
	bool ok = false;
	if (wifi_init_nl80211(&ctx) == 0) {
		wifi_cmd_desc desc = {};
		desc.data = buf;
		desc.length = len;
		wifi_cfg80211_send_generic_command(&ctx, GENERIC_VENDOR_CMD, GENERIC_HTT_STATS,
						   IFNAME, &desc, len);
		if (wifi_nl80211_start_event_thread(&ctx) == 0) {
			for (int w = 0; __atomic_load_n(&g_loop.done, __ATOMIC_ACQUIRE) != 1 &&
					w < g_module.timeout_ms;
			     w++)
				usleep(WAIT_US);
			ok = __atomic_load_n(&g_loop.done, __ATOMIC_ACQUIRE) == 1 &&
			     g_loop.status == 0;
		}
		wifi_destroy_nl80211(&ctx);
	}
	g_module.free_request(buf);
	LoopResult *r = g_loop.result;
	g_loop.result = nullptr;
	if (!ok) {
		loop_free(r);
		return nullptr;
	}
	return r;
}

/*
 * The event callbacks of the library and of the loop, as their contexts
 * hand them to the channel, which calls them through these pointers.
 */
wifi_event_cb g_library_cb;
wifi_event_cb g_loop_cb;

} /* namespace */

/* The channel's context set-up, seen on its way to the channel. */
extern "C" __attribute__((visibility("default"))) int wifi_init_nl80211(wifi_cmd_context *ctx)
{
	using init_fn = int (*)(wifi_cmd_context *);
	static init_fn real = reinterpret_cast<init_fn>(dlsym(RTLD_NEXT, "wifi_init_nl80211"));
	if (ctx && ctx->event_cb)
		(ctx->event_cb == loop_event_cb ? g_loop_cb : g_library_cb) = ctx->event_cb;
	return real(ctx);
}

namespace {

/* --- The cases. ------------------------------------------------------- */

/* A vendor event as the channel hands it over: attribute 19 holding the
 * event data; 8-byte aligned storage. */
struct Event {
	std::vector<uint64_t> store;
	uint32_t len = 0;
	uint8_t *data() { return reinterpret_cast<uint8_t *>(store.data()); }
};

Event make_event(bool last, const uint8_t *stream, uint32_t stream_len)
{
	Event e;
	uint32_t attr_len = 4 + EVENT_HDR + stream_len;
	e.len = (attr_len + 3) & ~3u;
	e.store.assign((e.len + 7) / 8, 0);
	uint8_t *p = e.data();
	uint16_t l16 = static_cast<uint16_t>(attr_len), t16 = REPLY_ATTR_DATA;
	memcpy(p, &l16, 2);
	memcpy(p + 2, &t16, 2);
	put_u32(p + 4, REQ_ID);
	put_u32(p + 8, last ? 1 : 0);
	if (stream_len)
		memcpy(p + 12, stream, stream_len);
	return e;
}

/*
 * TLV lengths filling `total` bytes of events of `every` bytes.  Aligned:
 * each event ends with the end of a TLV.  Cut: TLVs run on across the
 * events' ends, but never with their header cut (an error of the reply).
 */
std::vector<uint32_t> tlv_lengths(std::mt19937 &rng, uint32_t total, uint32_t every, bool cut)
{
	std::uniform_int_distribution<uint32_t> len(TLV_MIN, TLV_MAX);
	std::vector<uint32_t> out;
	for (uint32_t pos = 0; pos < total;) {
		uint32_t l = len(rng);
		uint32_t boundary = (pos / every + 1) * every;
		if (!cut) {
			if (boundary - pos < l + TLV_MIN)
				l = boundary - pos;
		} else {
			uint32_t end = pos + l;
			uint32_t next = (end / every + 1) * every;
			if (next - end < TLV_HDR)
				l += next - end + TLV_HDR;
			if (total - pos < l + TLV_MIN)
				l = total - pos;
		}
		out.push_back(l);
		pos += l;
	}
	return out;
}

Bytes tlv_stream(const std::vector<uint32_t> &lens)
{
	Bytes s;
	uint32_t tag = 1;
	for (uint32_t l : lens) {
		size_t at = s.size();
		s.resize(at + l);
		put_u32(&s[at], tag);
		put_u32(&s[at + 4], l);
		for (uint32_t i = TLV_HDR; i < l; i++)
			s[at + i] = static_cast<uint8_t>(tag + i);
		tag++;
	}
	return s;
}

struct Case {
	std::vector<std::vector<Event>> replies;
	std::vector<Bytes> reply_streams; /* each reply's whole TLV stream */
	std::vector<std::pair<const uint8_t *, uint32_t>> streams; /* every event's */
	uint32_t size = 0;
};

/* Ten events of `size` stream bytes each, as one reply or two of five. */
Case make_case(uint32_t size, bool cut)
{
	std::mt19937 rng(size * 2 + cut);
	Case c;
	c.size = size;
	int per_reply = cut ? EVENTS / 2 : EVENTS;
	for (int r = 0; r < EVENTS / per_reply; r++) {
		Bytes s = tlv_stream(tlv_lengths(rng, size * per_reply, size, cut));
		std::vector<Event> reply;
		for (int e = 0; e < per_reply; e++)
			reply.push_back(make_event(e == per_reply - 1, s.data() + size * e, size));
		c.replies.push_back(std::move(reply));
		c.reply_streams.push_back(std::move(s));
	}
	for (auto &reply : c.replies)
		for (Event &e : reply)
			c.streams.emplace_back(e.data() + 4 + EVENT_HDR, size);
	return c;
}

/* --- The timed turns. ------------------------------------------------- */

char g_ifname[DROVIK_IFNAME_LEN] = "wifi0";

/* One reply through the library's callback, as a service run receives it. */
void library_reply(std::vector<Event> &reply)
{
	struct drovik_api_ctx &c = drovik_api_ctx;
	c.done = 0;
	c.status = 0;
	c.pending_tlv = nullptr;
	c.pending_len = 0;
	c.remaining_len = 0;
	c.result = static_cast<drovik_result *>(calloc(1, sizeof(drovik_result)));
	for (Event &e : reply)
		g_library_cb(g_ifname, FW_STATS_EVENT, e.data(), e.len);
	benchmark::DoNotOptimize(c.result->count);
	drovik_free(c.result);
	c.result = nullptr;
}

/* The same reply through the minimal loop. */
void loop_reply(std::vector<Event> &reply)
{
	loop_reset();
	for (Event &e : reply)
		g_loop_cb(g_ifname, FW_STATS_EVENT, e.data(), e.len);
	benchmark::DoNotOptimize(g_loop.result->count);
	loop_free(g_loop.result);
	g_loop.result = nullptr;
}

void bm_reassembly(benchmark::State &state, Case *c)
{
	benchkit::paired(
		state,
		[c] {
			for (auto &reply : c->replies)
				library_reply(reply);
		},
		[c] {
			for (auto &reply : c->replies)
				loop_reply(reply);
		});
}

void bm_memcpy(benchmark::State &state, Case *c)
{
	std::vector<Bytes> dst(c->streams.size(), Bytes(c->size));
	benchkit::paired(
		state,
		[c] {
			for (auto &reply : c->replies)
				library_reply(reply);
		},
		[c, &dst] {
			for (size_t i = 0; i < c->streams.size(); i++) {
				memcpy(dst[i].data(), c->streams[i].first, c->streams[i].second);
				benchmark::DoNotOptimize(dst[i].data());
			}
			benchmark::ClobberMemory();
		});
}

/* --- The check against the simulated router. -------------------------- */

drovik_result *g_result;
int g_results;
void on_result(drovik_result *r)
{
	g_result = r;
	g_results++;
}

/* One whole request through the library, on the simulated router. */
drovik_result *library_request(struct collector *host)
{
	char a0[] = "bench", a1[] = "wifi0", a2[] = "1";
	char *argv[] = {a0, a1, a2};
	g_result = nullptr;
	g_results = 0;
	if (drovik_get_with_text_args(host, 3, argv, on_result) != 0 || g_results != 1)
		return nullptr;
	return g_result;
}

bool same_commands(const std::vector<sim::Command> &lib, const std::vector<sim::Command> &loop)
{
	if (lib.empty() || lib.size() != loop.size())
		return false;
	for (size_t i = 0; i < lib.size(); i++) {
		const sim::Command &a = lib[i], &b = loop[i];
		if (a.kind != b.kind || a.ifname != b.ifname || a.vendor_cmd != b.vendor_cmd ||
		    a.sub_cmd != b.sub_cmd || a.cmd != b.cmd || a.param != b.param ||
		    a.ioctl != b.ioctl || a.data != b.data || a.ret != b.ret)
			return false;
	}
	return true;
}

/* Both results hold the same slots, which together are the reply's stream. */
bool same_slots(const drovik_result *lib, const LoopResult *loop, const Bytes &stream)
{
	if (!lib || !loop || lib->count != loop->count)
		return false;
	Bytes joined;
	for (int i = 0; i < lib->count; i++) {
		const drovik_buf &a = lib->bufs[i];
		const LoopSlot &b = loop->bufs[i];
		if (a.len < 0 || static_cast<uint32_t>(a.len) != b.len ||
		    memcmp(a.data, b.data, b.len) != 0)
			return false;
		joined.insert(joined.end(), b.data, b.data + b.len);
	}
	return joined == stream;
}

/* The loop makes the library's driver commands and reassembles the same bytes. */
bool check_case(struct collector *host, Case &c, const char *name)
{
	sim::Router &router = sim::Router::get();
	for (size_t r = 0; r < c.replies.size(); r++) {
		std::vector<sim::Event> events;
		for (Event &e : c.replies[r])
			events.push_back(sim::Event{IFNAME, FW_STATS_EVENT,
						    Bytes(e.data(), e.data() + e.len)});
		router.on_generic(GENERIC_HTT_STATS,
				  [events](const std::string &, const sim::Bytes &, size_t) {
					  sim::Reply rep;
					  rep.events = events;
					  return rep;
				  });
		router.clear_log();
		drovik_result *lib = library_request(host);
		std::vector<sim::Command> lib_log = router.log();
		router.clear_log();
		LoopResult *loop = loop_request();
		std::vector<sim::Command> loop_log = router.log();
		bool commands = same_commands(lib_log, loop_log);
		bool slots = same_slots(lib, loop, c.reply_streams[r]);
		if (lib)
			drovik_free(lib);
		if (loop)
			loop_free(loop);
		if (!commands || !slots) {
			fprintf(stderr,
				"drovik_bench: %s, reply %zu: the minimal loop %s the library "
				"(loop: %zu commands, library: %zu)\n",
				name, r,
				!commands ? "makes other driver commands than"
					  : "reassembles other bytes than",
				loop_log.size(), lib_log.size());
			return false;
		}
	}
	return true;
}

const struct {
	const char *label;
	uint32_t size;
} SIZES[] = {{"3.2 KB", 3200}, {"16 KB", 16000}, {"64 KB", 64000}};

std::string case_name(const char *what, uint32_t size, bool cut)
{
	return std::string(what) + "/" + std::to_string(size) + (cut ? "/cut" : "/aligned");
}

} /* namespace */

int main(int argc, char **argv)
{
	sim::Router &router = sim::Router::get();
	router.reset();
	router.add_radio(IFNAME, {0x00, 0x03, 0x7f, 0x01, 0x02, 0x03});
	struct collector *host = collector_create(1);
	if (!host || drovik_module_register(&g_module, sizeof(drovik_module)) != 0) {
		fprintf(stderr, "drovik_bench: no collector or module\n");
		return 1;
	}

	std::vector<Case> cases;
	cases.reserve(2 * std::size(SIZES));
	for (bool cut : {false, true})
		for (const auto &s : SIZES)
			cases.push_back(make_case(s.size, cut));
	bool checked = true;
	for (size_t i = 0; i < cases.size(); i++)
		checked = check_case(host, cases[i],
				     case_name("case", cases[i].size, i >= 3).c_str()) &&
			  checked;
	collector_destroy(host);
	if (!checked || !g_library_cb || !g_loop_cb)
		return 1;

	for (size_t i = 0; i < cases.size(); i++) {
		bool cut = i >= 3;
		benchmark::RegisterBenchmark(case_name("reassembly", cases[i].size, cut).c_str(),
					     bm_reassembly, &cases[i]);
		benchmark::RegisterBenchmark(case_name("memcpy", cases[i].size, cut).c_str(),
					     bm_memcpy, &cases[i]);
	}
	benchkit::collector rep;
	if (!benchkit::run(argc, argv, rep, "drovik_bench"))
		return 1;

	for (size_t i = 0; i < cases.size(); i++) {
		bool cut = i >= 3;
		double ratio = rep.ratio(case_name("reassembly", cases[i].size, cut));
		double vs_memcpy = rep.ratio(case_name("memcpy", cases[i].size, cut));
		char note[64] = "";
		if (vs_memcpy > 0)
			snprintf(note, sizeof note, "%.2f of memcpy", 1.0 / vs_memcpy);
		std::string what = std::string("drovik reassembly vs minimal loop, ") +
				   SIZES[i % 3].label + " events, " +
				   (cut ? "cut at random points" : "TLV-aligned");
		benchkit::goal(what, ratio, true, GOAL, benchkit::unit::ratio, note);
	}
	return 0;
}
