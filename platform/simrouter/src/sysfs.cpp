/*
 * What /sys/class/net/ shows of the device: its interfaces, their parent
 * files, phy80211/ and device/net directories.
 */
#include "model.hpp"

#include <errno.h>

namespace sim::detail {

namespace {

constexpr std::string_view NET = "/sys/class/net";

/* Path components below /sys/class/net, or nullopt when not there. */
std::optional<std::vector<std::string_view>> net_components(std::string_view p)
{
	if (p.substr(0, NET.size()) != NET)
		return std::nullopt;
	p.remove_prefix(NET.size());
	// Without this test a longer name such as /sys/class/network would pass the prefix comparison.
	if (!p.empty() && p.front() != '/')
		return std::nullopt;
	// The views point into the caller's path and are valid only as long as it is.
	std::vector<std::string_view> out;
	while (!p.empty()) {
		// Skips a whole run of slashes, so "//wlan0/" gives the single component wlan0.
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
	a.kind = PathAnswer::Kind::error;
	a.err = err;
	return a;
}

PathAnswer dir(std::vector<DirEntry> entries)
{
	PathAnswer a;
	a.kind = PathAnswer::Kind::dir;
	a.entries = std::move(entries);
	return a;
}

// Files and directories show up only if the scenario gave them, both in the listing and when
// opened directly, so the two have to agree. Anything else, such as parent/x, is ENOENT.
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
		a.kind = PathAnswer::Kind::file;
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

} /* namespace */

PathAnswer sysfs_lookup(const char *path)
{
	// A null path and one outside /sys/class/net get the default answer and leave no trace in
	// opens.
	if (!path)
		return {};
	auto comps = net_components(path);
	if (!comps)
		return {};
	Router::State &s = Router::get().state();
	std::lock_guard g(s.mu);
	// Recorded before the fault and the lookup, so failed opens are listed too.
	s.opens.emplace_back(path);
	// Comes before the lookup, so a fault wins even for an interface that does not exist.
	if (int err = s.take_path_fault(path))
		return error(err);
	if (comps->empty()) {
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

} /* namespace sim::detail */
