/*
 * The device's kernel face: what /sys/class/net/ shows and how the socket
 * and private ioctls are answered.
 */
#include "model.hpp"

#include <errno.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <string.h>
#include <sys/ioctl.h>

#include <algorithm>

namespace sim::detail {

namespace {

constexpr std::string_view kNet = "/sys/class/net";

/* Path components below /sys/class/net, or nullopt when not there. */
std::optional<std::vector<std::string_view>> net_components(std::string_view p)
{
	if (p.substr(0, kNet.size()) != kNet)
		return std::nullopt;
	p.remove_prefix(kNet.size());
	// The prefix test alone would also let "/sys/class/network" in; what follows the prefix must
	// be a slash or nothing. The directory itself gives an empty list, not nullopt.
	if (!p.empty() && p.front() != '/')
		return std::nullopt;
	std::vector<std::string_view> out;
	// Repeated and trailing slashes add no component: "/sys/class/net//wlan0/parent/" gives
	// {wlan0, parent}. The views point into the caller's path, so they last only as long as that
	// string does.
	while (!p.empty()) {
		size_t k = p.find_first_not_of('/');
		if (k == std::string_view::npos)
			break;
		p.remove_prefix(k);
		size_t e = p.find('/');
		out.push_back(p.substr(0, e));
		p = e == std::string_view::npos ? std::string_view{} : p.substr(e);
	}
	return out;
}

PathAnswer error(int err)
{
	PathAnswer a;
	a.kind = PathAnswer::error;
	a.err = err;
	return a;
}

PathAnswer dir(std::vector<DirEntry> entries)
{
	PathAnswer a;
	a.kind = PathAnswer::dir;
	a.entries = std::move(entries);
	return a;
}

// c must not be empty, and c[0] has already been resolved to `i`. The listing and the lookups
// below test the same optional fields, so a new entry needs a line in both; otherwise it is listed
// but cannot be opened, or the reverse.
PathAnswer iface_path(const Iface &i, const std::vector<std::string_view> &c)
{
	if (c.size() == 1) {
		std::vector<DirEntry> e;
		if (i.parent)
			e.push_back({"parent", DT_REG});
		if (i.phy80211)
			e.push_back({"phy80211", DT_DIR});
		if (i.device_net)
			e.push_back({"device", DT_DIR});
		return dir(std::move(e));
	}
	if (c.size() == 2 && c[1] == "parent" && i.parent) {
		PathAnswer a;
		a.kind = PathAnswer::file;
		a.content = *i.parent;
		return a;
	}
	if (c.size() == 2 && c[1] == "phy80211" && i.phy80211)
		return dir({});
	if (c.size() == 2 && c[1] == "device" && i.device_net)
		return dir({{"net", DT_DIR}});
	if (c.size() == 3 && c[1] == "device" && c[2] == "net" && i.device_net)
		return dir(*i.device_net);
	return error(ENOENT);
}

} // namespace

PathAnswer sysfs_lookup(const char *path)
{
	if (!path)
		return {};
	auto comps = net_components(path);
	if (!comps)
		return {};
	Router::State &s = Router::get().state();
	std::lock_guard g(s.mu);
	// The fault is compared with the path text as given, so one set for ".../wlan0" is not hit by
	// ".../wlan0/". It comes before the query, so a faulted lookup does not count towards
	// vanish_after.
	if (int err = s.take_path_fault(path))
		return error(err);
	if (comps->empty()) {
		// Listing the directory removes interfaces that are due but uses up no query; only a path
		// naming an interface does that, even when it ends in ENOENT.
		s.reap();
		std::vector<DirEntry> e;
		for (const auto &i : s.ifaces)
			e.push_back({i->name, i->dtype});
		return dir(std::move(e));
	}
	Iface *i = s.query((*comps)[0]);
	if (!i)
		return error(ENOENT);
	return iface_path(*i, *comps);
}

namespace {

// Requests listed here and not handled by name in ioctl_answer end in private_ioctl, so a new
// private request needs a case in both switches.
bool simulated_ioctl(unsigned long req)
{
	switch (req) {
	case SIOCGIFHWADDR:
	case SIOCGIFFLAGS:
	case kIoctlIndirect:
	case kIoctlVapStats:
	case kIoctlStaStats:
	case kIoctlStaList:
	case kIoctlRadioStats:
	case kIoctlParam:
		return true;
	default:
		return false;
	}
}

/* errno value, or 0 with *filled set to the bytes the driver wrote. */
int private_ioctl(const Iface &i, unsigned long req, uint8_t *arg, size_t limit, double t)
{
	void *buf = load_ptr(arg, abi::kPrivAddr);
	switch (req) {
	case kIoctlParam: {
		uint32_t param = load_u32(arg, abi::kPrivParam);
		auto p = value_at(i.params, i.moving.params,
				  std::pair{kParamCmd, static_cast<int>(param)}, t);
		if (!p)
			return EINVAL;
		// The parameter number and the answer share one place in `arg`, so the number is read
		// before this copy overwrites it.
		size_t n = std::min({p->size(), size_t{16}, limit});
		copy_out(arg + abi::kPrivParam, *p, n);
		return 0;
	}
	case kIoctlStaList: {
		Bytes all;
		for (const auto &e : stations_at(i, t))
			all.insert(all.end(), e.begin(), e.end());
		// The entries are cut by bytes, not by whole stations. The caller's 16-bit size is one of
		// the bounds, so n fits when it is written back.
		size_t n = std::min({all.size(), size_t{load_u16(arg, abi::kPrivSize)}, limit});
		if (n && !buf)
			return EFAULT;
		if (n)
			copy_out(buf, all, n);
		store_u16(arg, abi::kPrivSize, static_cast<uint16_t>(n));
		return 0;
	}
	case kIoctlStaStats: {
		if (!buf)
			return EFAULT;
		Mac mac;
		// The buffer works both ways: it brings the station's MAC and then receives the statistics
		// over it, so the MAC is copied out first.
		memcpy(mac.data(), buf, mac.size());
		auto st = value_at(i.station_stats, i.moving.station_stats, mac, t);
		if (!st)
			return EINVAL;
		size_t n = std::min({st->size(), size_t{load_u16(arg, abi::kPrivSize)}, limit});
		copy_out(buf, *st, n);
		return 0;
	}
	case kIoctlIndirect: {
		if (!buf)
			return EFAULT;
		int32_t result = 0;
		if (!serve_indirect(i, buf, limit, t, &result))
			return EOPNOTSUPP;
		store_u32(buf, abi::kIndResult, static_cast<uint32_t>(result));
		return 0;
	}
	case kIoctlVapStats:
	case kIoctlRadioStats: {
		// The record is looked up before the buffer is checked, so a missing record gives
		// EOPNOTSUPP even with a null buffer.
		auto rec =
			value_at(i.records, i.moving.records, req == kIoctlVapStats ? 223 : 219, t);
		if (!rec)
			return EOPNOTSUPP;
		if (!buf)
			return EFAULT;
		copy_out(buf, *rec, std::min(rec->size(), limit));
		return 0;
	}
	default:
		return EINVAL;
	}
}

} // namespace

bool ioctl_answer(unsigned long req, void *argp, int *ret)
{
	if (!simulated_ioctl(req) || !argp)
		return false;
	auto *arg = static_cast<uint8_t *>(argp);
	// The extra zero byte ends a name that fills all IFNAMSIZ bytes.
	char name[IFNAMSIZ + 1] = {};
	memcpy(name, arg, IFNAMSIZ);

	Router::State &s = Router::get().state();
	std::vector<Event> events;
	int err;
	{
		std::lock_guard g(s.mu);
		s.reap();
		// false leaves the call to the caller of this function; a name in `gone` stays here and
		// gets ENODEV below.
		if (!s.lookup(name) && !s.gone.count(std::string_view(name)))
			return false;
		size_t len =
			req == SIOCGIFHWADDR || req == SIOCGIFFLAGS ? sizeof(ifreq) : abi::kPrivLen;
		// The log entry copies the request before any answer is written into it.
		Command c{Kind::ioctl, name, 0, 0, 0, 0, req, Bytes(arg, arg + len), 0};
		if (req == kIoctlParam)
			c.param = static_cast<int>(load_u32(arg, abi::kPrivParam));
		// Taken before the fault is looked at, so a failing call uses up its pending truncation
		// too.
		auto shape = s.take_shape(Kind::ioctl, static_cast<long>(req), name);
		Iface *i = nullptr;
		if ((err = s.take_fault(Kind::ioctl, static_cast<long>(req), name))) {
		} else if (!(i = s.query(name))) {
			err = ENODEV;
		} else if (req == SIOCGIFHWADDR) {
			ifreq r;
			// Edited as a local copy, so the fields not set here go back as the caller had them.
			memcpy(&r, arg, sizeof r);
			r.ifr_hwaddr.sa_family = ARPHRD_ETHER;
			memset(r.ifr_hwaddr.sa_data, 0, sizeof r.ifr_hwaddr.sa_data);
			memcpy(r.ifr_hwaddr.sa_data, i->mac.data(), i->mac.size());
			memcpy(arg, &r, sizeof r);
		} else if (req == SIOCGIFFLAGS) {
			ifreq r;
			memcpy(&r, arg, sizeof r);
			r.ifr_flags = static_cast<short>(i->flags);
			memcpy(arg, &r, sizeof r);
		} else {
			err = private_ioctl(*i, req, arg, shape.truncate.value_or(SIZE_MAX),
					    s.clock.now());
		}
		if (!err)
			events = s.events_after(Kind::ioctl, static_cast<long>(req), name);
		c.ret = err ? -err : 0;
		s.log.push_back(std::move(c));
	}
	// Events are copied under the lock and pushed after it is released.
	for (const auto &e : events)
		Router::get().emit_event(e.ifname, e.sub_cmd, e.data);
	*ret = err ? -1 : 0;
	if (err)
		errno = err;
	return true;
}

} // namespace sim::detail
