/* iwinfo stand-in: backend selection and the four link reads. */
extern "C" {
#include <iwinfo.h>
}

#include "standin_test_util.h"

#include <string>

namespace {

class IwinfoTest : public ::testing::Test {
protected:
	temp_dir dir;
	void SetUp() override { setenv("IWINFO_STATE_DIR", dir.path().c_str(), 1); }
	void TearDown() override { unsetenv("IWINFO_STATE_DIR"); }
};

TEST_F(IwinfoTest, NoStateFileOrUnsafeNameMeansNoBackend)
{
	EXPECT_EQ(iwinfo_backend("sta0"), nullptr);
	dir.write("sta0", "bssid=02:00:00:00:00:01\n");
	EXPECT_NE(iwinfo_backend("sta0"), nullptr);
	std::filesystem::create_directory(dir.path() + "/sub");
	dir.write("sub/x", "signal=-50\n");
	// "sub/x" exists as a file, so its refusal is due to the name and not to a missing file. The
	// last name has 16 characters, one more than fits an interface name with its NUL.
	for (const char *name : {"", ".", "..", "sub", "sub/x", "../sta0", "a_name_too_long_"})
		EXPECT_EQ(iwinfo_backend(name), nullptr) << name;
	EXPECT_EQ(iwinfo_backend(nullptr), nullptr);
	iwinfo_finish();
}

TEST_F(IwinfoTest, ReadsTheLinkStateAgainOnEveryCall)
{
	dir.write("sta0", "ssid=Home Net\nbssid=0a:1b:2c:3d:4e:5f\nfrequency=5180\nsignal=-67\n");
	const iwinfo_ops *ops = iwinfo_backend("sta0");
	ASSERT_NE(ops, nullptr);
	EXPECT_STREQ(ops->name, "sim");
	EXPECT_EQ(iwinfo_backend_by_name("sim"), ops);
	char bssid[18] = {}, ssid[33] = {};
	int freq = 0, sig = 0;
	ASSERT_EQ(ops->bssid("sta0", bssid), 0);
	EXPECT_STREQ(bssid, "0A:1B:2C:3D:4E:5F");
	ASSERT_EQ(ops->ssid("sta0", ssid), 0);
	EXPECT_STREQ(ssid, "Home Net");
	ASSERT_EQ(ops->frequency("sta0", &freq), 0);
	EXPECT_EQ(freq, 5180);
	ASSERT_EQ(ops->signal("sta0", &sig), 0);
	EXPECT_EQ(sig, -67);

	// The new file has a signal line alone; reading -80 through the same ops pointer shows that
	// nothing was cached from the first file.
	dir.write("sta0", "signal=-80\n");
	ASSERT_EQ(ops->signal("sta0", &sig), 0);
	EXPECT_EQ(sig, -80);
	iwinfo_finish();
}

TEST_F(IwinfoTest, AbsentMissingOrMalformedValuesFailTheRead)
{
	// A backend exists even for an empty file; the reads are what fail. The rows cover absent
	// keys, the word "missing", bad digits, trailing text, a seventh byte, a number too big for
	// int, and keys that merely begin with a known one.
	const char *states[] = {
		"",
		"bssid=missing\nssid=missing\nfrequency=missing\nsignal=missing\n",
		"bssid=zz:00:00:00:00:00\nfrequency=5x\nsignal=\n",
		"bssid=00:00:00:00:00:00:00\nfrequency=99999999999999999999\n",
		"bssidx=00:00:00:00:00:01\nsignals=-50\n",
	};
	for (const char *state : states) {
		dir.write("sta1", state);
		const iwinfo_ops *ops = iwinfo_backend("sta1");
		ASSERT_NE(ops, nullptr);
		char bssid[18] = {}, ssid[33] = {};
		int v = 0;
		EXPECT_EQ(ops->bssid("sta1", bssid), -1) << state;
		EXPECT_EQ(ops->ssid("sta1", ssid), -1) << state;
		EXPECT_EQ(ops->frequency("sta1", &v), -1) << state;
		EXPECT_EQ(ops->signal("sta1", &v), -1) << state;
	}
}

TEST_F(IwinfoTest, SsidIsCutToThirtyTwoBytes)
{
	dir.write("sta0", "ssid=" + std::string(40, 'x') + "\n");
	const iwinfo_ops *ops = iwinfo_backend("sta0");
	ASSERT_NE(ops, nullptr);
	// 32 bytes and the NUL fill indexes 0 to 32, so index 33 is the guard byte.
	char ssid[34];
	memset(ssid, '#', sizeof(ssid));
	ASSERT_EQ(ops->ssid("sta0", ssid), 0);
	EXPECT_EQ(std::string(ssid), std::string(32, 'x'));
	EXPECT_EQ(ssid[33], '#') << "nothing written past 33 bytes";
}

TEST_F(IwinfoTest, BssidMustBeSixTwoDigitHexBytes)
{
	struct tcase {
		const char *text;
		const char *expected; /* nullptr: the read fails */
	};
	const tcase cases[] = {
		{"0a:1b:2c:3d:4e:5f", "0A:1B:2C:3D:4E:5F"},
		{"2:0:0:0:0:1", nullptr},        /* short bytes */
		{"02:00:00:00:00:0", nullptr},   /* 16 characters */
		{"02:00:00:00:00:011", nullptr}, /* 18 characters */
		{"-1:00:00:00:00:01", nullptr},  /* a sign is no digit */
		{"+2:00:00:00:00:01", nullptr},
		{"02-00-00-00-00-01", nullptr},
		{"02:00:00:00:00:01 ", nullptr},
		{"0x:00:00:00:00:01", nullptr},
	};
	for (const auto &c : cases) {
		dir.write("sta0", std::string("bssid=") + c.text + "\n");
		const iwinfo_ops *ops = iwinfo_backend("sta0");
		ASSERT_NE(ops, nullptr);
		char bssid[20];
		memset(bssid, '#', sizeof(bssid));
		int rc = ops->bssid("sta0", bssid);
		// 17 characters and the NUL end at index 17. The guard is tested before the result is
		// looked at, so failed reads are covered too.
		EXPECT_EQ(bssid[18], '#') << c.text << ": nothing written past 18 bytes";
		if (!c.expected) {
			EXPECT_EQ(rc, -1) << c.text;
			continue;
		}
		ASSERT_EQ(rc, 0) << c.text;
		EXPECT_STREQ(bssid, c.expected);
	}
}

TEST_F(IwinfoTest, RestOfAnOverLongLineIsNoLineOfItsOwn)
{
	/*
	 * The ssid line is longer than the reader's line buffer; its tail looks
	 * like a bssid line but is part of the SSID.
	 */
	dir.write("sta0",
		  "ssid=" + std::string(250, 'x') + "bssid=02:00:00:00:00:09\nsignal=-50\n");
	// "ssid=" and 250 x make 255 characters, so an fgets reader with a 256-byte buffer would get a
	// second piece starting exactly at "bssid=".
	const iwinfo_ops *ops = iwinfo_backend("sta0");
	ASSERT_NE(ops, nullptr);
	char bssid[18] = {}, ssid[33] = {};
	int sig = 0;
	EXPECT_EQ(ops->bssid("sta0", bssid), -1);
	ASSERT_EQ(ops->ssid("sta0", ssid), 0);
	EXPECT_EQ(std::string(ssid), std::string(32, 'x'));
	// The line after the long one must still be found, so the reader has to skip to the newline
	// and no further.
	ASSERT_EQ(ops->signal("sta0", &sig), 0);
	EXPECT_EQ(sig, -50);
}

} /* namespace */
