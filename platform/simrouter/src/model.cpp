/*
 * The device model: interfaces, sim time, faults, event triggers and the
 * log of what the driver received.
 */
#include "model.hpp"

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>

#include "wifi_channel_backend.h"

namespace sim {

using detail::load_u16;
using detail::load_u32;
using detail::store_u16;
using detail::store_u32;

/* ---- Iface ---------------------------------------------------------- */

void Iface::set_param(int cmd, int param, uint32_t value)
{
	// Four bytes in host order, the form param_u32 loads back.
	Bytes b(sizeof value);
	memcpy(b.data(), &value, sizeof value);
	params[{cmd, param}] = std::move(b);
}

void Iface::set_param_text(int cmd, int param, std::string_view text)
{
	Bytes b(text.begin(), text.end());
	// The terminator is part of the stored value, so "ap" takes three bytes.
	b.push_back(0);
	params[{cmd, param}] = std::move(b);
}

std::optional<uint32_t> Iface::param_u32(int cmd, int param) const
{
	auto it = params.find({cmd, param});
	// A longer value is read by its first four bytes. This is the stored value; growth from moving
	// counters is not applied.
	if (it == params.end() || it->second.size() < 4)
		return std::nullopt;
	return load_u32(it->second.data(), 0);
}

/* ---- Sim time and moving counters ---------------------------------- */

namespace detail {

int64_t monotonic_ns()
{
	using Fn = int (*)(clockid_t, timespec *);
	// RTLD_NEXT searches past the object this code is in, so a clock_gettime defined there is not
	// the one called. If none is found, `ts` stays zero and so does the time.
	static Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "clock_gettime"));
	timespec ts{};
	if (real)
		real(CLOCK_MONOTONIC, &ts);
	return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

double monotonic_seconds() { return static_cast<double>(monotonic_ns()) / 1e9; }

// Works on its own copy and always counts from the stored value, so the result depends on t alone
// and reading twice does not count growth twice. Value 100 at rate 2.5 and t = 3 grows by
// floor(7.5) = 7 and reads 107.
Bytes at_time(Bytes bytes, const Counters *counters, double t)
{
	if (!counters)
		return bytes;
	constexpr double TWO_TO_64 = 18446744073709551616.0;
	for (const Counter &c : *counters) {
		double grown = t > 0 ? std::floor(c.rate * t) : 0;
		if (!(grown >= 0)) /* a negative or NaN rate does not move */
			grown = 0;
		// Converting a double of 2^64 or more to uint64_t is undefined, so the growth is wrapped
		// first.
		if (grown >= TWO_TO_64)
			grown = std::fmod(grown, TWO_TO_64);
		// The sum wraps like a hardware counter, and the stores below cut it to the field's width:
		// a one-byte counter at 250 that grew by 10 reads 4.
		uint64_t v = c.value + static_cast<uint64_t>(grown);
		// A field past the end extends the record with zeros. Resizing may move the data, so `at`
		// is taken afterwards.
		if (bytes.size() < c.offset + c.width)
			bytes.resize(c.offset + c.width);
		uint8_t *at = bytes.data() + c.offset;
		switch (c.width) {
		case 1:
			*at = static_cast<uint8_t>(v);
			break;
		case 2:
			store_u16(at, 0, static_cast<uint16_t>(v));
			break;
		case 4:
			store_u32(at, 0, static_cast<uint32_t>(v));
			break;
		default:
			memcpy(at, &v, sizeof v);
			break;
		}
	}
	return bytes;
}

long number_of(const Command &c)
{
	switch (c.kind) {
	case Kind::generic:
	case Kind::vendor:
		return c.sub_cmd;
	case Kind::getparam:
	case Kind::setparam:
		return c.param;
	case Kind::ioctl:
		return static_cast<long>(c.ioctl);
	}
	return 0;
}

std::vector<Bytes> stations_at(const Iface &i, double t)
{
	std::vector<Bytes> out;
	out.reserve(i.stations.size());
	for (size_t k = 0; k < i.stations.size(); ++k) {
		// Counters are keyed by the station's index, so reordering or erasing entries of
		// i.stations must move their keys as well.
		auto m = i.moving.stations.find(k);
		out.push_back(at_time(i.stations[k],
				      m == i.moving.stations.end() ? nullptr : &m->second, t));
	}
	return out;
}

} /* namespace detail */

namespace {

/* Seconds in the clock file; false when it cannot be read or is not a number. */
bool read_clock_file(const std::string &path, double *t)
{
	int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
	if (fd < 0)
		return false;
	char buf[64];
	ssize_t n = read(fd, buf, sizeof buf - 1);
	close(fd);
	if (n <= 0)
		return false;
	std::string_view text(buf, static_cast<size_t>(n));
	size_t a = text.find_first_not_of(" \t\r\n");
	size_t b = text.find_last_not_of(" \t\r\n");
	if (a == std::string_view::npos)
		return false;
	text = text.substr(a, b - a + 1);
	double v;
	auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
	// The whole trimmed text must be one finite number: "12.5\n" is read, "12.5s" and "inf" are
	// not. *t is written only on success, which Clock::now relies on.
	if (ec != std::errc() || p != text.data() + text.size() || !std::isfinite(v))
		return false;
	*t = v;
	return true;
}

} /* namespace */

double Router::State::Clock::now() const
{
	std::lock_guard g(mu);
	switch (source) {
	case Source::set:
		return value;
	case Source::monotonic:
		// Here `value` is the monotonic reading taken when this source was chosen, so sim time
		// starts at 0.
		return detail::monotonic_seconds() - value;
	case Source::file:
		// The result is ignored on purpose: a missing or half-written file leaves `last` alone and
		// the previous good reading is returned.
		read_clock_file(path, &last);
		return last;
	}
	return value;
}

/* ---- State ---------------------------------------------------------- */

namespace {

bool matches(const Match &m, Kind kind, long number, std::string_view ifname)
{
	// An unset number or interface name matches anything; the kind must always be equal.
	return m.kind == kind && (!m.number || *m.number == number) &&
	       (!m.ifname || *m.ifname == ifname);
}

} /* namespace */

Iface *Router::State::lookup(std::string_view name)
{
	for (auto &i : ifaces)
		if (i->name == name)
			return i.get();
	return nullptr;
}

void Router::State::reap()
{
	for (auto it = vanish.begin(); it != vanish.end();) {
		if (it->second > 0) {
			++it;
			continue;
		}
		for (size_t k = 0; k < ifaces.size(); ++k)
			if (ifaces[k]->name == it->first) {
				// k is the place in the list as already shortened by earlier departures. If A and
				// then B leave A, B, C, both are stored with place 0, and reappear_all must undo
				// them in reverse.
				vanished.emplace_back(k, std::move(ifaces[k]));
				ifaces.erase(ifaces.begin() + static_cast<long>(k));
				break;
			}
		// Recorded even when no interface had the name, so ioctls on it are still answered with
		// ENODEV.
		gone.insert(it->first);
		it = vanish.erase(it);
	}
}

void Router::State::drop_vanished(std::string_view name)
{
	std::erase_if(vanished, [&](const auto &v) { return v.second->name == name; });
}

Iface *Router::State::query(std::string_view name)
{
	// Reaping comes before the countdown, so the query that brings the count to 0 still succeeds.
	// With vanish_after(name, 2), two queries find the interface and the third does not.
	reap();
	Iface *i = lookup(name);
	if (!i)
		return nullptr;
	auto v = vanish.find(name);
	if (v != vanish.end())
		--v->second;
	return i;
}

int Router::State::take_fault(Kind kind, long number, std::string_view ifname)
{
	for (auto it = faults.begin(); it != faults.end(); ++it) {
		if (!matches(it->m, kind, number, ifname))
			continue;
		int err = it->err;
		// The earliest matching rule answers. A count of -1 is never lowered and lasts for good; a
		// positive one is erased on its last use, which is why `err` was copied first.
		if (it->left > 0 && --it->left == 0)
			faults.erase(it);
		return err;
	}
	return 0;
}

int Router::State::take_path_fault(std::string_view path)
{
	for (auto it = path_faults.begin(); it != path_faults.end(); ++it) {
		if (it->path != path)
			continue;
		int err = it->err;
		if (it->left > 0 && --it->left == 0)
			path_faults.erase(it);
		return err;
	}
	return 0;
}

Router::State::Shape Router::State::take_shape(Kind kind, long number, std::string_view ifname)
{
	Shape out;
	for (auto it = shapes.begin(); it != shapes.end();) {
		// One reply can take a split and a truncation from two entries, but not two of the same
		// sort. With split 2, split 3 and truncate 10 pending, it takes split 2 and truncate 10,
		// and split 3 waits for the next reply.
		if (!matches(it->m, kind, number, ifname) || (out.split && it->split) ||
		    (out.truncate && it->truncate)) {
			++it;
			continue;
		}
		if (it->split)
			out.split = it->split;
		if (it->truncate)
			out.truncate = it->truncate;
		it = shapes.erase(it);
	}
	return out;
}

Router::State::Draw Router::State::draw(Kind kind, long number, std::string_view ifname)
{
	Draw d;
	// The sequence depends only on the seed and the matching calls made so far, so the same run of
	// calls repeats the same faults.
	auto next = [this] {
		uint64_t z = (random_state += 0x9e3779b97f4a7c15u);
		z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
		z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
		return z ^ (z >> 31);
	};
	// The top 53 bits scaled by 2^-53 give a number in [0, 1), so a chance of 0 never hits and a
	// chance of 1 always does.
	auto chance = [&](double p) { return static_cast<double>(next() >> 11) * 0x1p-53 < p; };
	auto upto = [&](uint64_t n) { return next() % (n + 1); }; /* 0..n */
	for (const RandomFaults &f : random) {
		if (!matches(f.m, kind, number, ifname))
			continue;
		/* Every rule draws the same numbers whatever comes of them. */
		bool fail = chance(f.fail), split = chance(f.split), cut = chance(f.truncate),
		     vanish = chance(f.vanish);
		// Gives 2 to max_parts: with max_parts 4, upto(2) yields 0 to 2 and so 2 to 4 parts.
		// Anything below 2 counts as 2.
		int parts = 2 + static_cast<int>(
					upto(static_cast<uint64_t>(std::max(f.max_parts, 2) - 2)));
		size_t bytes = static_cast<size_t>(upto(f.max_bytes));
		// The first rule to hit sets the error, split or truncation; later rules only fill what is
		// still unset.
		if (fail && !d.err)
			d.err = f.err;
		if (split && !d.split)
			d.split = parts;
		if (cut && !d.truncate)
			d.truncate = bytes;
		d.vanish = d.vanish || vanish;
	}
	return d;
}

void Router::State::stop_periodic()
{
	std::unique_ptr<Periodic> p;
	{
		std::lock_guard g(mu);
		// Ownership is taken under the model's lock, but the join happens after releasing it: the
		// worker may be pushing an event whose handler needs the model. A second call finds
		// nothing and returns.
		p = std::move(periodic);
	}
	if (!p)
		return;
	{
		std::lock_guard g(p->mu);
		// Set under p->mu, so the worker cannot miss it between testing `stop` and going to sleep.
		p->stop = true;
	}
	p->cv.notify_all();
	p->worker.join();
}

namespace {

/* The thread of the periodic events: each pushed every its period. */
/*
 * steady_clock's time points, read from the C library itself: a preload
 * may answer the program's CLOCK_MONOTONIC with sim time.
 */
using steady = std::chrono::steady_clock;

/*
 * The events whose time has come at `now` (each then due again a period
 * later); *next is the earliest time one is due.  A newly added event is
 * first due a period after it is seen.
 */
std::vector<Event> take_due(const Router::State::Periodic &p, std::vector<steady::time_point> &due,
			    steady::time_point now, steady::time_point *next)
{
	// due[k] belongs to p.events[k], which holds because events are only ever appended.
	while (due.size() < p.events.size())
		due.push_back(now + p.events[due.size()].first);
	std::vector<Event> ready;
	*next = steady::time_point::max();
	for (size_t k = 0; k < due.size(); ++k) {
		if (due[k] <= now) {
			ready.push_back(p.events[k].second);
			// Counted from now, not from the missed time, so a late wake-up sends one event rather
			// than a burst. With a 100 ms period due at 100 and seen at 350, the next is due at
			// 450.
			due[k] = now + p.events[k].first;
		}
		*next = std::min(*next, due[k]);
	}
	return ready;
}

void run_periodic(Router::State::Periodic *p)
{
	std::vector<steady::time_point> due;
	std::unique_lock lk(p->mu);
	while (!p->stop) {
		auto now = steady::time_point(std::chrono::nanoseconds(detail::monotonic_ns()));
		steady::time_point next;
		std::vector<Event> ready = take_due(*p, due, now, &next);
		if (!ready.empty()) {
			// Pushed unlocked, so emit_every and stop_periodic can get p->mu meanwhile; `ready`
			// holds copies. Pushing takes time, so the loop then checks `stop` and the clock again
			// before sleeping.
			lk.unlock();
			for (const Event &e : ready)
				wifi_chan_emit_event(e.ifname.c_str(), e.sub_cmd, e.data.data(),
						     e.data.size());
			lk.lock();
			continue;
		}
		// No event exists yet, as the thread is started before its first event is added; it sleeps
		// until notified.
		if (next == steady::time_point::max())
			p->cv.wait(lk);
		else
			p->cv.wait_until(lk, next);
	}
}

/* A process that ends with periodic events running stops them first. */
__attribute__((destructor)) void stop_periodic_at_exit() { Router::get().state().stop_periodic(); }

} /* namespace */

// Walks attributes laid out as in netlink: a 16-bit length that includes the 4-byte header, a
// 16-bit type, the payload, then padding to 4 bytes. If a type occurs twice, the last one is
// returned; a malformed length ends the walk with what was found so far.
std::optional<Bytes> vendor_attr(const Bytes &attrs, int type)
{
	std::optional<Bytes> found;
	size_t at = 0;
	while (attrs.size() - at >= 4) {
		size_t len = load_u16(attrs.data(), at);
		// The two top bits are flags in netlink, not part of the type.
		int t = load_u16(attrs.data(), at + 2) & 0x3fff;
		if (len < 4 || len > attrs.size() - at)
			break;
		if (t == type)
			found.emplace(attrs.begin() + static_cast<long>(at + 4),
				      attrs.begin() + static_cast<long>(at + len));
		// Length 6 advances by 8. When the last attribute lacks its padding this passes the end,
		// and the check below stops the loop before the unsigned subtraction in its condition can
		// wrap.
		at += (len + 3) & ~size_t{3};
		if (at > attrs.size())
			break;
	}
	return found;
}

std::vector<Event> Router::State::events_after(Kind kind, long number,
					       std::string_view ifname) const
{
	std::vector<Event> out;
	for (const auto &[m, ev] : after)
		if (matches(m, kind, number, ifname))
			out.push_back(ev);
	return out;
}

/* ---- Router --------------------------------------------------------- */

Router::Router() : st_(std::make_unique<State>()) {}
Router::~Router() = default;

Router &Router::get()
{
	/* Never destroyed: interposed calls may come during exit. */
	static Router *r = new Router;
	return *r;
}

Router::State &Router::state() { return *st_; }

std::unique_lock<std::recursive_mutex> Router::hold()
{
	// The mutex is recursive, so a thread keeping this lock can still call methods that lock
	// again. Keep it across add and the filling in of the returned Iface, so that other threads
	// see only the finished interface.
	return std::unique_lock<std::recursive_mutex>(st_->mu);
}

void Router::reset()
{
	// Done before hold(), since joining the worker with the model locked could block on a handler
	// waiting for it.
	st_->stop_periodic();
	{
		auto g = hold();
		State &s = *st_;
		s.mode = 1;
		s.ifaces.clear();
		s.vanish.clear();
		s.gone.clear();
		s.vendor.clear();
		s.generic.clear();
		s.after.clear();
		s.log.clear();
		s.opens.clear();
		s.faults.clear();
		s.path_faults.clear();
		s.shapes.clear();
		s.vanished.clear();
		s.random.clear();
	}
	set_clock(0);
	wifi_chan_attach_backend(&detail::backend_ops, this);
}

void Router::set_mode(int mode)
{
	auto g = hold();
	st_->mode = mode;
}

int Router::mode() const
{
	std::lock_guard g(st_->mu);
	return st_->mode;
}

double Router::now() const { return st_->clock.now(); }

void Router::set_clock(double seconds)
{
	std::lock_guard g(st_->clock.mu);
	st_->clock.source = State::Clock::Source::set;
	st_->clock.value = seconds;
}

// Ends a running clock: after this, a monotonic or file source is replaced by a fixed time.
void Router::advance_clock(double seconds) { set_clock(now() + seconds); }

void Router::use_monotonic_clock()
{
	std::lock_guard g(st_->clock.mu);
	st_->clock.source = State::Clock::Source::monotonic;
	st_->clock.value = detail::monotonic_seconds();
}

void Router::use_clock_file(std::string path)
{
	std::lock_guard g(st_->clock.mu);
	st_->clock.source = State::Clock::Source::file;
	st_->clock.path = std::move(path);
	st_->clock.last = 0;
}

Iface &Router::add(std::string_view name)
{
	auto g = hold();
	// The name starts afresh. Without dropping the vanished copy, reappear_all would later insert
	// a second interface with the same name.
	st_->gone.erase(std::string(name));
	st_->vanish.erase(std::string(name));
	st_->drop_vanished(name);
	// An existing interface is reset in place, so it keeps its position in the listing and
	// references to it stay valid.
	if (Iface *i = st_->lookup(name)) {
		*i = Iface{};
		i->name = name;
		return *i;
	}
	auto i = std::make_unique<Iface>();
	i->name = name;
	st_->ifaces.push_back(std::move(i));
	return *st_->ifaces.back();
}

Iface &Router::add_radio(std::string_view name, const Mac &mac, bool running)
{
	Iface &i = add(name);
	i.mac = mac;
	i.flags = running ? 0x41 : 0x1;
	i.phy80211 = true;
	return i;
}

Iface &Router::add_vap(std::string_view name, std::string_view radio, const Mac &mac, bool up)
{
	Iface &i = add(name);
	i.mac = mac;
	i.flags = up ? 0x41 : 0;
	// The newline is part of the content, which sysfs_lookup returns as stored.
	i.parent = std::string(radio) + "\n";
	return i;
}

Iface &Router::add_soc(std::string_view name, const std::vector<std::string> &radios)
{
	Iface &i = add(name);
	i.flags = 0x41;
	// Set even when `radios` is empty: the "device" directory exists because the list does, not
	// because it has entries.
	i.device_net.emplace();
	for (const auto &r : radios)
		i.device_net->push_back({r, DT_LNK});
	return i;
}

Iface *Router::find(std::string_view name)
{
	auto g = hold();
	// Interfaces that are due leave first, but unlike query() this does not count towards
	// vanish_after.
	st_->reap();
	return st_->lookup(name);
}

void Router::remove(std::string_view name)
{
	auto g = hold();
	// Unlike vanishing, this does not add the name to `gone`, so ioctls on it are no longer the
	// model's to answer.
	std::erase_if(st_->ifaces, [&](const auto &i) { return i->name == name; });
	st_->vanish.erase(std::string(name));
	st_->drop_vanished(name);
}

void Router::on_vendor(int sub_cmd, VendorFn fn)
{
	auto g = hold();
	st_->vendor[sub_cmd] = std::move(fn);
}

void Router::on_generic(int sub_cmd, GenericFn fn)
{
	auto g = hold();
	st_->generic[sub_cmd] = std::move(fn);
}

void Router::emit_after(const Match &m, Event ev)
{
	auto g = hold();
	st_->after.emplace_back(m, std::move(ev));
}

void Router::emit_every(std::chrono::milliseconds period, Event ev)
{
	auto g = hold();
	auto &p = st_->periodic;
	if (!p) {
		p = std::make_unique<State::Periodic>();
		// The worker keeps a raw pointer to the Periodic, so that object must outlive the thread;
		// stop_periodic joins before letting it go.
		p->worker = std::thread(run_periodic, p.get());
	}
	{
		std::lock_guard pg(p->mu);
		// A period of zero would always be due and keep the worker from ever sleeping, hence at
		// least 1 ms.
		p->events.emplace_back(std::max(period, std::chrono::milliseconds(1)),
				       std::move(ev));
	}
	// Wakes the worker so that it gives the new event a due time and shortens its sleep if needed.
	p->cv.notify_all();
}

int Router::emit_event(std::string_view ifname, uint32_t sub_cmd, const Bytes &data)
{
	// A string_view need not end in a zero byte, and the call below takes a C string.
	std::string name(ifname);
	return wifi_chan_emit_event(name.c_str(), sub_cmd, data.data(), data.size());
}

void Router::flush_events() { wifi_chan_flush_events(); }

std::vector<Command> Router::log() const
{
	std::lock_guard g(st_->mu);
	return st_->log;
}

std::vector<Command> Router::log(const Match &m) const
{
	std::lock_guard g(st_->mu);
	std::vector<Command> out;
	for (const auto &c : st_->log)
		if (matches(m, c.kind, detail::number_of(c), c.ifname))
			out.push_back(c);
	return out;
}

void Router::clear_log()
{
	auto g = hold();
	st_->log.clear();
}

std::vector<std::string> Router::opens() const
{
	std::lock_guard g(st_->mu);
	return st_->opens;
}

void Router::clear_opens()
{
	auto g = hold();
	st_->opens.clear();
}

void Router::fail(const Match &m, int times, int err)
{
	auto g = hold();
	// A count of 0 must not be stored: take_fault erases only when a positive count runs out, so
	// it would act like -1.
	if (times != 0)
		st_->faults.push_back({m, times, err});
}

void Router::fail_path(std::string_view path, int times, int err)
{
	auto g = hold();
	if (times != 0)
		st_->path_faults.push_back({std::string(path), times, err});
}

void Router::split_next(const Match &m, int parts)
{
	auto g = hold();
	if (parts > 1)
		st_->shapes.push_back({m, parts, std::nullopt});
}

void Router::truncate_next(const Match &m, size_t bytes)
{
	auto g = hold();
	// Cutting to 0 bytes is a valid request, so "no truncation" is an empty optional, while for
	// the split 0 means none.
	st_->shapes.push_back({m, 0, bytes});
}

int Router::reappear_all()
{
	auto g = hold();
	State &s = *st_;
	s.reap();
	/* Back in the order they left, each at its place then. */
	int n = 0;
	// Going backwards undoes the removals: after A and B left A, B, C, each from place 0, B goes
	// in first and then A, which restores A, B, C.
	for (auto it = s.vanished.rbegin(); it != s.vanished.rend(); ++it, ++n) {
		// The list may have become shorter since, so the place is capped at its end.
		size_t at = std::min(it->first, s.ifaces.size());
		s.gone.erase(it->second->name);
		s.ifaces.insert(s.ifaces.begin() + static_cast<long>(at), std::move(it->second));
	}
	s.vanished.clear();
	return n;
}

void Router::random_faults(uint64_t seed, std::vector<RandomFaults> rules)
{
	auto g = hold();
	st_->random = std::move(rules);
	st_->random_state = seed;
}

void Router::vanish_after(std::string_view name, int queries)
{
	auto g = hold();
	// With 0 or fewer queries, the reap below removes the interface at once.
	st_->vanish[std::string(name)] = std::max(queries, 0);
	st_->reap();
}

} /* namespace sim */
