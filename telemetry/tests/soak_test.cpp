/*
 * Long runs: requests of every kind against a driver that fails commands
 * and ioctls, answers short or in parts and loses interfaces; pushed events
 * while the asynchronous mode is stopped and started at random.  Afterwards
 * the heap blocks the library holds (where allocfail tracks them) and the
 * open descriptors are what they were before.  Small counts by default,
 * full ones with WIFI_SOAK_FULL=1.
 */
#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <random>
#include <thread>

#if __has_include("allocfail.hpp")
#include "allocfail.hpp"
#define MT_TRACK_HEAP 1
#endif
#include "reply_builder.hpp"

namespace {

using namespace mtest;

bool soak_full()
{
	const char *v = getenv("WIFI_SOAK_FULL");
	return v && strcmp(v, "1") == 0;
}

size_t open_fds()
{
	size_t n = 0;
	if (DIR *d = opendir("/proc/self/fd")) {
		while (readdir(d))
			n++;
		closedir(d);
	}
	return n;
}

/* The library's reports go to /dev/null while it lives. */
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
	Quiet(const Quiet &) = delete;
	Quiet &operator=(const Quiet &) = delete;

private:
	int out_, err_;
};

/* Heap blocks recorded since tracking began (0 where nothing tracks them). */
void track_heap()
{
#ifdef MT_TRACK_HEAP
	if (allocfail::active())
		allocfail::track(true);
#endif
}
size_t live_blocks()
{
#ifdef MT_TRACK_HEAP
	if (allocfail::active())
		return allocfail::live();
#endif
	return 0;
}
void untrack_heap()
{
#ifdef MT_TRACK_HEAP
	if (allocfail::active())
		allocfail::track(false);
#endif
}

const Mac STATIONS[] = {
	{0x02, 0xaa, 0, 0, 0, 1}, {0x02, 0xaa, 0, 0, 0, 2}, {0x02, 0xaa, 0, 0, 0, 3}};

class SoakTest : public DeviceTest {
protected:
	/* soc0: wifi0 (ath0 with two stations, one an MLD peer, ath2), wifi1 (ath1 with one). */
	void device()
	{
		basic_device();
		vap("ath2", "wifi0", {0x02, 0x03, 0x7f, 0x00, 0x00, 0x10});
		r.find("ath0")->set_param(200, 616, 6);
		r.find("ath0")->set_param_text(200, 798, "mld0");
		r.find("ath2")->set_param_text(200, 798, "mld0");
		r.add("mld0").flags = 0x41;
		r.find("ath0")->stations = {sta_entry(STATIONS[0]),
					    sta_entry(STATIONS[1], Mac{0x02, 0xbb, 0, 0, 0, 9})};
		r.find("ath1")->set_param(200, 616, 6);
		r.find("ath1")->stations = {sta_entry(STATIONS[2])};
		/* Each object answered with RX and TX, a station as a station, in two replies at times. */
		r.on_vendor(334, [](const std::string &ifname, const Bytes &attrs) {
			sim::Reply rep;
			auto level = sim::vendor_attr(attrs, 1), obj = sim::vendor_attr(attrs, 2),
			     type = sim::vendor_attr(attrs, 3);
			if (!level || !obj || !type || level->empty() || obj->empty() ||
			    type->empty())
				return rep;
			Bytes groups = cat({group(RX, 24, 0x11), group(TX, 24, 0x22)});
			Reply first;
			if ((*obj)[0] == STATS_OBJ_STA) {
				auto mac = sim::vendor_attr(attrs, 6);
				Mac m{};
				if (mac && mac->size() == 6)
					std::copy(mac->begin(), mac->end(), m.begin());
				first = sta_reply((*level)[0], (*type)[0], m, groups, ifname);
			} else {
				first = iface_reply((*level)[0], (*obj)[0], (*type)[0], ifname,
						    groups, std::string("wifi0"));
			}
			rep.parts.push_back(first.encode());
			if (ifname.size() % 2 == 0) {
				Reply more = first;
				more.continued = true;
				more.groups = group(RX, 8, 0x33);
				rep.parts.push_back(more.encode());
			}
			return rep;
		});
	}
};

TEST_F(SoakTest, SoakRequestsWithRandomFaults)
{
	const int requests = soak_full() ? 100000 : 600;
	const int warm_up = 50;
	std::mt19937 rng(20261221);
	auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
	const sim::Match failing[] = {
		{sim::Kind::vendor, 334},    {sim::Kind::getparam, 616}, {sim::Kind::getparam, 798},
		{sim::Kind::generic, 214},   {sim::Kind::ioctl, 0x8913}, {sim::Kind::ioctl, 0x8927},
		{sim::Kind::setparam, 4501},
	};
	const sim::Match short_replies[] = {
		{sim::Kind::vendor, 334},
		{sim::Kind::generic, 214},
		{sim::Kind::getparam, 616},
		{sim::Kind::getparam, 798},
	};
	const char *names[] = {"wifi0", "wifi1", "ath0", "ath1", "mld0", "soc0"};
	const uint32_t objects[] = {STATS_OBJ_AP, STATS_OBJ_RADIO, STATS_OBJ_VAP, STATS_OBJ_STA};
	const char *ifnames[] = {"soc0", "wifi0", "ath0", ""};

	size_t fds_start = 0, fds_end = 1, live_start = 0;
	int bad_results = 0, succeeded = 0;
	{
		Quiet quiet;
		for (int i = 0; i < requests; i++) {
			if (i == warm_up) {
				fds_start = open_fds();
				track_heap();
				live_start = live_blocks();
			}
			r.reset();
			device();
			for (int f = pick(4); f > 0; f--) {
				switch (pick(4)) {
				case 0:
					r.fail(failing[pick(std::size(failing))],
					       pick(3) ? 1 : sim::ALWAYS);
					break;
				case 1:
					r.truncate_next(
						short_replies[pick(std::size(short_replies))],
						static_cast<size_t>(pick(600)));
					break;
				case 2:
					r.split_next({sim::Kind::generic, 214}, 2 + pick(3));
					break;
				default:
					r.vanish_after(names[pick(std::size(names))], pick(10));
					break;
				}
			}
			int k = pick(4);
			marlet_request q =
				request(static_cast<uint32_t>(pick(3)), objects[k],
					static_cast<uint32_t>(pick(2)), ifnames[k],
					pick(8) ? 0x3 | (uint64_t{1} << pick(25)) : 0x40);
			q.recursive = static_cast<uint8_t>(pick(2));
			if (k == 2 && pick(4) == 0)
				snprintf(q.ifname, sizeof q.ifname, "mld0");
			memcpy(q.sta_mac, STATIONS[pick(3)].data(), 6);
			int32_t ret = marlet_request_handle(&q);
			bad_results += ret > 0;
			succeeded += ret == 0;
			marlet_free_reply_buffer(&q);
		}
		fds_end = open_fds();
	}
	const size_t live_end = live_blocks();
	untrack_heap();
	EXPECT_EQ(bad_results, 0);
	EXPECT_GT(succeeded, requests / 10) << "the faults left nothing to serve";
	EXPECT_EQ(live_contexts(), 0);
	EXPECT_EQ(fds_end, fds_start);
	EXPECT_EQ(live_end, live_start);
}

/* A peer statistics event of a random kind and buffer length. */
Bytes random_event(std::mt19937 &rng)
{
	static const uint32_t kinds[] = {0, 1, 2, 3, 4, 5, 7};
	static const size_t lengths[] = {0, 111, 112, 256, 424, 2919, 2920};
	uint32_t kind = kinds[rng() % std::size(kinds)];
	size_t len = lengths[rng() % std::size(lengths)];
	Mac peer = STATIONS[rng() % std::size(STATIONS)];
	return cat({nl_attr(1, u32_bytes(kind)), nl_attr(2, Bytes(peer.begin(), peer.end())),
		    nl_attr(3, filled(len, static_cast<uint8_t>(rng()))),
		    nl_attr(4, u64_bytes((uint64_t{rng()} << 32) * (rng() % 2) | rng()))});
}

std::atomic<long> g_delivered{0};

TEST_F(SoakTest, SoakAsyncEventsWithStopStart)
{
	const long events = soak_full() ? 1000000 : 20000;
	r.add_radio("wifi0", RADIO0);
	marlet_request areq = request(STATS_LVL_ADVANCE, STATS_OBJ_STA, STATS_TYPE_DATA, "", 0);
	areq.async_cb = [](marlet_request *req, const char *) {
		if (req->reply->head)
			g_delivered++;
	};
	std::mt19937 rng(20261222);
	/* A pool of events, pushed over and over. */
	std::vector<Bytes> pool;
	for (int i = 0; i < 64; i++)
		pool.push_back(random_event(rng));

	g_delivered = 0;
	size_t fds_start = 0, fds_end = 1, live_start = 0;
	std::atomic<bool> done{false};
	long restarts = 0;
	{
		Quiet quiet;
		ASSERT_EQ(marlet_request_async_start(&areq), 0);
		r.emit_event("ath0", 178, pool[0]);
		r.flush_events();
		ASSERT_EQ(marlet_request_async_stop(&areq), 0);
		fds_start = open_fds();
		track_heap();
		live_start = live_blocks();
		ASSERT_EQ(marlet_request_async_start(&areq), 0);
		/* The host stops and starts the mode at random while the driver pushes. */
		std::thread host([&] {
			std::mt19937 hrng(7);
			while (!done) {
				std::this_thread::sleep_for(
					std::chrono::microseconds(hrng() % 2000));
				marlet_request_async_stop(&areq);
				if (marlet_request_async_start(&areq) == 0)
					restarts++;
			}
		});
		for (long i = 0; i < events; i++) {
			r.emit_event("ath0", i % 97 == 0 ? 177 : 178, pool[i % pool.size()]);
			/* The channel queues a bounded number of events: let the thread keep up. */
			if (i % 32 == 31)
				r.flush_events();
		}
		r.flush_events();
		done = true;
		host.join();
		EXPECT_EQ(marlet_request_async_stop(&areq), 0);
		fds_end = open_fds();
	}
	const size_t live_end = live_blocks();
	untrack_heap();
	EXPECT_GT(restarts, 0);
	EXPECT_GT(g_delivered.load(), 0);
	EXPECT_LE(g_delivered.load(), events);
	EXPECT_EQ(reply.head, nullptr);
	EXPECT_EQ(live_contexts(), 0);
	EXPECT_EQ(fds_end, fds_start);
	EXPECT_EQ(live_end, live_start);
}

} /* namespace */
