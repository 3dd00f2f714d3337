/*
 * Long runs: requests of every module type against a driver whose replies
 * come whole, split at random points, short, broken or not at all, and
 * whose commands fail now and then.  Every request is heard of once, with
 * the whole reply or with null as its shape says, and heap blocks and
 * descriptors end where they started.
 */
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <random>

#include "drovik_test_support.hpp"

#if __has_include("allocfail.hpp")
#include "allocfail.hpp"
#define SOAK_HEAP_CHECK 1
#endif

namespace dt {
namespace {

int open_fds()
{
	int n = 0;
	DIR *d = opendir("/proc/self/fd");
	if (!d)
		return -1;
	while (dirent *e = readdir(d))
		n += e->d_name[0] != '.';
	closedir(d);
	return n - 1; /* the directory's own */
}

/* What the driver answers to one firmware request, and what the host is
 * to get from it. */
struct Plan {
	std::vector<sim::Event> events;
	std::vector<uint32_t> tags; /* the whole reply's TLVs; empty: null expected */
	bool fail_send = false;
	bool times_out = false; /* no last event arrives */
};

enum Shape {
	WHOLE,        /* events of whole TLVs */
	CUT,          /* TLVs cut across two events at random points */
	NO_LAST,      /* the last event never comes */
	ENDS_INSIDE,  /* the reply ends inside a TLV */
	HEADER_CUT,   /* an event ends inside a TLV header */
	THREE_EVENTS, /* a TLV runs across three events */
	TOO_MANY,     /* more slots than a result has */
	SEND_FAILS,   /* the firmware request is refused */
	SHAPES
};

class PlanMaker {
public:
	explicit PlanMaker(uint64_t seed) : rng_(seed) {}

	int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

	Plan make(Shape shape, int id)
	{
		Plan p;
		switch (shape) {
		case WHOLE:
		case CUT:
		case NO_LAST:
		case ENDS_INSIDE:
		case HEADER_CUT: {
			int events = 1 + below(5);
			std::vector<Bytes> tlvs;
			for (int i = 0; i < events * 3; i++)
				tlvs.push_back(tlv(static_cast<uint32_t>(i + 1),
						   static_cast<uint32_t>(below(120))));
			p.events = split(id, tlvs, events, shape);
			if (shape == WHOLE || shape == CUT)
				for (size_t i = 0; i < tlvs.size(); i++)
					p.tags.push_back(static_cast<uint32_t>(i + 1));
			if (shape == NO_LAST) {
				p.events.pop_back();
				p.times_out = true;
			}
			break;
		}
		case THREE_EVENTS: {
			Bytes big = tlv(1, 200);
			p.events = {
				reply_event(id, false, Bytes(big.begin(), big.begin() + 20)),
				reply_event(id, false, Bytes(big.begin() + 20, big.begin() + 60)),
				reply_event(id, true, Bytes(big.begin() + 60, big.end()))};
			break;
		}
		case TOO_MANY:
			for (int i = 0; i < DROVIK_MAX_BUFS + 1; i++)
				p.events.push_back(reply_event(id, i == DROVIK_MAX_BUFS,
							       tlv(static_cast<uint32_t>(i), 4)));
			break;
		case SEND_FAILS:
			p.fail_send = true;
			p.times_out = true;
			break;
		case SHAPES:
			break;
		}
		/* Events of another request or interface go unnoticed. */
		if (below(4) == 0 && !p.events.empty()) {
			auto at = p.events.begin() + below(static_cast<int>(p.events.size()));
			p.events.insert(at, below(2) ? reply_event(id + 100, true, tlv(99, 3))
						     : reply_event(id, true, tlv(98, 3), "wifi1"));
		}
		return p;
	}

private:
	/* The stream of `tlvs` in `events` events: cut where the shape says. */
	std::vector<sim::Event> split(int id, const std::vector<Bytes> &tlvs, int events,
				      Shape shape)
	{
		/* Event e starts at TLV 3e: TLV-aligned, or, when cut, at a
		 * random point inside TLV 3e - 1 past its header. */
		Bytes stream;
		std::vector<size_t> starts;
		for (size_t i = 0; i < tlvs.size(); i++) {
			if (i % 3 == 0 && i > 0) {
				size_t at = stream.size();
				const Bytes &prev = tlvs[i - 1];
				bool cut = shape == CUT || (shape != WHOLE && below(2));
				if (cut && prev.size() > TLV_HDR)
					at -= 1 + below(static_cast<int>(prev.size() - TLV_HDR));
				if (shape == HEADER_CUT && starts.size() == 1)
					at = stream.size() - prev.size() + 1 + below(TLV_HDR - 1);
				starts.push_back(at);
			} else if (i == 0) {
				starts.push_back(0);
			}
			stream.insert(stream.end(), tlvs[i].begin(), tlvs[i].end());
		}
		if (shape == ENDS_INSIDE)
			stream.resize(stream.size() - 1 -
				      below(static_cast<int>(tlvs.back().size()) - 1));
		if (shape == HEADER_CUT && events == 1) {
			/* One event: its end cuts the header of an extra TLV. */
			Bytes extra = tlv(77, 5);
			stream.insert(stream.end(), extra.begin(), extra.begin() + 1 + below(7));
		}
		std::vector<sim::Event> out;
		for (int e = 0; e < events; e++) {
			size_t from = starts[e],
			       to = e + 1 < events ? starts[e + 1] : stream.size();
			out.push_back(
				reply_event(id, e + 1 == events,
					    Bytes(stream.begin() + from, stream.begin() + to)));
		}
		return out;
	}

	std::mt19937_64 rng_;
};

/* Standard output and error go to /dev/null while it lives. */
struct Quiet {
	int saved[2];
	Quiet()
	{
		fflush(nullptr);
		int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
		for (int fd : {1, 2}) {
			saved[fd - 1] = dup(fd);
			dup2(null, fd);
		}
		close(null);
	}
	~Quiet()
	{
		fflush(nullptr);
		for (int fd : {1, 2}) {
			dup2(saved[fd - 1], fd);
			close(saved[fd - 1]);
		}
	}
};

using Soak = DrovikTest;

TEST_F(Soak, RequestsWithRandomRepliesAndFaults)
{
	const char *full = getenv("WIFI_SOAK_FULL");
	const int requests = full && strcmp(full, "1") == 0 ? 100000 : 2000;
	wifi0(0x55);
	router.add_radio("wifi1", {0x00, 0x03, 0x7f, 0x01, 0x02, 0x04});
	register_modules({HTT, WMI, HALPHY});
	/* The driver value is refused or cut short now and then. */
	router.random_faults(7, {{sim::Match{sim::Kind::getparam, {}, {}}, 0.1, 5, 0, 4, 0.1, 3}});

	Plan plan;
	for (Idx i : {HTT, WMI, HALPHY})
		router.on_generic(MODULE_SUBCMDS[i],
				  [&plan](const std::string &, const sim::Bytes &, size_t) {
					  sim::Reply rep;
					  rep.events = plan.events;
					  return rep;
				  });

	PlanMaker maker(20261221);
	const char *const options[3][2] = {{"1", "2"}, {"3", "--wmi"}, {"--halphy_subid", "4"}};
	int fds_start = -1, fds_end = -2, heard = 0, whole = 0, printed = 0;
#ifdef SOAK_HEAP_CHECK
	size_t live_start = 0;
#endif
	std::vector<int> shapes_seen(SHAPES);
	{
		Quiet quiet;
		for (int n = 0; n < requests; n++) {
			if (n == 50) {
				/* Past the first requests, which set up what lasts. */
				router.clear_log();
				fds_start = open_fds();
#ifdef SOAK_HEAP_CHECK
				allocfail::track(true);
				live_start = allocfail::live();
#endif
			}
			Idx type = static_cast<Idx>(maker.below(3));
			Shape shape = static_cast<Shape>(
				maker.below(20) < 12 ? maker.below(2) : maker.below(SHAPES));
			plan = maker.make(shape, req_id(type));
			shapes_seen[shape]++;
			if (plan.fail_send)
				router.fail(
					sim::Match{sim::Kind::generic, MODULE_SUBCMDS[type], {}});
			/* A reply that cannot end is waited for briefly. */
			module(type).timeout_ms = plan.times_out ? 3 : 20000;
			bool with_callback = maker.below(10) != 0;
			if (!with_callback && plan.times_out)
				with_callback = true; /* printing has no end to wait for */
			mlog().events_printed.clear();
			calls = 0;
			ASSERT_EQ(run({"fwstats", "wifi0", options[type][0], options[type][1]},
				      with_callback),
				  0);
			if (!with_callback) {
				ASSERT_EQ(calls, 0) << "request " << n;
				printed += !mlog().events_printed.empty();
				continue;
			}
			ASSERT_EQ(calls, 1) << "request " << n << " shape " << shape;
			heard++;
			drovik_result *r = results.back();
			results.clear();
			if (plan.tags.empty()) {
				ASSERT_EQ(r, nullptr) << "request " << n << " shape " << shape;
				continue;
			}
			ASSERT_NE(r, nullptr) << "request " << n << " shape " << shape;
			ASSERT_EQ(walk_tags(r), plan.tags) << "request " << n;
			drovik_free(r);
			whole++;
			if (n % 1000 == 0)
				router.clear_log();
		}
		fds_end = open_fds();
	}
	router.random_faults(0, {});
	EXPECT_EQ(fds_end, fds_start);
#ifdef SOAK_HEAP_CHECK
	EXPECT_EQ(allocfail::live(), live_start);
	allocfail::track(false);
	EXPECT_FALSE(allocfail::lsan_leaks());
#endif
	EXPECT_EQ(mlog().frees, mlog().allocs);
	/* Every shape came up, and the run was mostly whole replies. */
	for (int s = 0; s < SHAPES; s++)
		EXPECT_GT(shapes_seen[s], 0) << "shape " << s;
	EXPECT_GT(whole, requests / 3);
	EXPECT_GT(printed, 0);
	EXPECT_GT(heard, requests / 2);
}

} /* namespace */
} /* namespace dt */
