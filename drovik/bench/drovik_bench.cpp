/*
 * The event callback reassembling replies, against memcpy of the same
 * bytes in the same run.
 *
 * Each case is ten events whose streams are 3.2 KB, 16 KB or 64 KB (3200,
 * 16000 and 64000 bytes; a vendor attribute holds less than 64 KiB) of
 * TLVs of 40 to 520 bytes (8-byte header: tag, full length):
 *   aligned  one reply of ten events, each holding whole TLVs;
 *   cut      the same bytes with TLVs cut across events at random points,
 *            as two replies of five events (a result has ten slots: five
 *            events and four joined TLVs fill nine).
 * The library's iteration resets the reply context as the service does
 * (a zeroed result), hands every event to the callback and frees the
 * result.  The baseline copies each event's stream into a buffer of its
 * own.  Both report the stream bytes they handle; the goal compares their
 * throughputs (thread CPU time, medians when repeated).
 *
 * The callback is the one the service puts into its command context: a
 * minimal channel in this program takes it from there when one request is
 * served at start-up, and answers that request's commands itself.
 */
#include <benchmark/benchmark.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "collector.h"
#include "drovik.h"
#include "wifi_channel.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t TLV_HDR = 8;
constexpr uint32_t EVENT_HDR = 8; /* request identifier, last flag */
constexpr uint32_t FW_STATS_EVENT = 195;
constexpr uint16_t REPLY_ATTR_DATA = 19;
constexpr int REQ_ID = 0x4242;
constexpr int EVENTS = 10;
constexpr uint32_t TLV_MIN = 40, TLV_MAX = 520;
constexpr double GOAL = 0.7;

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
uint8_t g_request[16];
void *b_alloc(uint32_t *len)
{
	*len = sizeof(g_request);
	return g_request;
}
int b_parse(void *, int, char **, uint32_t *len, int)
{
	*len = sizeof(g_request);
	return 0;
}
void b_free(void *) {}
void b_usage(int, char **) {}
int b_print_event(uint8_t *, uint32_t) { return 1; }
int b_print_tlv(void *) { return 0; }

drovik_module g_module = {
	nullptr,  "htt_fw_stats", b_usage,        0,           b_alloc,   b_parse,   b_free,
	b_req_id, b_print_event,  b_event_req_id, b_print_tlv, b_payload, b_tlv_len, 1000,
	nullptr,  TLV_HDR,
};

/* --- A minimal channel and collector for the start-up request. -------- */

wifi_event_cb g_event_cb;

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

char g_ifname[16] = "wifi0";

} /* namespace */

/* Exported from the program, so that the library's calls reach them. */
#define BENCH_EXPORT __attribute__((visibility("default")))
extern "C" {
BENCH_EXPORT int collector_insert(void *, void *request, collector_service_fn service)
{
	service(request);
	return 0;
}
BENCH_EXPORT int wifi_init_nl80211(struct wifi_cmd_context *ctx)
{
	if (ctx->event_cb)
		g_event_cb = ctx->event_cb;
	return 0;
}
BENCH_EXPORT void wifi_destroy_nl80211(struct wifi_cmd_context *) {}
BENCH_EXPORT int wifi_cfg80211_send_generic_command(struct wifi_cmd_context *, int, int,
						    const char *, struct wifi_cmd_desc *, size_t)
{
	return 0;
}
/* The reply of the start-up request: one last event with no TLV. */
BENCH_EXPORT int wifi_nl80211_start_event_thread(struct wifi_cmd_context *ctx)
{
	Event e = make_event(true, nullptr, 0);
	ctx->event_cb(g_ifname, FW_STATS_EVENT, e.data(), e.len);
	return 0;
}
}

namespace {

drovik_result *g_startup_result;
void on_startup_result(drovik_result *r) { g_startup_result = r; }

/* Serves one request so that the callback and the reply context are set. */
bool start_up()
{
	if (drovik_module_register(&g_module, sizeof(drovik_module)) != 0)
		return false;
	char a0[] = "bench", a1[] = "wifi0", a2[] = "1";
	char *argv[] = {a0, a1, a2};
	if (drovik_get_with_text_args(nullptr, 3, argv, on_startup_result) != 0 ||
	    !g_startup_result || !g_event_cb)
		return false;
	drovik_free(g_startup_result);
	return true;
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
	std::vector<std::pair<const uint8_t *, uint32_t>> streams; /* every event's */
	uint32_t bytes = 0;
	uint32_t tlvs = 0;
};

/* Ten events of `size` stream bytes each, as one reply or two of five. */
Case make_case(uint32_t size, bool cut)
{
	std::mt19937 rng(size * 2 + cut);
	Case c;
	int per_reply = cut ? EVENTS / 2 : EVENTS;
	for (int r = 0; r < EVENTS / per_reply; r++) {
		std::vector<uint32_t> lens = tlv_lengths(rng, size * per_reply, size, cut);
		c.tlvs += static_cast<uint32_t>(lens.size());
		Bytes s = tlv_stream(lens);
		std::vector<Event> reply;
		for (int e = 0; e < per_reply; e++)
			reply.push_back(make_event(e == per_reply - 1, s.data() + size * e, size));
		c.replies.push_back(std::move(reply));
	}
	for (auto &reply : c.replies)
		for (Event &e : reply)
			c.streams.emplace_back(e.data() + 4 + EVENT_HDR, size);
	c.bytes = size * EVENTS;
	return c;
}

/* One reply through the callback, as the service's run receives it. */
drovik_result *reassemble(std::vector<Event> &reply)
{
	struct drovik_api_ctx &c = drovik_api_ctx;
	c.done = 0;
	c.status = 0;
	c.pending_tlv = nullptr;
	c.pending_len = 0;
	c.remaining_len = 0;
	c.result = static_cast<drovik_result *>(calloc(1, sizeof(drovik_result)));
	for (Event &e : reply)
		g_event_cb(g_ifname, FW_STATS_EVENT, e.data(), e.len);
	return c.result;
}

/* The reply was whole and holds every TLV of the case. */
bool check(Case &c)
{
	uint32_t seen = 0;
	for (auto &reply : c.replies) {
		drovik_result *r = reassemble(reply);
		bool ok = r && drovik_api_ctx.done == 1 && drovik_api_ctx.status == 0;
		while (ok && drovik_get_next_tlv(r))
			seen++;
		drovik_free(r);
		drovik_api_ctx.result = nullptr;
		if (!ok)
			return false;
	}
	return seen == c.tlvs;
}

void bm_library(benchmark::State &state, uint32_t size, bool cut)
{
	Case c = make_case(size, cut);
	if (!check(c)) {
		state.SkipWithError("the reply was not reassembled whole");
		return;
	}
	for (auto _ : state) {
		for (auto &reply : c.replies) {
			drovik_result *r = reassemble(reply);
			benchmark::DoNotOptimize(r->count);
			drovik_free(r);
		}
	}
	drovik_api_ctx.result = nullptr;
	state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * c.bytes);
}

void bm_memcpy(benchmark::State &state, uint32_t size, bool cut)
{
	Case c = make_case(size, cut);
	std::vector<Bytes> dst(c.streams.size(), Bytes(size));
	for (auto _ : state) {
		for (size_t i = 0; i < c.streams.size(); i++) {
			memcpy(dst[i].data(), c.streams[i].first, c.streams[i].second);
			benchmark::DoNotOptimize(dst[i].data());
		}
		benchmark::ClobberMemory();
	}
	state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * c.bytes);
}

const struct {
	const char *label;
	uint32_t size;
} SIZES[] = {{"3.2 KB", 3200}, {"16 KB", 16000}, {"64 KB", 64000}};

std::string case_name(const char *what, uint32_t size, bool cut)
{
	return std::string(what) + "/" + std::to_string(size) + (cut ? "/cut" : "/aligned");
}

/* Keeps each benchmark's CPU time per iteration: the median when
 * repetitions are aggregated, else the last run. */
class GoalReporter : public benchmark::ConsoleReporter {
public:
	/* Plain text: the goal lines that follow are read by scripts. */
	GoalReporter() : ConsoleReporter(OO_Tabular) {}
	std::map<std::string, double> cpu;
	void ReportRuns(const std::vector<Run> &runs) override
	{
		for (const Run &r : runs) {
			if (r.error_occurred)
				continue;
			std::string name = r.run_name.function_name;
			bool median =
				r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
			if (r.run_type == Run::RT_Iteration && !medians_.count(name))
				cpu[name] = r.GetAdjustedCPUTime();
			if (median) {
				medians_[name] = true;
				cpu[name] = r.GetAdjustedCPUTime();
			}
		}
		ConsoleReporter::ReportRuns(runs);
	}

private:
	std::map<std::string, bool> medians_;
};

} /* namespace */

int main(int argc, char **argv)
{
	if (!start_up()) {
		fprintf(stderr, "drovik_bench: the start-up request was not served\n");
		return 1;
	}
	for (bool cut : {false, true}) {
		for (const auto &s : SIZES) {
			benchmark::RegisterBenchmark(case_name("library", s.size, cut).c_str(),
						     bm_library, s.size, cut);
			benchmark::RegisterBenchmark(case_name("memcpy", s.size, cut).c_str(),
						     bm_memcpy, s.size, cut);
		}
	}
	benchmark::Initialize(&argc, argv);
	if (benchmark::ReportUnrecognizedArguments(argc, argv))
		return 1;
	GoalReporter rep;
	benchmark::RunSpecifiedBenchmarks(&rep);
	benchmark::Shutdown();

	for (bool cut : {false, true}) {
		for (const auto &s : SIZES) {
			auto lib = rep.cpu.find(case_name("library", s.size, cut));
			auto base = rep.cpu.find(case_name("memcpy", s.size, cut));
			if (lib == rep.cpu.end() || base == rep.cpu.end() || lib->second <= 0)
				continue;
			double ratio = base->second / lib->second;
			printf("goal: drovik reassembly vs memcpy throughput, %s events %s = %.2fx "
			       " "
			       "(goal >= %.1fx) %s\n",
			       s.label, cut ? "cut at random points" : "TLV-aligned", ratio, GOAL,
			       ratio >= GOAL ? "met" : "NOT MET");
		}
	}
	return 0;
}
