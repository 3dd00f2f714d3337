/*
 * What a host may rely on besides the reports: the ioctl socket does not
 * leak into a child the host forks, a service that overlaps a running one
 * is refused without touching it, and long runs of requests against a
 * faulty driver leave no heap block and no descriptor behind.
 */
#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <random>
#include <thread>

#include "fixture.hpp"
#include "norvis_internal.h"
#if __has_include("allocfail.hpp")
#include "allocfail.hpp"
#define HAVE_ALLOCFAIL 1
#endif

using namespace nvt;

namespace {

const sim::Mac RADIO_MAC = {0x00, 0x03, 0x7f, 0, 0, 1};
const sim::Mac VAP_MAC = {0x02, 0x03, 0x7f, 0, 0, 1};

class Reliability : public Device {
protected:
	/* wifi0 with ath0 (two stations) and ath1 (one station). */
	void build(Mode m)
	{
		radio("wifi0", RADIO_MAC, m);
		sim::Iface &a0 = vap("ath0", "wifi0", VAP_MAC);
		sim::Iface &a1 = vap("ath1", "wifi0", VAP_MAC);
		for (uint8_t id = 1; id <= 3; id++)
			station(id < 3 ? a0 : a1, sta_mac(id), sta_entry(sta_mac(id)),
				sta_stats().u32(80, id));
	}
};

TEST_F(Reliability, IoctlSocketIsClosedOnExec)
{
	build(Mode::vendor);
	int flags = -2;
	/* The format query is the first command that uses the open socket. */
	r().on_generic(220, [&flags](const std::string &, const sim::Bytes &, size_t) {
		flags = fcntl(sock_ctx.sock, F_GETFD);
		return sim::Reply{0, 3, {}, {}};
	});
	ASSERT_NE(request(STATS_LEVEL_RADIO, "wifi0"), nullptr);
	ASSERT_GE(flags, 0) << "the socket was not open during the request";
	EXPECT_TRUE(flags & FD_CLOEXEC);
}

/*
 * A second service entering while one runs (a host with two workers) is
 * refused: its callback gets NULL, it sends nothing to the driver and the
 * running request ends with its full result.
 */
TEST_F(Reliability, OverlappingServiceIsRefused)
{
	build(Mode::vendor);
	std::mutex mu;
	std::condition_variable cv;
	bool inside = false, second_done = false;
	size_t log_before_second = 0, log_after_second = 0;
	r().on_generic(220, [&](const std::string &, const sim::Bytes &, size_t) {
		std::unique_lock<std::mutex> lk(mu);
		if (!inside) {
			inside = true;
			log_before_second = r().log().size();
			cv.notify_all();
			cv.wait_for(lk, std::chrono::seconds(5), [&] { return second_done; });
			log_after_second = r().log().size();
		}
		return sim::Reply{0, 3, {}, {}};
	});

	struct Seen {
		int calls = 0;
		stats_hdr *res = nullptr;
	} second;
	std::string second_err;
	std::thread t([&] {
		{
			std::unique_lock<std::mutex> lk(mu);
			cv.wait_for(lk, std::chrono::seconds(5), [&] { return inside; });
		}
		collector *c = collector_create(1);
		norvis_config cfg = {};
		cfg.level = STATS_LEVEL_AP;
		cfg.cb_ctx = &second;
		cfg.result_cb_ex = [](stats_hdr *res, void *ctx, norvis_config *) {
			auto *s = static_cast<Seen *>(ctx);
			s->calls++;
			s->res = res;
		};
		testing::internal::CaptureStderr();
		EXPECT_EQ(norvis_get(c, &cfg), 0);
		second_err = testing::internal::GetCapturedStderr();
		collector_destroy(c);
		std::lock_guard<std::mutex> lk(mu);
		second_done = true;
		cv.notify_all();
	});
	stats_hdr *first = request(STATS_LEVEL_AP);
	t.join();

	EXPECT_EQ(second.calls, 1);
	EXPECT_EQ(second.res, nullptr);
	if (second.res)
		norvis_destroy(second.res);
	EXPECT_EQ(second_err, "norvis: Error - Another request is being served.\n");
	EXPECT_EQ(log_after_second, log_before_second) << "the refused service reached the driver";
	ASSERT_NE(first, nullptr);
	size_t objects = 0;
	for (stats_hdr *h = first; h; h = norvis_get_next(h))
		objects++;
	EXPECT_EQ(objects, 7u); /* AP, radio, two VAPs, three nodes */
}

/*
 * A host may start the next request from its callback: the first one is
 * over by then.
 */
TEST_F(Reliability, RequestFromTheCallbackRuns)
{
	build(Mode::vendor);
	struct Chain {
		collector *c;
		stats_hdr *inner = nullptr;
		int inner_calls = 0;
	} chain{coll_};
	norvis_config cfg = {};
	cfg.level = STATS_LEVEL_VAP;
	memcpy(cfg.ifname, "ath0", 5);
	cfg.cb_ctx = &chain;
	cfg.result_cb_ex = [](stats_hdr *res, void *ctx, norvis_config *) {
		auto *ch = static_cast<Chain *>(ctx);
		if (res)
			norvis_destroy(res);
		norvis_config next = {};
		next.level = STATS_LEVEL_RADIO;
		memcpy(next.ifname, "wifi0", 6);
		next.cb_ctx = ch;
		next.result_cb_ex = [](stats_hdr *r2, void *ctx2, norvis_config *) {
			auto *c2 = static_cast<Chain *>(ctx2);
			c2->inner_calls++;
			c2->inner = r2;
		};
		norvis_get(ch->c, &next);
	};
	ASSERT_EQ(norvis_get(coll_, &cfg), 0);
	EXPECT_EQ(chain.inner_calls, 1);
	ASSERT_NE(chain.inner, nullptr);
	EXPECT_EQ(chain.inner->type, (uint32_t)STATS_LEVEL_RADIO);
	norvis_destroy(chain.inner);
}

int open_fds()
{
	int n = 0;
	DIR *d = opendir("/proc/self/fd");
	if (!d)
		return -1;
	while (struct dirent *de = readdir(d))
		n += de->d_name[0] != '.';
	closedir(d);
	return n;
}

/* Standard output and error go to /dev/null while it lives. */
class Quiet {
public:
	Quiet()
	{
		fflush(stdout);
		fflush(stderr);
		out_ = dup(1);
		err_ = dup(2);
		int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
		dup2(null, 1);
		dup2(null, 2);
		close(null);
	}
	~Quiet()
	{
		fflush(stdout);
		fflush(stderr);
		dup2(out_, 1);
		dup2(err_, 2);
		close(out_);
		close(err_);
	}

private:
	int out_, err_;
};

/*
 * Requests of every level against a driver that fails commands and ioctls,
 * answers short or in parts, and loses interfaces on the way.
 */
TEST_F(Reliability, SoakRequestsWithRandomFaults)
{
	const bool full = getenv("WIFI_SOAK_FULL") && !strcmp(getenv("WIFI_SOAK_FULL"), "1");
	const int requests = full ? 100000 : 1000;
	const int warm_up = 50;
	std::mt19937 rng(20261221);
	auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };

	const sim::Match failing[] = {
		{sim::Kind::generic, 214},  {sim::Kind::generic, 219},
		{sim::Kind::generic, 220},  {sim::Kind::generic, 223},
		{sim::Kind::generic, 224},  {sim::Kind::getparam, 616},
		{sim::Kind::getparam, 706}, {sim::Kind::getparam, 0x1000 | 114},
		{sim::Kind::ioctl, 0x8927}, {sim::Kind::ioctl, 0x8913},
		{sim::Kind::ioctl, 0x89F6}, {sim::Kind::ioctl, 0x89F5},
		{sim::Kind::ioctl, 0x89F2}, {sim::Kind::ioctl, 0x8BE1},
		{sim::Kind::ioctl, 0x89F0}, {sim::Kind::ioctl, 0x89FB},
	};
	const sim::Match short_replies[] = {
		{sim::Kind::generic, 214},  {sim::Kind::generic, 223},  {sim::Kind::generic, 224},
		{sim::Kind::ioctl, 0x89F6}, {sim::Kind::ioctl, 0x89F5}, {sim::Kind::getparam, 616},
	};
	const char *names[] = {"wifi0", "ath0", "ath1"};
	FILE *null = fopen("/dev/null", "w");
	ASSERT_NE(null, nullptr);

	int fds_start = -1, fds_end = -2;
	size_t live_start = 0, live_end = 0;
	int results = 0, nulls = 0;
	{
		Quiet quiet;
		for (int i = 0; i < requests; i++) {
			if (i == warm_up) {
				fds_start = open_fds();
#ifdef HAVE_ALLOCFAIL
				allocfail::track(true);
				live_start = allocfail::live();
#endif
			}
			r().reset();
			build(pick(2) ? Mode::vendor : Mode::ioctl);
			for (int f = pick(4); f > 0; f--) {
				switch (pick(5)) {
				case 0:
					r().fail(failing[pick(std::size(failing))],
						 pick(3) ? 1 : sim::ALWAYS);
					break;
				case 1:
					r().truncate_next(
						short_replies[pick(std::size(short_replies))],
						static_cast<size_t>(pick(1600)));
					break;
				case 2:
					r().split_next({sim::Kind::generic, 214}, 2 + pick(4));
					break;
				case 3:
					r().vanish_after(names[pick(3)], pick(12));
					break;
				default:
					if (!pick(8))
						r().fail_path("/sys/class/net/");
					break;
				}
			}
			const uint32_t level = 1 + static_cast<uint32_t>(pick(4));
			const sim::Mac sta = sta_mac(static_cast<uint8_t>(1 + pick(3)));
			norvis_config cfg = {};
			cfg.level = level;
			const char *ifname = level == STATS_LEVEL_RADIO ? "wifi0" : "ath0";
			memcpy(cfg.ifname, ifname, strlen(ifname));
			memcpy(cfg.sta_macaddr, sta.data(), 6);
			stats_hdr *res = nullptr;
			cfg.cb_ctx = &res;
			cfg.result_cb_ex = [](stats_hdr *got, void *ctx, norvis_config *) {
				*static_cast<stats_hdr **>(ctx) = got;
			};
			if (norvis_get(coll_, &cfg) != 0)
				break;
			if (res) {
				results++;
				norvis_print(null, res, 1);
				norvis_destroy(res);
			} else {
				nulls++;
			}
		}
		r().reset();
		fds_end = open_fds();
#ifdef HAVE_ALLOCFAIL
		live_end = allocfail::live();
		allocfail::track(false);
#endif
	}
	fclose(null);
	EXPECT_EQ(live_end, live_start) << "heap blocks left by the requests";
	EXPECT_EQ(fds_end, fds_start) << "descriptors left by the requests";
	EXPECT_EQ(results + nulls, requests);
	/* Both outcomes occur, or the faults did not reach the library. */
	EXPECT_GT(results, requests / 10);
	EXPECT_GT(nulls, requests / 10);
}

} /* namespace */
