/*
 * Failures of the operating system that the simulated router does not
 * model: allocations (calloc, the library's allocator) and the ioctl socket.
 * This executable interposes both.  Allocation failures are not injected
 * under the sanitizers, whose allocators own calloc.
 */
#include <dlfcn.h>
#include <errno.h>
#include <sys/socket.h>

#include <atomic>

#include "device_fixture.hpp"
#include "marlet_internal.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define MT_ALLOC_FAIL 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define MT_ALLOC_FAIL 0
#endif
#endif
#ifndef MT_ALLOC_FAIL
#define MT_ALLOC_FAIL 1
#endif

namespace {

std::atomic<bool> g_fail_socket{false};
std::atomic<size_t> g_fail_size{0};
std::atomic<int> g_skip{0};
std::atomic<int> g_failed{0};

/* Call number `skip` + 1 of calloc for exactly `size` bytes fails; size 0 disarms. */
void fail_calloc(size_t size, int skip = 0)
{
	g_fail_size = 0;
	g_failed = 0;
	g_skip = skip;
	g_fail_size = size;
}

} // namespace

extern "C" __attribute__((visibility("default"))) int socket(int domain, int type, int protocol)
{
	if (g_fail_socket && domain == AF_INET && type == SOCK_DGRAM) {
		errno = EMFILE;
		return -1;
	}
	using fn = int (*)(int, int, int);
	fn real = reinterpret_cast<fn>(dlsym(RTLD_NEXT, "socket"));
	return real(domain, type, protocol);
}

#if MT_ALLOC_FAIL
extern "C" void *__libc_calloc(size_t n, size_t size);

extern "C" __attribute__((visibility("default"))) void *calloc(size_t n, size_t size)
{
	size_t want = g_fail_size.load();
	if (want != 0 && n * size == want && g_skip.fetch_sub(1) <= 0) {
		g_fail_size = 0;
		g_failed++;
		return nullptr;
	}
	return __libc_calloc(n, size);
}
#endif

namespace {

using namespace mtest;

class FailureInjectionTest : public DeviceTest {
protected:
	void TearDown() override
	{
		g_fail_socket = false;
		fail_calloc(0);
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

class AllocationFailureTest : public FailureInjectionTest {
protected:
	void SetUp() override
	{
		if (!MT_ALLOC_FAIL)
			GTEST_SKIP() << "allocation failures are not injected under sanitizers";
		FailureInjectionTest::SetUp();
	}
	hier_object *build()
	{
		marlet_request q = request(0, STATS_OBJ_AP, 0, "", 0x3);
		EXPECT_EQ(marlet_init(0), 0);
		hier_object *list = build_object_list(&q);
		marlet_deinit();
		return list;
	}
};

TEST_F(AllocationFailureTest, EveryAllocationOfTheBuild)
{
	struct {
		const char *label;
		size_t size;
		int skip;
		std::vector<std::string> errors;
		bool cleaned; /* objects existed and were freed */
	} cases[] = {
		{"name copy",
		 sizeof "athabcdefghijk",
		 0,
		 {err_re("fetch_all_interfaces", "Unable to Allocate Memory!\n"),
		  err_re("build_object_list", "Unable to fetch Interfaces!\n")},
		 false},
		{"access point",
		 sizeof(hier_object),
		 0,
		 {err_re("alloc_object", "Unable to allocate Memory!\n"),
		  err_re("build_object_list", "Allocation failed for soc0 object\n")},
		 false},
		{"radio",
		 sizeof(hier_object),
		 1,
		 {err_re("alloc_object", "Unable to allocate Memory!\n"),
		  err_re("build_child_radio_list", "Allocation failed for wifi0 object\n")},
		 true},
		{"VAP",
		 sizeof(hier_object),
		 2,
		 {err_re("alloc_object", "Unable to allocate Memory!\n"),
		  err_re("build_child_vap_list", "Allocation failed for ath0 object\n")},
		 true},
		{"station buffer",
		 22000,
		 0,
		 {err_re("build_child_sta_list", "Unable to allocate Memory!\n")},
		 true},
	};
	for (auto &c : cases) {
		r.reset();
		basic_device();
		vap("athabcdefghijk", "wifi1", kRadio1);
		r.find("ath0")->set_param(200, 616, 6);
		r.find("ath0")->stations = {sta_entry({0x02, 0xaa, 0, 0, 0, 1})};
		hier_object *list = nullptr;
		Streams s = capture([&] {
			fail_calloc(c.size, c.skip);
			list = build();
			g_fail_size = 0;
		});
		EXPECT_EQ(list, nullptr) << c.label;
		free_object_list(list);
		EXPECT_EQ(g_failed, 1) << c.label;
		for (auto &e : c.errors)
			EXPECT_EQ(count_matches(s.err, e), 1u) << c.label << ": " << s.err;
		EXPECT_EQ(count_matches(s.err, "Failed to build Object List! Clean existing\n"),
			  c.cleaned ? 1u : 0u)
			<< c.label;
	}
}

TEST_F(AllocationFailureTest, StationObjectFailureEndsOnlyTheStationList)
{
	basic_device();
	r.find("ath0")->set_param(200, 616, 6);
	r.find("ath0")->stations = {sta_entry({0x02, 0xaa, 0, 0, 0, 1}),
				    sta_entry({0x02, 0xaa, 0, 0, 0, 2})};
	/* AP, radio wifi0, VAP ath0 and the first station succeed; the second station fails. */
	hier_object *list = nullptr;
	Streams s = capture([&] {
		fail_calloc(sizeof(hier_object), 4);
		list = build();
		g_fail_size = 0;
	});
	EXPECT_EQ(g_failed, 1);
	ASSERT_NE(list, nullptr);
	const hier_object *ath0 = list->first_child->first_child;
	ASSERT_NE(ath0->first_child, nullptr);
	EXPECT_EQ(ath0->first_child->next_sibling, nullptr);
	EXPECT_EQ(count_matches(s.err, err_re("alloc_object", "Unable to allocate Memory!\n")), 1u);
	free_object_list(list);
}

} // namespace
