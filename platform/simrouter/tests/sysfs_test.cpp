/* /sys/class/net/ as the interposed opendir/readdir/fopen/open show it. */
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "simrouter.hpp"

namespace {

using Listing = std::vector<std::pair<std::string, unsigned char>>;

// Checks the simulated /sys/class/net as a program sees it through the C library's directory and
// file calls. The two helpers turn each attempt into a plain value, with a failed open as an
// "<error>" entry or "<errno N>" text, so that success and failure are compared alike. The fixture
// resets the shared router and adds a radio, a VAP, two plain interfaces and a chip. Further tests
// cover real paths outside that tree, injected failures, vanishing interfaces and the log of
// opens.
Listing list_dir(const char *path, bool use64)
{
	Listing out;
	DIR *d = opendir(path);
	if (!d)
		return {{"<error>", static_cast<unsigned char>(errno)}};
	// The two calls are separate entry points, so a caller can pick either and expect the same
	// entries.
	if (use64)
		while (struct dirent64 *e = readdir64(d))
			out.emplace_back(e->d_name, e->d_type);
	else
		while (struct dirent *e = readdir(d))
			out.emplace_back(e->d_name, e->d_type);
	EXPECT_EQ(closedir(d), 0);
	return out;
}

std::string read_file(const char *path)
{
	FILE *f = fopen(path, "r");
	if (!f)
		return "<errno " + std::to_string(errno) + ">";
	std::string s;
	// The character is kept as an int because EOF must stay distinct from a byte of 0xff.
	for (int c; (c = fgetc(f)) != EOF;)
		s += static_cast<char>(c);
	fclose(f);
	return s;
}

class Sysfs : public ::testing::Test {
protected:
	sim::Router &r = sim::Router::get();
	void SetUp() override
	{
		r.reset();
		r.add_radio("wifi0", {0, 1, 2, 3, 4, 5});
		r.add_vap("ath0", "wifi0", {2, 1, 2, 3, 4, 5});
		r.add("bond0").dtype = DT_UNKNOWN;
		r.add("eth0").dtype = DT_DIR;
		// wifi1 exists only as an entry of the chip, not as an interface, so its own paths must be
		// missing. The regular file gives the chip's listing a type other than a link.
		r.add_soc("soc0", {"wifi0", "wifi1"}).device_net->push_back({"junk", DT_REG});
	}
};

TEST_F(Sysfs, ListsInterfacesInInsertionOrderWithTheirTypes)
{
	const Listing want = {{".", DT_DIR},    {"..", DT_DIR},        {"wifi0", DT_LNK},
			      {"ath0", DT_LNK}, {"bond0", DT_UNKNOWN}, {"eth0", DT_DIR},
			      {"soc0", DT_LNK}};
	EXPECT_EQ(list_dir("/sys/class/net/", false), want);
	EXPECT_EQ(list_dir("/sys/class/net", true), want);
	r.remove("bond0");
	Listing after = list_dir("/sys/class/net/", false);
	EXPECT_EQ(after.size(), want.size() - 1);
	// With the two dot entries counted, bond0 was at index 4; its removal moves eth0 there from
	// index 5.
	EXPECT_EQ(after[4].first, "eth0");
}

TEST_F(Sysfs, DeviceNetListsTheChipsEntries)
{
	const Listing want = {{".", DT_DIR},
			      {"..", DT_DIR},
			      {"wifi0", DT_LNK},
			      {"wifi1", DT_LNK},
			      {"junk", DT_REG}};
	EXPECT_EQ(list_dir("/sys/class/net/soc0/device/net", false), want);
	EXPECT_EQ(list_dir("/sys/class/net/soc0/device/net/", true), want);
	// wifi0 exists but has no chip directory, which gives ENOENT. The parent path below does exist
	// but is a file, hence ENOTDIR.
	EXPECT_EQ(list_dir("/sys/class/net/wifi0/device/net", false),
		  (Listing{{"<error>", ENOENT}}));
	EXPECT_EQ(list_dir("/sys/class/net/ath0/parent", false), (Listing{{"<error>", ENOTDIR}}));
}

TEST_F(Sysfs, ParentFileHoldsItsTextAndIsReadOnly)
{
	EXPECT_EQ(read_file("/sys/class/net/ath0/parent"), "wifi0\n");
	// Set without a newline, to show that the file returns the stored text as it is.
	r.find("ath0")->parent = "wifi10";
	EXPECT_EQ(read_file("/sys/class/net/ath0/parent"), "wifi10");
	// Error 2 is ENOENT, both for a radio, which has no parent file, and for an unknown interface.
	EXPECT_EQ(read_file("/sys/class/net/wifi0/parent"), "<errno 2>");
	EXPECT_EQ(read_file("/sys/class/net/nosuch/parent"), "<errno 2>");

	int fd = open("/sys/class/net/ath0/parent", O_RDONLY);
	ASSERT_GE(fd, 0);
	char buf[16] = {};
	// The read returns the 6 bytes of the text, not the 16 asked for; the zeroed buffer then ends
	// the string for the comparison below.
	EXPECT_EQ(read(fd, buf, sizeof buf), 6);
	EXPECT_STREQ(buf, "wifi10");
	close(fd);

	errno = 0;
	EXPECT_EQ(fopen("/sys/class/net/ath0/parent", "w"), nullptr);
	EXPECT_EQ(errno, EACCES);
}

TEST_F(Sysfs, Phy80211IsADirectoryThatOpensForReading)
{
	// Linux lets a directory be opened for reading and fails only the read, so a caller can use
	// fopen to test whether it exists.
	FILE *f = fopen("/sys/class/net/wifi0/phy80211/", "r");
	ASSERT_NE(f, nullptr);
	EXPECT_EQ(fgetc(f), EOF); /* a directory: nothing to read */
	fclose(f);
	int fd = open("/sys/class/net/wifi0/phy80211", O_RDONLY);
	EXPECT_GE(fd, 0);
	close(fd);

	// Two different reasons to be missing: ath0 exists but has no phy80211, and wifi1 is no
	// interface at all.
	for (const char *missing :
	     {"/sys/class/net/ath0/phy80211/", "/sys/class/net/wifi1/phy80211/"}) {
		errno = 0;
		EXPECT_EQ(fopen(missing, "r"), nullptr) << missing;
		EXPECT_EQ(errno, ENOENT) << missing;
		EXPECT_EQ(open(missing, O_RDONLY), -1) << missing;
	}
}

TEST_F(Sysfs, OtherPathsReachTheRealFileSystem)
{
	// Text that comes from the kernel's own file shows that the call was passed on.
	EXPECT_NE(read_file("/proc/self/status").find("Name:"), std::string::npos);
	Listing proc = list_dir("/proc/self", false);
	bool has_status = false;
	for (const auto &e : proc)
		has_status |= e.first == "status";
	EXPECT_TRUE(has_status);
	int fd = open("/proc/self/status", O_RDONLY);
	EXPECT_GE(fd, 0);
	close(fd);
}

TEST_F(Sysfs, PathFaultsAndVanishingInterfaces)
{
	// The fault lasts for one open: the first listing fails and the next shows all 7 entries, two
	// dot entries and five interfaces.
	r.fail_path("/sys/class/net/", 1, EACCES);
	EXPECT_EQ(list_dir("/sys/class/net/", false), (Listing{{"<error>", EACCES}}));
	EXPECT_EQ(list_dir("/sys/class/net/", false).size(), 7u);

	// One query is still answered. The listing does not use it up, so the first parent read
	// succeeds and the second finds ath0 gone.
	r.vanish_after("ath0", 1);
	EXPECT_EQ(list_dir("/sys/class/net/", false).size(), 7u); /* listing is no query */
	EXPECT_EQ(read_file("/sys/class/net/ath0/parent"), "wifi0\n");
	EXPECT_EQ(read_file("/sys/class/net/ath0/parent"), "<errno 2>");
	EXPECT_EQ(list_dir("/sys/class/net/", false).size(), 6u);
	EXPECT_EQ(r.find("ath0"), nullptr);
}

TEST_F(Sysfs, OpensOfSysfsPathsAreLoggedInOrder)
{
	r.clear_opens();
	// The failed open must be logged too, which is why the parent path appears twice in the
	// expected list.
	r.fail_path("/sys/class/net/ath0/parent", 1, EACCES);
	list_dir("/sys/class/net/", false); /* readdir/closedir are no opens */
	EXPECT_EQ(read_file("/sys/class/net/ath0/parent"), "<errno 13>");
	EXPECT_EQ(read_file("/sys/class/net/ath0/parent"), "wifi0\n");
	close(open("/sys/class/net/wifi0/phy80211", O_RDONLY));
	EXPECT_EQ(open("/sys/class/net/nosuch/parent", O_RDONLY), -1);
	read_file("/proc/self/status"); /* not a sysfs path */
	close(open("/proc/self/status", O_RDONLY));
	list_dir("/sys/class/net/soc0/device/net", true);
	// Paths are logged as the caller wrote them, trailing slash included, whether or not the open
	// succeeded.
	const std::vector<std::string> want = {"/sys/class/net/",
					       "/sys/class/net/ath0/parent",
					       "/sys/class/net/ath0/parent",
					       "/sys/class/net/wifi0/phy80211",
					       "/sys/class/net/nosuch/parent",
					       "/sys/class/net/soc0/device/net"};
	EXPECT_EQ(r.opens(), want);

	r.clear_log(); /* commands only */
	EXPECT_EQ(r.opens().size(), want.size());
	r.clear_opens();
	EXPECT_TRUE(r.opens().empty());
	r.reset();
	// An open between the two resets gives the second one an entry to clear.
	list_dir("/sys/class/net", false);
	r.reset();
	EXPECT_TRUE(r.opens().empty());
}

} /* namespace */
