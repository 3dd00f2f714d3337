/* Leveled logging: priorities, threshold and its clamping, standard error. */
#include "interpose.h"

#include "log.h"

#include <gtest/gtest.h>
#include <syslog.h>

using namespace zur;

namespace {

// Five messages are sent and four arrive, since level 4 lies above the threshold of 3. The levels
// are not syslog's own numbers: level 1 is already LOG_WARNING.
TEST(Log, LevelsMapToPrioritiesUpToTheThreshold)
{
	seam::reset();
	log_init("zurstaroam", true, 3);
	EXPECT_EQ(seam::syslog_ident, "zurstaroam");
	EXPECT_EQ(seam::syslog_facility, LOG_DAEMON);
	for (int level = 0; level <= 4; level++)
		log_message(level, "level %d\n", level);
	EXPECT_EQ(seam::syslog_lines,
		  (std::vector<std::pair<int, std::string>>{{LOG_CRIT, "level 0\n"},
							    {LOG_WARNING, "level 1\n"},
							    {LOG_NOTICE, "level 2\n"},
							    {LOG_INFO, "level 3\n"}}));
}

// A threshold out of range on either side becomes 4, the most verbose: -1 is stored as 4, not as
// 0.
TEST(Log, ThresholdIsClampedToFour)
{
	struct tcase {
		int threshold, stored;
	};
	for (auto c : {tcase{-1, 4}, tcase{7, 4}, tcase{4, 4}, tcase{0, 0}}) {
		log_init("zurstaroam", true, c.threshold);
		EXPECT_EQ(log_threshold, c.stored) << c.threshold;
	}
	seam::reset();
	// -5 is stored as 4, so a level 4 message gets through.
	log_init("zurstaroam", true, -5);
	log_message(4, "debug\n");
	EXPECT_EQ(seam::syslog_lines.size(), 1u);
}

TEST(Log, WithoutSyslogLinesGoToStandardErrorAsTheyAre)
{
	seam::reset();
	log_init("zurstaroam", false, 3);
	EXPECT_EQ(seam::syslog_ident, "") << "no openlog";
	testing::internal::CaptureStderr();
	log_message(3, "new bssid: %s/%s", "A", "B");
	log_message(4, "hidden\n");
	// No newline, ident or priority is added to the text.
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "new bssid: A/B");
	EXPECT_TRUE(seam::syslog_lines.empty());
}

} /* namespace */
