/*
 * A benchmark's baseline asks the simulated router exactly what the
 * library asks: the same commands and the same sysfs opens, in number and
 * order.  logged() records one run; difference() says where two runs part.
 */
#ifndef BENCHKIT_SIM_HPP
#define BENCHKIT_SIM_HPP

#include "simrouter.hpp"

#include <string>
#include <vector>

namespace benchkit {

/* What one run asked of the simulated router. */
struct driver_log {
	std::vector<std::string>
		commands; /* kind, interface, numbers (and a vendor command's bytes) */
	std::vector<std::string> opens; /* sysfs paths, as opened */
};

inline void clear_driver_logs()
{
	sim::Router::get().clear_log();
	sim::Router::get().clear_opens();
}

/* Runs `run` with the router's logs cleared before and after; returns what it asked. */
template <class F> driver_log logged(F &&run)
{
	clear_driver_logs();
	run();
	driver_log out;
	for (const sim::Command &c : sim::Router::get().log()) {
		/* Appended piece by piece: GCC 12 at -O3 misreads chains of operator+. */
		std::string s = std::to_string(static_cast<int>(c.kind));
		for (const std::string &w :
		     {c.ifname, std::to_string(c.vendor_cmd), std::to_string(c.sub_cmd),
		      std::to_string(c.cmd), std::to_string(c.param), std::to_string(c.ioctl)}) {
			s += ' ';
			s += w;
		}
		if (c.kind == sim::Kind::vendor) {
			s += ' ';
			s.append(c.data.begin(), c.data.end());
		}
		out.commands.push_back(s);
	}
	out.opens = sim::Router::get().opens();
	clear_driver_logs();
	return out;
}

/* Where two lists first differ ("" when they are the same). */
inline std::string difference(const char *what, const std::vector<std::string> &lib,
			      const std::vector<std::string> &base)
{
	if (lib == base)
		return {};
	size_t i = 0;
	while (i < lib.size() && i < base.size() && lib[i] == base[i])
		i++;
	std::string s = "baseline differs at ";
	s += what;
	s += ' ';
	s += std::to_string(i);
	s += " of ";
	s += std::to_string(lib.size());
	s += " (baseline ";
	s += std::to_string(base.size());
	s += "): library ";
	s += i < lib.size() ? lib[i] : "(end)";
	s += ", baseline ";
	s += i < base.size() ? base[i] : "(end)";
	return s;
}

/* Where the baseline's run parts from the library's: commands first, then opens ("" if nowhere). */
inline std::string difference(const driver_log &lib, const driver_log &base)
{
	std::string why = difference("command", lib.commands, base.commands);
	return why.empty() ? difference("open", lib.opens, base.opens) : why;
}

} /* namespace benchkit */

#endif
