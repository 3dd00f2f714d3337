/*
 * A failure of the operating system that the simulated router does not
 * model: the ioctl socket.  This executable interposes socket().
 * Allocation failures are injected through allocfail (alloc_fail_test.cpp).
 */
#include <dlfcn.h>
#include <errno.h>
#include <sys/socket.h>

#include <atomic>

#include "device_fixture.hpp"
#include "marlet_internal.h"

namespace {

std::atomic<bool> g_fail_socket{false};

} /* namespace */

extern "C" __attribute__((visibility("default"))) int socket(int domain, int type, int protocol)
{
	if (g_fail_socket && domain == AF_INET && (type & 0xf) == SOCK_DGRAM) {
		errno = EMFILE;
		return -1;
	}
	using fn = int (*)(int, int, int);
	fn real = reinterpret_cast<fn>(dlsym(RTLD_NEXT, "socket"));
	return real(domain, type, protocol);
}

namespace {

using namespace mtest;
using namespace marlet;

class FailureInjectionTest : public DeviceTest {
protected:
	void TearDown() override
	{
		g_fail_socket = false;
		DeviceTest::TearDown();
	}
};

TEST_F(FailureInjectionTest, IoctlSocketFailureReleasesTheContext)
{
	basic_device();
	marlet_request q = request(STATS_LVL_BASIC, STATS_OBJ_RADIO, STATS_TYPE_DATA, "wifi0", 0x3);
	g_fail_socket = true;
	Streams s = capture([&] { EXPECT_EQ(marlet_request_handle(&q), -5); });
	EXPECT_EQ(count_matches(s.err, err_re("marlet_init", "socket creation failed\n")), 1u);
	EXPECT_EQ(live_contexts(), 0) << "the half set-up context must not stay behind";
	EXPECT_TRUE(stats_commands().empty());

	g_fail_socket = false;
	EXPECT_EQ(marlet_request_handle(&q), 0);
	EXPECT_EQ(stats_ifnames(), std::vector<std::string>{"wifi0"});
}

} /* namespace */
