/*
 * The live view of norvis-stats between two samples: stations that leave,
 * join or associate again, and a request that fails in between.  Each
 * sample is a real request through the collector and libnorvis to the
 * simulated router (data/moving.scn), whose clock the test sets; the
 * sample is stamped with that same time.
 */
#include <gtest/gtest.h>

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "norvis_tool.hpp"
#include "simrouter.hpp"

#ifdef TOOLS_ALLOCFAIL
#include "allocfail.hpp"
#endif

namespace {

using namespace norvis_tool;

// The same addresses as TEXT1 and TEXT2 below: the bytes are keys into the simulated router, the
// text is what the watcher's rows carry.
const sim::Mac MAC1 = {0x00, 0x11, 0x22, 0x33, 0x55, 0x01};
const sim::Mac MAC2 = {0x00, 0x11, 0x22, 0x33, 0x55, 0x02};
const char TEXT1[] = "00:11:22:33:55:01", TEXT2[] = "00:11:22:33:55:02",
	   TEXT3[] = "00:11:22:33:55:03";

// Runs each test against the one shared router object, so it is reset both before and after a
// test. The watcher belongs to the fixture and starts out zeroed.
class Watch : public ::testing::Test {
protected:
	void SetUp() override
	{
		r.reset();
		std::string error;
		ASSERT_TRUE(r.load_scenario_file(TOOLS_DATA_DIR "/moving.scn", &error)) << error;
	}
	void TearDown() override
	{
		watcher_free(&w);
		r.reset();
	}

	/* One request at sim time `t`, as the view makes it. */
	const watch_frame &sample_at(double t)
	{
		// The clock is set before the request, so the counters in the tree and the time given to
		// watcher_step() belong to the same moment.
		r.set_clock(t);
		norvis_config cfg{};
		cfg.level = STATS_LEVEL_AP;
		stats_hdr *tree = request_tree(cfg);
		// A failed request gives a null tree, which is still passed on: the watcher has to answer
		// it with a frame that carries a note. The tree stays the caller's, and the tests read the
		// frame after it is destroyed, so a frame must not point into it.
		const watch_frame *f = watcher_step(&w, tree, t);
		if (tree)
			norvis_destroy(tree);
		// EXPECT and a fallback frame, because the ASSERT macros return without a value and cannot
		// be used in a function that returns a reference.
		EXPECT_NE(f, nullptr);
		return f ? *f : w.shown;
	}

	sim::Iface &ath0() { return *r.find("ath0"); }

	sim::Router &r = sim::Router::get();
	watcher w{};
};

std::span<const watch_row> rows_of(watch_rows rows) { return {rows.row, rows.count}; }

std::span<const watch_entry> left_of(const watch_frame &f) { return {f.left, f.left_count}; }

// Keeps the order of the rows, so comparing the result also checks how the view sorts them.
std::vector<std::string> macs(watch_rows rows)
{
	std::vector<std::string> v;
	for (const watch_row &row : rows_of(rows))
		v.push_back(row.entry.mac);
	return v;
}

// The pointer leads into the frame's own rows and is good only as long as they are.
const watch_row *station(const watch_frame &f, const std::string &mac)
{
	for (const watch_row &row : rows_of(f.stations))
		if (row.entry.mac == mac)
			return &row;
	return nullptr;
}

/* The rate of counter `c`, nothing when the row has none. */
std::optional<double> rate(const watch_row *row, int c)
{
	// An absent rate differs from a rate of 0.0: the tests use EXPECT_FALSE on the optional, which
	// a known 0.0 would fail.
	if (!row || !row->rate[c].known)
		return std::nullopt;
	return row->rate[c].per_second;
}

std::vector<std::string> lines_of(const watch_frame &f)
{
	std::vector<std::string> lines;
	// The callback captures nothing and reaches the vector through its context pointer. Each line
	// is copied by length.
	frame_lines(
		f,
		[](void *ctx, const char *line, size_t len) {
			static_cast<std::vector<std::string> *>(ctx)->emplace_back(line, len);
		},
		&lines);
	return lines;
}

bool has_line(const watch_frame &f, const std::string &line)
{
	for (const std::string &l : lines_of(f))
		if (l == line)
			return true;
	return false;
}

TEST_F(Watch, StationThatLeftIsGoneAndOneThatJoinedHasNoRateYet)
{
	sample_at(0);
	// Both the list entry and the counters are copied before they are erased, so that the same
	// station can be put back further down.
	sim::Bytes entry = ath0().stations[1]; /* 00:11:22:33:55:02 */
	sim::Bytes stats = ath0().station_stats[MAC2];
	ath0().stations.erase(ath0().stations.begin() + 1);
	ath0().station_stats.erase(MAC2);

	const watch_frame &gone = sample_at(2);
	EXPECT_EQ(macs(gone.stations), (std::vector<std::string>{TEXT1, TEXT3}));
	ASSERT_EQ(left_of(gone).size(), 1u);
	EXPECT_STREQ(left_of(gone)[0].mac, TEXT2);
	EXPECT_TRUE(has_line(gone, "left: 00:11:22:33:55:02 (ath0)"));
	ASSERT_GE(gone.vaps.count, 1u);
	// Three stations less the one that left.
	EXPECT_EQ(gone.vaps.row[0].entry.stations, 2u);

	ath0().stations.push_back(entry);
	ath0().station_stats[MAC2] = stats;
	const watch_frame &back = sample_at(4);
	const watch_row *joined = station(back, TEXT2);
	ASSERT_NE(joined, nullptr);
	EXPECT_TRUE(joined->joined);
	for (int c = 0; c < COUNTERS; ++c) {
		EXPECT_FALSE(rate(joined, c)) << c; /* its counters moved meanwhile: no rate */
		EXPECT_FALSE(joined->reset[c]) << c;
	}
	EXPECT_EQ(macs(back.stations).back(), TEXT2); /* unknown throughput goes last */
	EXPECT_EQ(back.left_count, 0u);

	// From 4 s to 6 s the station has two samples in a row, so its rates are known: 1000000.0 per
	// second over 2 s means 2,000,000 more bytes, and 100.0 means 200 more packets.
	const watch_row *settled = station(sample_at(6), TEXT2);
	ASSERT_NE(settled, nullptr);
	EXPECT_FALSE(settled->joined);
	EXPECT_EQ(rate(settled, TX_BYTES), 1000000.0);
	EXPECT_EQ(rate(settled, RX_PACKETS), 100.0);
}

TEST_F(Watch, StationThatAssociatedAgainShowsResetsNeverHugeRates)
{
	sample_at(1);
	/* New association: the driver's counters for the station start over. */
	ath0().moving.station_stats.erase(MAC1);
	// All counters read zero from here on, below what the sample at 1 s saw. A plain unsigned
	// subtraction would wrap to an enormous rate, so the watcher must flag a reset and give no
	// rate.
	ath0().station_stats[MAC1].assign(1576, 0);
	const watch_row *row = station(sample_at(3), TEXT1);
	ASSERT_NE(row, nullptr);
	for (int c = 0; c < COUNTERS; ++c) {
		EXPECT_TRUE(row->reset[c]) << c;
		EXPECT_FALSE(rate(row, c)) << c;
	}
	// -1 stands for an unknown throughput, as opposed to 0 for an idle station.
	EXPECT_EQ(row_throughput(*row), -1);
	// The caller owns this object and releases it once at the end; the values fetched from it are
	// borrowed and must not be released themselves.
	json_object *j = frame_json(w.shown);
	ASSERT_NE(j, nullptr);
	json_object *stations = json_object_object_get(j, "stations");
	bool seen = false;
	for (size_t i = 0; i < json_object_array_length(stations); ++i) {
		json_object *s = json_object_array_get_idx(stations, i);
		if (std::string(json_object_get_string(json_object_object_get(s, "mac"))) ==
		    TEXT1) {
			// Without this flag the loop would pass even if the station were missing from the
			// document.
			seen = true;
			EXPECT_EQ(json_object_array_length(json_object_object_get(s, "reset")),
				  size_t(COUNTERS))
				<< json_object_to_json_string(s);
		}
	}
	EXPECT_TRUE(seen);
	json_object_put(j);
	/* The others go on as before. */
	EXPECT_EQ(rate(station(w.shown, TEXT2), TX_BYTES), 1000000.0);
}

TEST_F(Watch, FailedRequestKeepsTheLastSampleAndRatesSpanTheGap)
{
	const watch_frame &first = sample_at(0);
	EXPECT_EQ(first.number, 1u);
	EXPECT_STREQ(first.note, "");

	r.set_mode(0); /* the driver is not reachable: no result */
	const watch_frame &failed = sample_at(2);
	EXPECT_EQ(failed.number, 1u);
	// The age is counted from the last good sample: 2 s now less 0 s then.
	EXPECT_STREQ(failed.note, "the request failed; sample 1 is 2.0 s old, trying again");
	EXPECT_EQ(macs(failed.stations), (std::vector<std::string>{TEXT1, TEXT2, TEXT3}));
	EXPECT_EQ(w.samples, 1u);

	r.set_mode(1);
	const watch_frame &next = sample_at(4);
	EXPECT_EQ(next.number, 2u);
	// The interval runs from the sample at 0 s, not from the failed request at 2 s. Over those 4
	// s, 2000000.0 per second is 8,000,000 bytes and 75.0 is 300 retries; dividing by 2 s would
	// double both.
	EXPECT_EQ(next.interval, 4.0);
	EXPECT_STREQ(next.note, "");
	EXPECT_EQ(rate(station(next, TEXT1), TX_BYTES), 2000000.0);
	EXPECT_EQ(rate(station(next, TEXT1), RETRIES), 75.0);
}

TEST_F(Watch, FirstRequestFailingLeavesNothingToShow)
{
	r.set_mode(0);
	const watch_frame &f = sample_at(0);
	// With no earlier sample to fall back on there are no rows, and the note gives no sample
	// number or age.
	EXPECT_EQ(w.samples, 0u);
	EXPECT_EQ(f.stations.count, 0u);
	EXPECT_STREQ(f.note, "the request failed; trying again");
}

#ifdef TOOLS_ALLOCFAIL
TEST_F(Watch, SampleWithoutMemoryKeepsTheLastOneAndLeaksNothing)
{
	if (!allocfail::active())
		GTEST_SKIP() << "the allocation failure kit is not linked in";
	sample_at(0);
	r.set_clock(2);
	norvis_config cfg{};
	cfg.level = STATS_LEVEL_AP;
	stats_hdr *tree = request_tree(cfg);
	ASSERT_NE(tree, nullptr);
	/* Each of the step's allocations in turn fails, until none is left to fail. */
	const watch_frame *f = nullptr;
	unsigned long n = 1;
	// Attempt n makes the n-th allocation fail, and the loop ends at the first attempt that
	// returns a frame. If the step made three allocations, attempts 1 to 3 would fail and the
	// fourth succeed with n at 4. The limit of 100 stops a step that never succeeds.
	for (; !f && n < 100; ++n) {
		ASSERT_TRUE(allocfail::only_from(reinterpret_cast<void *>(&watcher_step)));
		allocfail::track(true);
		allocfail::fail_nth(n);
		f = watcher_step(&w, tree, 2);
		allocfail::disarm();
		size_t live = allocfail::live();
		allocfail::track(false);
		allocfail::only_from(nullptr);
		if (f)
			break;
		EXPECT_EQ(allocfail::failures(), 1u) << n;
		// A failed step must free what it had allocated and leave the watcher as it was, which is
		// what lets the next attempt reuse the same tree and time.
		EXPECT_EQ(live, 0u) << "allocation " << n;
		EXPECT_EQ(w.samples, 1u) << n;
		EXPECT_EQ(w.shown.number, 1u) << n;
		EXPECT_EQ(macs(w.shown.stations), (std::vector<std::string>{TEXT1, TEXT2, TEXT3}))
			<< n;
	}
	// Released before the assertion below, which would leave the function early.
	norvis_destroy(tree);
	ASSERT_NE(f, nullptr);
	EXPECT_GT(n, 1u); /* some allocation was made to fail */
	EXPECT_EQ(allocfail::failures(), 0u);
	EXPECT_EQ(f->number, 2u);
	// The failed attempts did not use up the first sample: the rate still spans 0 s to 2 s,
	// 4,000,000 bytes in all.
	EXPECT_EQ(rate(station(*f, TEXT1), TX_BYTES), 2000000.0);
}
#endif /* TOOLS_ALLOCFAIL */

} /* namespace */
