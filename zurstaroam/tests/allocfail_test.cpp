/* Out of memory in the configuration lookups: each allocation that libuci
 * makes for a lookup (context, directory texts, file, package) fails in
 * turn, through the shared allocation interposer.  A lookup then fails
 * like a missing option, the pass goes on with that option's default, and
 * nothing stays allocated. */
#if __has_include("allocfail.hpp") /* built only with the interposer */
#include "allocfail.hpp"

#include "daemon_fixture.h"

#include "config.h"
#include "frame.h"

#include <algorithm>
#include <uci.h>

using namespace zur;

namespace {

class ConfigAllocFail : public DaemonTest {
protected:
	void SetUp() override
	{
		if (!allocfail::active())
			GTEST_SKIP() << "calloc of this executable is another interposer's";
		DaemonTest::SetUp();
		dir.write("wireless",
			  "config wifi-device 'radio0'\n option zurarq 'on'\n"
			  "config wifi-iface 'sta0'\n option ifname 'wlan-sta'\n"
			  " option device 'radio0'\n option roam_freq '2412'\n option r_r '-70'\n"
			  " option s_s1 '1'\n option s_s2 '2'\n option s_s3 '3'\n option r_s0 '4'\n"
			  " option r_s1 '5'\n option s_r_d '8'\n option s_f_r '-80'\n"
			  " option zurroam_age '90'\n list maclist 'aa'\n");
	}
	void TearDown() override { allocfail::disarm(); }

	static void only_uci()
	{
		ASSERT_TRUE(allocfail::only_from(reinterpret_cast<void *>(&uci_load)));
	}

	uloop_timeout timer{};
	/* One pass of sta0, the one-shot step already made; its log lines. */
	std::vector<std::string> pass()
	{
		seam::syslog_lines.clear();
		stations[0].enabled = 1;
		roam.bss_age_pending = 0;
		testing::internal::CaptureStdout();
		poll_stations(&timer);
		testing::internal::GetCapturedStdout();
		uloop_timeout_cancel(&timer);
		return log_texts();
	}
};

TEST_F(ConfigAllocFail, EachAllocationOfALookupFailsLikeAMissingOption)
{
	unsigned long n = 1;
	for (;; n++) {
		SCOPED_TRACE(n);
		allocfail::Guard guard;
		ASSERT_NO_FATAL_FAILURE(only_uci());
		allocfail::fail_nth(n);
		char dest[16] = {};
		int rc = config_lookup("wireless", "sta0", "ifname", dest);
		unsigned long failed = allocfail::failures();
		allocfail::disarm();
		EXPECT_EQ(allocfail::live(), 0u);
		if (failed == 0) {
			EXPECT_EQ(rc, 0);
			EXPECT_STREQ(dest, "wlan-sta");
			break;
		}
		EXPECT_EQ(rc, -1);
		EXPECT_STREQ(dest, "") << "nothing copied";
	}
	EXPECT_GT(n, 5u) << "context, its texts, the file and the package at least";
	EXPECT_FALSE(allocfail::lsan_leaks());
}

TEST_F(ConfigAllocFail, EveryAllocationOfAPassInTurn)
{
	const std::vector<std::string> full = pass();
	ASSERT_EQ(full.size(), 11u);
	EXPECT_EQ(stations[0].roam_rssi, -60);

	/* No memory at all: every lookup fails, the pass runs with the defaults. */
	{
		allocfail::Guard guard;
		ASSERT_NO_FATAL_FAILURE(only_uci());
		allocfail::fail_size(sizeof(uci_context), ~0u);
		EXPECT_EQ(pass(), (std::vector<std::string>{
					  "sta0 roam_rssi -40\n", "sta0 scan_sleep1 10\n",
					  "sta0 scan_sleep2 20\n", "sta0 scan_sleep3 20\n",
					  "sta0 roam_sleep0 6\n", "sta0 roam_sleep1 6\n",
					  "sta0 rssi_diff 7\n", "sta0 full_scan_rssi -85\n",
					  "sta0 zurroam_age 180\n"}));
		EXPECT_GT(allocfail::failures(), 10u);
		allocfail::disarm();
		EXPECT_EQ(allocfail::live(), 0u);
	}

	unsigned long total;
	{
		allocfail::Guard guard;
		ASSERT_NO_FATAL_FAILURE(only_uci());
		allocfail::reset();
		pass();
		total = allocfail::count();
	}
	ASSERT_GT(total, 15u);
	for (unsigned long n = 1; n <= total; n++) {
		SCOPED_TRACE(n);
		allocfail::Guard guard;
		ASSERT_NO_FATAL_FAILURE(only_uci());
		allocfail::fail_nth(n);
		std::vector<std::string> lines = pass();
		EXPECT_EQ(allocfail::failures(), 1u);
		allocfail::disarm();
		EXPECT_EQ(allocfail::live(), 0u);
		/* One lookup failed: at most one line differs (its default, an empty
		 * zurarq text, or no zurarq line when device was not read). */
		size_t lost = std::count_if(full.begin(), full.end(), [&](const std::string &l) {
			return std::find(lines.begin(), lines.end(), l) == lines.end();
		});
		EXPECT_LE(lost, 1u);
		EXPECT_GE(lines.size(), full.size() - 1);
	}
	EXPECT_FALSE(allocfail::lsan_leaks());
}

} /* namespace */
#endif
