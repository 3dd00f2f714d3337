/*
 * Event pump for the simulated router: an LD_PRELOAD companion of
 * libsimrouter_preload.so that makes the driver push vendor events on its
 * own, as a real driver pushes peer statistics, for programs that send no
 * command the scenario could answer with events.
 *
 * SIMROUTER_EVENTS names a file of events, one a line:
 *     <ifname> <vendor sub-command> <hex bytes of the attribute stream>
 * (blanks inside the hex are allowed; '#' starts a comment line).  Every
 * SIMROUTER_EVENT_PERIOD_MS milliseconds (default 50) the pump pushes all
 * of them, in file order, to every live channel context, until the process
 * ends.  A context that is not listening yet simply misses a round.
 */
#include <stdio.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "wifi_channel_backend.h"

namespace
{

struct PumpEvent {
	std::string ifname;
	uint32_t sub_cmd = 0;
	std::vector<uint8_t> data;
};

struct Pump {
	std::vector<PumpEvent> events;
	std::chrono::milliseconds period{50};
	std::mutex mu;
	std::condition_variable cv;
	bool stop = false;
	std::thread worker;

	void run()
	{
		std::unique_lock lk(mu);
		while (!cv.wait_for(lk, period, [this] { return stop; }))
			for (const PumpEvent &e : events)
				wifi_chan_emit_event(e.ifname.c_str(), e.sub_cmd, e.data.data(),
				                     e.data.size());
	}
};

Pump *g_pump;

bool parse_line(const std::string &line, PumpEvent *e)
{
	std::istringstream in(line);
	std::string hex, word;
	if (!(in >> e->ifname >> e->sub_cmd))
		return false;
	while (in >> word)
		hex += word;
	if (hex.empty() || hex.size() % 2)
		return false;
	for (size_t i = 0; i < hex.size(); i += 2) {
		char *end = nullptr;
		std::string pair = hex.substr(i, 2);
		unsigned long v = strtoul(pair.c_str(), &end, 16);
		if (*end)
			return false;
		e->data.push_back(static_cast<uint8_t>(v));
	}
	return true;
}

__attribute__((constructor)) void event_pump_start()
{
	const char *path = getenv("SIMROUTER_EVENTS");
	if (!path || !*path)
		return;
	std::ifstream in(path);
	if (!in) {
		fprintf(stderr, "event pump: cannot read '%s'\n", path);
		exit(1);
	}
	auto *p = new Pump;
	std::string line;
	for (int n = 1; std::getline(in, line); ++n) {
		size_t first = line.find_first_not_of(" \t");
		if (first == std::string::npos || line[first] == '#')
			continue;
		PumpEvent e;
		if (!parse_line(line, &e)) {
			fprintf(stderr,
			        "event pump: %s: line %d: expected <ifname> <sub-cmd> <hex>\n",
			        path, n);
			exit(1);
		}
		p->events.push_back(std::move(e));
	}
	if (const char *ms = getenv("SIMROUTER_EVENT_PERIOD_MS"))
		p->period = std::chrono::milliseconds(atoi(ms) > 0 ? atoi(ms) : 50);
	g_pump = p;
	p->worker = std::thread([p] { p->run(); });
}

__attribute__((destructor)) void event_pump_stop()
{
	if (!g_pump)
		return;
	{
		std::lock_guard lk(g_pump->mu);
		g_pump->stop = true;
	}
	g_pump->cv.notify_all();
	g_pump->worker.join();
	delete g_pump;
	g_pump = nullptr;
}

} // namespace
