/* The roaming decision as a function of one reading, the progress so far
 * and the settings: no link state, no commands. */
#include "roam.h"

#include <gtest/gtest.h>

#include <climits>

using namespace zur;

namespace {

constexpr roam_settings WAITS = {1, 2, 3, 6, 6, 7, -85, 180};

TEST(DecideRoam, Table)
{
	struct tcase {
		int signal, roam_rssi, last_signal, attempts;
		bool roam;
		int last_after, scan_wait;
		bool led1, led2, led3;
	};
	const tcase cases[] = {
		/* at the threshold nobody roams; the reference stays */
		{-70, -70, -1, 0, false, -1, 1, true, true, false},
		/* no reference yet: roam and take this reading */
		{-71, -70, -1, 0, true, -71, 1, true, true, false},
		/* exactly rssi_diff up or down from the reference roams */
		{-73, -60, -80, 0, true, -73, 1, true, true, false},
		{-74, -60, -80, 0, false, -80, 1, true, true, false},
		{-77, -60, -70, 0, true, -77, 1, true, false, false},
		{-76, -60, -70, 0, false, -70, 1, true, false, false},
		/* the wait follows the attempts made so far: 0-3, 4-6, 7 and on */
		{-90, -60, -1, 3, true, -90, 1, false, false, false},
		{-90, -60, -1, 4, true, -90, 2, false, false, false},
		{-90, -60, -1, 6, true, -90, 2, false, false, false},
		{-90, -60, -1, 7, true, -90, 3, false, false, false},
		{-90, -60, -1, 100, true, -90, 3, false, false, false},
		/* LED edges */
		{-89, -100, -1, 0, false, -1, 1, true, false, false},
		{-59, -100, -1, 0, false, -1, 1, true, true, true},
		{-60, -100, -1, 0, false, -1, 1, true, true, false},
		/* readings far apart: the distance does not fit an int */
		{INT_MIN, -60, INT_MAX - 2, 0, true, INT_MIN, 1, false, false, false},
	};
	for (const tcase &c : cases) {
		SCOPED_TRACE(testing::Message()
			     << "signal " << c.signal << " roam_rssi " << c.roam_rssi << " last "
			     << c.last_signal << " attempts " << c.attempts);
		const roam_state state = {c.last_signal, c.attempts, 0, 1};
		const roam_decision d = decide_roam(c.signal, c.roam_rssi, state, WAITS);
		EXPECT_EQ(d.roam, c.roam);
		EXPECT_EQ(d.last_signal, c.last_after);
		EXPECT_EQ(d.scan_wait, c.scan_wait);
		EXPECT_EQ(d.led_on[0], c.led1);
		EXPECT_EQ(d.led_on[1], c.led2);
		EXPECT_EQ(d.led_on[2], c.led3);
	}
}

TEST(CountFruitlessScan, TheEighthFruitlessAttemptBelowFullScanRssiGetsTheOneFullScan)
{
	struct tcase {
		int attempts, full_scan_done, signal;
		int attempts_after;
		bool full_scan;
	};
	const tcase cases[] = {
		{0, 0, -90, 1, false},   {6, 0, -90, 7, false},
		{7, 0, -90, 0, true},    {7, 0, -85, 8, false}, /* not below full_scan_rssi */
		{7, 1, -90, 8, false},                          /* once in the process's life */
		{8, 0, -86, 0, true}, /* a later attempt still qualifies */
		{20, 1, -99, 21, false},
	};
	for (const tcase &c : cases) {
		SCOPED_TRACE(testing::Message() << "attempts " << c.attempts << " done "
						<< c.full_scan_done << " signal " << c.signal);
		const roam_state state = {-1, c.attempts, c.full_scan_done, 0};
		const fruitless_scan f = count_fruitless_scan(c.signal, state, WAITS);
		EXPECT_EQ(f.attempts, c.attempts_after);
		EXPECT_EQ(f.full_scan, c.full_scan);
	}
}

} /* namespace */
