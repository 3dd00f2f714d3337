/* Peer statistics events: the peer cache of each kind, and delivery to the host. */
#include <stdlib.h>

#include <atomic>
#include <mutex>
#include <random>
#include <thread>

#include "reply_builder.hpp"

namespace mtest {
namespace {

constexpr Mac PEER = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
constexpr uint64_t COOKIE = 0x00000000a1b2c3d4ull;
// Shares the lower 32 bits with COOKIE and adds bit 32. In link events a nonzero upper half is
// expected to set the first byte of the link record to 1 and to keep the punctured bandwidth
// fields out of the cache.
constexpr uint64_t COOKIE_UPPER = 0x00000001a1b2c3d4ull;
// Layout the tests below rely on: RX rate at 0, TX rate at 2920, TX link at 3336, RX link at 3456,
// average rate at 3576, cookie at 3832 and the 4-byte type at 3840. The last four bytes are
// expected to be zero.
constexpr size_t CACHE_SIZE = 3848;

/* Event bytes that differ from position to position. */
Bytes stats_buffer(size_t n)
{
	// Varied bytes make a copy from a wrong offset visible, which a constant fill would hide. Byte
	// 0 is 0; byte 1 is 2654435761 >> 13 = 324027, whose low byte is 187.
	Bytes b(n);
	for (size_t i = 0; i < n; i++)
		b[i] = static_cast<uint8_t>(((i * 2654435761u) >> 13) ^ (i >> 8));
	return b;
}

// An attribute that is reset is left out of the encoded stream, and one given another length is
// encoded as it stands, so a test can damage a single attribute of an otherwise complete event.
// Statistics are absent by default; event() fills them in.
struct Event {
	std::optional<Bytes> type = u32_bytes(0), mac = Bytes(PEER.begin(), PEER.end()), stats,
			     cookie = u64_bytes(COOKIE);
	Bytes encode() const
	{
		Bytes b;
		if (type)
			b = cat({b, nl_attr(1, *type)});
		if (mac)
			b = cat({b, nl_attr(2, *mac)});
		if (stats)
			b = cat({b, nl_attr(3, *stats)});
		if (cookie)
			b = cat({b, nl_attr(4, *cookie)});
		return b;
	}
};
Event event(uint32_t type, size_t len, uint64_t cookie = COOKIE)
{
	Event e;
	e.type = u32_bytes(type);
	e.stats = stats_buffer(len);
	e.cookie = u64_bytes(cookie);
	return e;
}

/* What the host's callback saw, copied during the call. */
struct Delivery {
	std::string ifname;
	marlet_request *req = nullptr;
	bool in_buffer = false; /* the object was the reply buffer's tail */
	size_t objects = 0;     /* objects in the buffer during the call */
	uint32_t level = 0, obj = 0, stats_type = 0;
	std::string parent_ifname;
	Bytes obj_id;
	std::vector<bool> slots_set; /* the 13 slots of the record */
	Bytes cache;
};
// Guards g_seen: with the asynchronous mode running, the callback appends to it while the test's
// own thread reads it.
std::mutex g_mu;
std::vector<Delivery> g_seen;

// Everything is copied by value because the library frees the object once the callback has
// returned. The lock is taken only for the final append, not while the object is read.
void on_peer_stats(marlet_request *req, const char *ifname)
{
	Delivery d;
	d.ifname = ifname;
	d.req = req;
	// The event's object is expected at the tail; objects left over from before stand in front of
	// it and are only counted.
	stats_obj *o = req->reply->tail;
	for (stats_obj *p = req->reply->head; p; p = p->next)
		d.objects++;
	d.in_buffer = o != nullptr && o->next == nullptr;
	if (o) {
		d.level = o->level;
		d.obj = o->obj;
		d.stats_type = o->stats_type;
		d.parent_ifname = o->parent_ifname;
		// All 16 bytes are taken, not just the 6 of the MAC, so that the zero padding is compared
		// too.
		d.obj_id.assign(o->obj_id, o->obj_id + 16);
		if (o->stats) {
			for (size_t i = 0; i < 13; i++)
				d.slots_set.push_back(o->stats[i] != nullptr);
			if (o->stats[4])
				d.cache.assign(slot(o, 4), slot(o, 4) + CACHE_SIZE);
		}
	}
	std::lock_guard<std::mutex> l(g_mu);
	g_seen.push_back(std::move(d));
}

// Counts without copying the deliveries, each of which may carry a 3848-byte cache; meant for
// polling loops and long runs.
size_t seen_count()
{
	std::lock_guard<std::mutex> l(g_mu);
	return g_seen.size();
}

// Returns a copy, so the caller can go on reading it without the lock while further events are
// appended.
std::vector<Delivery> seen()
{
	std::lock_guard<std::mutex> l(g_mu);
	return g_seen;
}

/* A cache of the given type with cookie and type set, the rest zero. */
Bytes empty_cache(int32_t type, uint64_t cookie = COOKIE)
{
	Bytes c(CACHE_SIZE, 0);
	wr64(c.data(), 3832, cookie);
	memcpy(c.data() + 3840, &type, 4);
	return c;
}

// One expected copy: `len` bytes from offset `from` of the event's statistics to offset `to` of
// the cache.
struct Copy {
	size_t to, from, len;
};
void apply(Bytes &cache, const Bytes &ev, const std::vector<Copy> &copies)
{
	for (auto &c : copies)
		memcpy(cache.data() + c.to, ev.data() + c.from, c.len);
}
/* The link record at `base`: its fields from the event buffer. */
std::vector<Copy> link_copies(size_t base, bool punc)
{
	// Each field lands 8 bytes further into the record than it stands in the event, the record's
	// first byte being the cookie flag. With base 3456, event byte 96 goes to 3456 + 104 = 3560.
	// Event bytes not listed, such as 12 to 15, must not show up in the cache.
	std::vector<Copy> v = {{base + 8, 0, 8},    {base + 16, 8, 4},   {base + 24, 16, 4},
			       {base + 32, 24, 4},  {base + 36, 28, 4},  {base + 40, 32, 4},
			       {base + 48, 40, 24}, {base + 72, 64, 2},  {base + 74, 66, 2},
			       {base + 104, 96, 4}, {base + 116, 108, 1}};
	if (punc) {
		v.push_back({base + 80, 72, 20});
		v.push_back({base + 100, 92, 1});
		v.push_back({base + 101, 93, 1});
	}
	return v;
}
std::vector<Copy> avg_rate_copies()
{
	// Two groups of four 32-byte entries, of which only the first 28 bytes are copied; the last 4
	// stay zero. For k = 3, event byte 96 goes to 3672 and event byte 224 to 3800.
	std::vector<Copy> v;
	for (size_t k = 0; k < 4; k++) {
		v.push_back({3576 + 32 * k, 32 * k, 28});
		v.push_back({3704 + 32 * k, 128 + 32 * k, 28});
	}
	return v;
}
// The two middle blocks change places: event offset 356 goes to 3240 and 324 to 3272. Event bytes
// 320 to 323 and 388 to 391 are skipped, and the last block ends at 424, the shortest length
// accepted for this kind.
const std::vector<Copy> TX_RATE_COPIES = {
	{2920, 0, 320}, {3240, 356, 32}, {3272, 324, 32}, {3304, 392, 32}};

// Calls the event parser directly on the test's thread, with no channel or event thread, so a
// delivery has been recorded by the time push() returns.
class PeerEventTest : public testing::Test {
protected:
	marlet_reply_buffer buf{};
	marlet_request req{};

	void SetUp() override
	{
		// A switch set in the environment of the test run would make the parser leave that kind
		// unprocessed.
		for (const char *v :
		     {"SKIP_RX_RATE_STATS", "SKIP_TX_RATE_STATS", "SKIP_AVG_RATE_STATS"})
			unsetenv(v);
		req.level = STATS_LVL_ADVANCE;
		req.stats_type = STATS_TYPE_DATA;
		req.reply = &buf;
		req.async_cb = on_peer_stats;
		// The parser finds the registration through this global; while it is null, events are
		// dropped silently.
		async_request.store(&req);
		std::lock_guard<std::mutex> l(g_mu);
		g_seen.clear();
	}
	void TearDown() override
	{
		// The registration points into this fixture, so it is withdrawn before the buffer is freed
		// and the fixture goes away.
		async_request.store(nullptr);
		marlet_free_reply_buffer(&req);
	}
	void push(const Bytes &data, uint32_t id = 178, const char *ifname = "ath0")
	{
		// Cuts the name to 15 characters and a NUL, the size the channel uses. The parser gets a
		// writable copy of the data, so the caller's bytes stay as they were.
		char name[16];
		snprintf(name, sizeof name, "%s", ifname);
		Bytes copy = data;
		parse_advance_sta_rdk(name, id, copy.data(), copy.size());
	}
	void push(const Event &e) { push(e.encode()); }
};

/* --- the peer cache of each kind ------------------------------------- */

struct KindCase {
	const char *what;
	uint32_t type;
	size_t len;
	uint64_t cookie;
	std::vector<Copy> copies;
	// Expected first byte of the TX link record (3336) and of the RX link record (3456).
	uint8_t link_flag_at_3336, link_flag_at_3456;
};

TEST_F(PeerEventTest, EachKindFillsItsPartOfTheCache)
{
	// Buffers longer than needed are accepted and the excess ignored: of 3000 RX rate bytes only
	// the first 2920 count, and a 200-byte link event fills the same fields as one of 112.
	const KindCase cases[] = {
		{"RX rate", 0, 2920, COOKIE, {{0, 0, 2920}}, 0, 0},
		{"RX rate, longer buffer", 0, 3000, COOKIE, {{0, 0, 2920}}, 0, 0},
		{"TX rate", 1, 424, COOKIE, TX_RATE_COPIES, 0, 0},
		{"RX link", 3, 112, COOKIE, link_copies(3456, true), 0, 0},
		{"TX link", 4, 112, COOKIE, link_copies(3336, true), 0, 0},
		{"TX link, cookie with upper half", 4, 112, COOKIE_UPPER, link_copies(3336, false),
		 1, 0},
		{"RX link, cookie with upper half", 3, 200, COOKIE_UPPER, link_copies(3456, false),
		 0, 1},
		{"average rate", 5, 256, COOKIE, avg_rate_copies(), 0, 0},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		size_t before = seen().size();
		Event e = event(c.type, c.len, c.cookie);
		push(e);
		auto s = seen();
		ASSERT_EQ(s.size(), before + 1);
		const Delivery &d = s.back();
		// The expected cache starts out zero except for cookie and type, so a byte written outside
		// the kind's own part fails the comparison as well.
		Bytes want = empty_cache(static_cast<int32_t>(c.type), c.cookie);
		apply(want, *e.stats, c.copies);
		want[3336] = c.link_flag_at_3336;
		want[3456] = c.link_flag_at_3456;
		ASSERT_EQ(d.cache.size(), CACHE_SIZE);
		for (size_t i = 0; i < CACHE_SIZE; i++)
			ASSERT_EQ(d.cache[i], want[i]) << "cache byte " << i;
	}
}

TEST_F(PeerEventTest, DeliveredObjectAndItsRelease)
{
	push(event(0, 2920).encode(), 178, "ath1-with-a-long-name");
	auto s = seen();
	ASSERT_EQ(s.size(), 1u);
	const Delivery &d = s[0];
	EXPECT_EQ(d.req, &req);
	EXPECT_EQ(d.ifname, "ath1-with-a-lon"); /* as the channel's 16-byte name gives it */
	EXPECT_TRUE(d.in_buffer);
	EXPECT_EQ(d.level, 1u);
	EXPECT_EQ(d.stats_type, 0u);
	EXPECT_EQ(d.obj, 0u);
	EXPECT_EQ(d.parent_ifname, "ath1-with-a-lon");
	Bytes id(PEER.begin(), PEER.end());
	id.resize(16, 0);
	EXPECT_EQ(d.obj_id, id);
	std::vector<bool> slots(13, false);
	slots[4] = true; /* only the peer cache */
	EXPECT_EQ(d.slots_set, slots);
	EXPECT_EQ(buf.head, nullptr) << "freed after the callback";
	EXPECT_EQ(buf.tail, nullptr);
}

TEST_F(PeerEventTest, ObjectsLeftInTheBufferGoWithTheFirstEvent)
{
	// The release after the callback empties the whole buffer, not just the object delivered, so a
	// host cannot keep objects in it across events.
	stats_obj *left = allocate_stats_obj();
	add_stats_obj(&buf, left);
	push(event(5, 256));
	auto s = seen();
	ASSERT_EQ(s.size(), 1u);
	EXPECT_EQ(s[0].objects, 2u);
	EXPECT_EQ(buf.head, nullptr);
}

TEST_F(PeerEventTest, ShortBufferRecordsTheKindOnly)
{
	// One byte less than each kind needs, and an empty attribute. Such events are still delivered,
	// with cookie and type but no statistics, whereas an event lacking the attribute altogether is
	// dropped.
	const std::pair<uint32_t, size_t> cases[] = {{0, 2919}, {1, 423}, {3, 111},
						     {4, 111},  {5, 255}, {1, 0}};
	for (auto [type, len] : cases) {
		SCOPED_TRACE(testing::Message() << "type " << type << " len " << len);
		push(event(type, len));
		EXPECT_EQ(seen().back().cache, empty_cache(static_cast<int32_t>(type)));
	}
}

TEST_F(PeerEventTest, SkipVariablesLeaveTheKindUnprocessed)
{
	struct Case {
		const char *var;
		const char *value;
		uint32_t type;
		size_t len;
		bool skipped;
	} cases[] = {
		{"SKIP_RX_RATE_STATS", "1", 0, 2920, true},
		{"SKIP_TX_RATE_STATS", "", 1, 424, true}, /* set, whatever the value */
		{"SKIP_AVG_RATE_STATS", "0", 5, 256, true},
		{"SKIP_RX_RATE_STATS", "1", 1, 424, false}, /* another kind's switch */
		{"SKIP_TX_RATE_STATS", "1", 4, 112, false}, /* link kinds have none */
		{"SKIP_RX_RATE_STATS", "1", 3, 112, false},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(testing::Message() << c.var << " type " << c.type);
		// Set for a single push and removed at once, so that no switch carries over into the next
		// case.
		setenv(c.var, c.value, 1);
		push(event(c.type, c.len));
		unsetenv(c.var);
		const Bytes cache = seen().back().cache;
		int32_t type;
		memcpy(&type, cache.data() + 3840, 4);
		if (c.skipped) {
			// A skipped event still reaches the host with its cookie, but its type reads -2
			// instead of the kind sent.
			EXPECT_EQ(cache, empty_cache(-2));
		} else {
			EXPECT_EQ(type, static_cast<int32_t>(c.type));
			EXPECT_NE(cache, empty_cache(static_cast<int32_t>(c.type)));
		}
	}
}

TEST_F(PeerEventTest, InvalidKindsAreReportedAndDelivered)
{
	// 2 is the gap between the valid kinds, 6 is just past them, and 0xffffffff checks that the
	// report prints the type unsigned, as 4294967295. The 3000 bytes are enough for every kind, so
	// length plays no part.
	for (uint32_t type : {2u, 6u, 0xffffffffu}) {
		SCOPED_TRACE(type);
		Streams s = capture([&] { push(event(type, 3000)); });
		EXPECT_EQ(count_matches(s.err, err_re("parse_advance_sta_rdk",
						      "Invalid Peer stats cache type " +
							      std::to_string(type) + "!\n")),
			  1u);
		EXPECT_EQ(seen().back().cache, empty_cache(-2));
	}
	EXPECT_EQ(seen().size(), 3u);
}

TEST_F(PeerEventTest, BrokenEventsAreReportedAndDropped)
{
	struct Case {
		const char *what;
		Bytes data;
		const char *msg;
	};
	// Starts from a complete event and alters one attribute, so the message can only come from
	// that one. The empty event shows that the cache type is checked first.
	auto without = [](void (*drop)(Event &)) {
		Event e = event(0, 2920);
		drop(e);
		return e.encode();
	};
	const Case cases[] = {
		{"no cache type", without([](Event &e) { e.type.reset(); }),
		 "Cache type in NULL!\n"},
		{"cache type of 2 bytes", without([](Event &e) {
			 e.type = Bytes{0, 0};
		 }),
		 "Cache type in NULL!\n"},
		{"no MAC", without([](Event &e) { e.mac.reset(); }), "Peer mac addr is null!\n"},
		{"MAC of 5 bytes", without([](Event &e) { e.mac = Bytes(5, 1); }),
		 "Peer mac addr is null!\n"},
		{"no statistics", without([](Event &e) { e.stats.reset(); }),
		 "stats buffer is null!\n"},
		{"no cookie", without([](Event &e) { e.cookie.reset(); }),
		 "peer cookie attribute is null!\n"},
		{"cookie of 4 bytes", without([](Event &e) { e.cookie = u32_bytes(1); }),
		 "peer cookie attribute is null!\n"},
		{"nothing", Bytes{}, "Cache type in NULL!\n"},
		/* an attribute cut short is not parsed: the first is missing */
		{"cut stream", Bytes{0xff, 0x00, 0x01, 0x00, 0, 0, 0, 0}, "Cache type in NULL!\n"},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.what);
		Streams s = capture([&] { push(c.data); });
		EXPECT_EQ(count_matches(s.err, err_re("parse_advance_sta_rdk", c.msg)), 1u)
			<< s.err;
	}
	EXPECT_TRUE(seen().empty());

	Streams s = capture([&] { parse_advance_sta_rdk(nullptr, 178, nullptr, 8); });
	EXPECT_EQ(count_matches(s.err, err_re("parse_advance_sta_rdk", "Invalid event!\n")), 1u);
}

// Each push fails one condition: another event id, no callback, no reply buffer, no registration.
// Each field is restored before the next push, and the reply pointer is also needed again by
// TearDown.
TEST_F(PeerEventTest, IgnoredWithoutReport)
{
	Bytes ok = event(0, 2920).encode();
	Streams s = capture([&] {
		push(ok, 177);
		req.async_cb = nullptr;
		push(ok);
		req.async_cb = on_peer_stats;
		req.reply = nullptr;
		push(ok);
		req.reply = &buf;
		async_request.store(nullptr);
		push(ok);
	});
	EXPECT_EQ(s.err, "");
	EXPECT_TRUE(seen().empty());
}

/* Events with bytes changed and cut at random (fixed seed); see the reply test. */
TEST_F(PeerEventTest, DamagedEventsAreHandledWithinTheirBytes)
{
	std::mt19937 rng(178);
	const Bytes seeds[] = {event(0, 2920).encode(), event(1, 424).encode(),
			       event(4, 112).encode(), event(5, 256).encode()};
	// Keeps the reports of 2000 events out of the test output. The loop uses EXPECT rather than
	// ASSERT, so the capture is always ended.
	testing::internal::CaptureStderr();
	size_t accepted = 0;
	for (int i = 0; i < 2000; i++) {
		Bytes b = seeds[i % std::size(seeds)];
		int changes = 1 + static_cast<int>(rng() % 6);
		// The smallest seed carries 112 statistics bytes, so an index below 32 stays inside it.
		// This is why the cut comes after the changes; it may leave no bytes at all.
		for (int k = 0; k < changes; k++)
			b[rng() % 32] = static_cast<uint8_t>(rng()); /* the attribute headers */
		if (rng() % 3 == 0)
			b.resize(rng() % b.size());
		size_t before = seen_count();
		push(b);
		accepted += seen_count() - before;
		EXPECT_EQ(buf.head, nullptr);
	}
	testing::internal::GetCapturedStderr();
	// Both bounds matter: if all events were refused or all accepted, the run would exercise only
	// one of the two paths.
	EXPECT_GT(accepted, 0u);
	EXPECT_LT(accepted, 2000u);
}

TEST(PuncturedBandwidth, CopiedOnlyIntoARecordWithoutTheUpperCookieFlag)
{
	Bytes src = stats_buffer(112);
	for (auto fn :
	     {get_advance_sta_punc_bw_tx_link_stats, get_advance_sta_punc_bw_rx_link_stats}) {
		Bytes dst(120, 0);
		fn(src.data(), dst.data());
		Bytes want(120, 0);
		memcpy(want.data() + 80, src.data() + 72, 20);
		want[100] = src[92];
		want[101] = src[93];
		EXPECT_EQ(dst, want);

		// Byte 0 of the record is the upper cookie flag; once set, the call must leave all 120
		// bytes as they were.
		Bytes flagged(120, 0);
		flagged[0] = 1;
		fn(src.data(), flagged.data());
		Bytes unchanged(120, 0);
		unchanged[0] = 1;
		EXPECT_EQ(flagged, unchanged);
	}
}

/* --- through the channel's event thread ------------------------------- */

class AsyncDeliveryTest : public DeviceTest {
protected:
	marlet_reply_buffer async_buf{};
	marlet_request areq{};

	void SetUp() override
	{
		DeviceTest::SetUp();
		r.add_radio("wifi0", RADIO0);
		areq.level = STATS_LVL_ADVANCE;
		areq.stats_type = STATS_TYPE_DATA;
		areq.reply = &async_buf;
		areq.async_cb = on_peer_stats;
		std::lock_guard<std::mutex> l(g_mu);
		g_seen.clear();
	}
	void TearDown() override
	{
		// Stops the mode before the simulated device is torn down, even when a test returned early
		// from a failed ASSERT. Stopping again, or without a start, returns 0.
		marlet_request_async_stop(&areq);
		DeviceTest::TearDown();
	}
};

TEST_F(AsyncDeliveryTest, PushedEventsReachTheCallbackUntilStop)
{
	ASSERT_EQ(marlet_request_async_start(&areq), 0);
	Event e = event(4, 112);
	// The result counts the contexts the event was sent to, not callbacks run: event 99 also gives
	// 1 although the host never hears of it.
	EXPECT_EQ(r.emit_event("ath0", 178, e.encode()), 1);
	EXPECT_EQ(r.emit_event("ath0", 99, e.encode()), 1); /* another event: ignored */
	// Delivery happens on another thread, so the queue must be drained before the recorded
	// deliveries are examined.
	r.flush_events();
	auto s = seen();
	ASSERT_EQ(s.size(), 1u);
	EXPECT_EQ(s[0].ifname, "ath0");
	EXPECT_EQ(s[0].req, &areq);
	Bytes want = empty_cache(4);
	apply(want, *e.stats, link_copies(3336, true));
	EXPECT_EQ(s[0].cache, want);
	EXPECT_EQ(async_buf.head, nullptr);

	/* a second start keeps the first registration */
	marlet_reply_buffer other_buf{};
	marlet_request other = areq;
	other.reply = &other_buf;
	// Returns 0 although the new request is not taken up: the next event still arrives with the
	// first one.
	EXPECT_EQ(marlet_request_async_start(&other), 0);
	r.emit_event("ath1", 178, event(0, 2920).encode());
	r.flush_events();
	ASSERT_EQ(seen().size(), 2u);
	EXPECT_EQ(seen()[1].req, &areq);

	EXPECT_EQ(marlet_request_async_stop(&areq), 0);
	EXPECT_EQ(r.emit_event("ath0", 178, e.encode()), 0) << "no context after stop";
	r.flush_events();
	EXPECT_EQ(seen().size(), 2u);
}

TEST_F(AsyncDeliveryTest, StopWithoutStartEmptiesTheBuffer)
{
	add_stats_obj(&async_buf, allocate_stats_obj());
	EXPECT_EQ(marlet_request_async_stop(&areq), 0);
	EXPECT_EQ(async_buf.head, nullptr);
	EXPECT_EQ(async_buf.tail, nullptr);
	EXPECT_EQ(marlet_request_async_stop(nullptr), 0);
}

TEST_F(AsyncDeliveryTest, StopWhileEventsStream)
{
	for (int round = 0; round < 3; round++) {
		// Must stay ahead of the thread's creation: a failed ASSERT returns from the test, and
		// destroying a thread that is still joinable ends the process.
		ASSERT_EQ(marlet_request_async_start(&areq), 0);
		std::atomic<bool> done{false};
		std::thread driver([&] {
			Bytes data = event(1, 424).encode();
			while (!done.load())
				r.emit_event("ath0", 178, data);
		});
		/* let some events through, then stop in the middle of the stream */
		while (seen_count() < 5)
			std::this_thread::yield();
		EXPECT_EQ(marlet_request_async_stop(&areq), 0);
		// Counted while the driver is still emitting. An equal count after the join and flush
		// shows that stop waits for a running callback and lets no later event through.
		size_t after_stop = seen().size();
		EXPECT_EQ(async_buf.head, nullptr);
		done = true;
		driver.join();
		r.flush_events();
		EXPECT_EQ(seen().size(), after_stop) << "no delivery after stop returned";
		// Emptied so that the next round waits for five events of its own.
		std::lock_guard<std::mutex> l(g_mu);
		g_seen.clear();
	}
}

} /* namespace */
} /* namespace mtest */
