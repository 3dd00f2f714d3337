/*
 * Inside of the simulated router: the model's state and what the OS
 * interposers ask of it.
 */
#ifndef SIMROUTER_MODEL_HPP
#define SIMROUTER_MODEL_HPP

#include "simrouter.hpp"

#include <errno.h>
#include <string.h>

#include <condition_variable>
#include <set>
#include <thread>

struct wifi_chan_backend;
struct wifi_reply_sink;

namespace sim {

/* Copies the first n bytes of a stored value (an empty one has no data). */
inline void copy_out(void *dst, const Bytes &src, size_t n)
{
	if (n)
		memcpy(dst, src.data(), n);
}

struct Router::State {
	struct Fault {
		Match m;
		int left; /* always: -1 */
		int err;
	};
	struct PathFault {
		std::string path;
		int left;
		int err;
	};
	struct Shape {
		Match m;
		int split = 0;
		std::optional<size_t> truncate;
	};

	/* Events the driver pushes on its own, every `period`. */
	struct Periodic {
		std::mutex mu;
		std::condition_variable cv;
		bool stop = false;
		std::vector<std::pair<std::chrono::milliseconds, Event>> events;
		std::thread worker;
	};

	/* Sim time; its own lock, so that any thread may read it at any time. */
	struct Clock {
		enum class Source { set, monotonic, file };
		mutable std::mutex mu;
		Source source = Source::set;
		double value = 0;        /* set: the time; monotonic: CLOCK_MONOTONIC at 0 */
		std::string path;        /* file */
		mutable double last = 0; /* file: the last good reading */
		double now() const;
	};

	mutable std::recursive_mutex mu;
	Clock clock;
	std::unique_ptr<Periodic> periodic;
	int mode = 1;
	std::vector<std::unique_ptr<Iface>> ifaces;     /* /sys/class/net/ order */
	std::map<std::string, int, std::less<>> vanish; /* name -> queries left */
	std::set<std::string, std::less<>> gone;        /* vanished names: ENODEV */
	std::map<int, VendorFn> vendor;
	std::map<int, GenericFn> generic;
	std::vector<std::pair<Match, Event>> after;
	std::vector<Command> log;
	std::vector<std::string> opens; /* sysfs paths opened, in order */
	std::vector<Fault> faults;
	std::vector<PathFault> path_faults;
	std::vector<Shape> shapes;
	/* Interfaces that vanished, by their place in the listing, until they reappear. */
	std::vector<std::pair<size_t, std::unique_ptr<Iface>>> vanished;
	std::vector<RandomFaults> random;
	uint64_t random_state = 0; /* splitmix64 */

	/* What the random faults drew for one call. */
	struct Draw {
		int err = 0;
		int split = 0;
		std::optional<size_t> truncate;
		bool vanish = false;
	};
	[[nodiscard]] Draw draw(Kind kind, long number, std::string_view ifname);

	[[nodiscard]] Iface *lookup(std::string_view name);
	/* The interface for a query naming it, counting towards vanish_after. */
	[[nodiscard]] Iface *query(std::string_view name);
	/* A vanished copy of `name` will not come back (it was removed or replaced). */
	void drop_vanished(std::string_view name);
	/* Interfaces whose vanishing is due leave the listing. */
	void reap();
	/* A pending fault for this call: its errno, or 0. */
	[[nodiscard]] int take_fault(Kind kind, long number, std::string_view ifname);
	[[nodiscard]] int take_path_fault(std::string_view path);
	/* The pending split / truncation for the next reply to this call. */
	[[nodiscard]] Shape take_shape(Kind kind, long number, std::string_view ifname);
	/* Stops the periodic events (joins their thread). */
	void stop_periodic();
	/* Events that follow a successful answer to this call. */
	std::vector<Event> events_after(Kind kind, long number, std::string_view ifname) const;
};

namespace detail {

/* Host-order loads and stores on byte buffers. */
inline uint32_t load_u32(const void *p, size_t off)
{
	uint32_t v;
	memcpy(&v, static_cast<const uint8_t *>(p) + off, sizeof v);
	return v;
}
inline uint16_t load_u16(const void *p, size_t off)
{
	uint16_t v;
	memcpy(&v, static_cast<const uint8_t *>(p) + off, sizeof v);
	return v;
}
inline void *load_ptr(const void *p, size_t off)
{
	void *v;
	memcpy(&v, static_cast<const uint8_t *>(p) + off, sizeof v);
	return v;
}
inline void store_u32(void *p, size_t off, uint32_t v)
{
	memcpy(static_cast<uint8_t *>(p) + off, &v, sizeof v);
}
inline void store_u16(void *p, size_t off, uint16_t v)
{
	memcpy(static_cast<uint8_t *>(p) + off, &v, sizeof v);
}

/* CLOCK_MONOTONIC in nanoseconds and in seconds, from the C library (never an interposer). */
int64_t monotonic_ns();
double monotonic_seconds();

/* `bytes` with each counter's field as it stands at sim time `t`. */
Bytes at_time(Bytes bytes, const Counters *counters, double t);

/* The value stored under `key` in `values` as it stands at time `t`, or nullptr. */
template <class Map, class Key>
[[nodiscard]] std::optional<Bytes>
value_at(const Map &values, const std::map<Key, Counters> &moving, const Key &key, double t)
{
	auto v = values.find(key);
	if (v == values.end())
		return std::nullopt;
	auto m = moving.find(key);
	return at_time(v->second, m == moving.end() ? nullptr : &m->second, t);
}

/* The station-list entries as they stand at time `t`. */
std::vector<Bytes> stations_at(const Iface &i, double t);

/* The number a command is matched by (Match::number): sub-command, parameter or ioctl. */
long number_of(const Command &c);

/* One request on its way through the driver (serve_request). */
struct Request {
	explicit Request(Command command) : c(std::move(command)) {}
	Command c;                    /* its log entry; the body may add what it answered */
	bool shaped = true;           /* takes a pending split / truncation */
	int refused = 0;              /* non-zero: refused with this before anything else */
	Router::State::Shape shape{}; /* the split / truncation it took */
	std::vector<Bytes> parts{};   /* reply parts, handed over in order */
	std::vector<Event> events{};  /* pushed after the parts */
	bool split_done = false;      /* the body split the parts itself (whole entries) */
};

/* The parts split and cut as the request's shape says. */
void shape_parts(Request &rq);
/* Hands the parts to `sink` and pushes the events; the model is not locked. */
void deliver(wifi_reply_sink *sink, const Request &rq);

/*
 * The one path of a request through the driver.  With the model locked
 * (`lk`, held on entry): the request takes its pending shape, then a
 * refusal, a pending fault (-errno) or an interface that is not there
 * (-ENODEV) answers it, else `body(iface, rq)` does (0 or a count, or
 * -errno).  A success has its parts shaped and the events that follow this
 * command added; a failure hands nothing over.  The command is logged with
 * the answer; then, unlocked, the parts and events are delivered.
 */
/* The request's pending shape, else what the random faults drew for it. */
inline void shape_request(Router::State &s, Request &rq, long number, const Router::State::Draw &d)
{
	rq.shape = s.take_shape(rq.c.kind, number, rq.c.ifname);
	if (!rq.shape.split)
		rq.shape.split = d.split;
	if (!rq.shape.truncate)
		rq.shape.truncate = d.truncate;
}

/* The answer: a refusal, a fault, a missing interface, or the body's. */
template <class Body>
[[nodiscard]] int answer_request(Router::State &s, Request &rq, long number,
				 const Router::State::Draw &d, Body &&body)
{
	if (rq.refused)
		return rq.refused;
	const Command &c = rq.c;
	if (int err = s.take_fault(c.kind, number, c.ifname))
		return -err;
	if (d.err)
		return -d.err;
	Iface *i = s.query(c.ifname);
	if (!i)
		return -ENODEV;
	int ret = body(*i, rq);
	if (d.vanish)
		s.vanish[c.ifname] = 0; /* once answered */
	return ret;
}

/*
 * A success has its parts shaped and the events that follow this command
 * added; a failure hands nothing over.  Either way the command is logged
 * with its answer.
 */
inline void settle_request(Router::State &s, Request &rq, long number, int ret)
{
	if (ret >= 0) {
		shape_parts(rq);
		auto more = s.events_after(rq.c.kind, number, rq.c.ifname);
		rq.events.insert(rq.events.end(), more.begin(), more.end());
	} else {
		rq.parts.clear();
		rq.events.clear();
	}
	rq.c.ret = ret;
	s.log.push_back(rq.c);
}

template <class Body>
[[nodiscard]] int serve_request(std::unique_lock<std::recursive_mutex> lk, Router::State &s,
				Request &rq, wifi_reply_sink *sink, Body &&body)
{
	long number = number_of(rq.c);
	Router::State::Draw d = s.draw(rq.c.kind, number, rq.c.ifname);
	if (rq.shaped)
		shape_request(s, rq, number, d);
	int ret = answer_request(s, rq, number, d, std::forward<Body>(body));
	settle_request(s, rq, number, ret);
	lk.unlock();
	deliver(sink, rq);
	return ret;
}

/* What a path under /sys/class/net/ is in the model. */
struct PathAnswer {
	enum class Kind { not_ours, file, dir, error } kind = Kind::not_ours;
	std::string content;           /* file */
	std::vector<DirEntry> entries; /* dir (without "." and "..") */
	int err = 0;                   /* error */
};
[[nodiscard]] PathAnswer sysfs_lookup(const char *path);

/* true when the model answers this call; then *ret and errno are set. */
[[nodiscard]] bool ioctl_answer(unsigned long req, void *arg, int *ret);

/*
 * The indirect statistics request at `ind`: writes records[220] to its
 * buffer (at most its size and `limit`) as it stands at time `t`, and the
 * driver's result to *result.  false: the interface has neither record nor result for 220.
 */
[[nodiscard]] bool serve_indirect(const Iface &i, void *ind, size_t limit, double t,
				  int32_t *result);

extern const wifi_chan_backend backend_ops;

} /* namespace detail */
} /* namespace sim */

#endif /* SIMROUTER_MODEL_HPP */
