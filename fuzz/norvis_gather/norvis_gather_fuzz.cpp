/*
 * norvis: radio, VAP and station records through a whole request and its
 * report.  The simulated router holds one radio (wifi0), one VAP (ath0) and
 * its stations, answering with the fuzz bytes; the request runs through the
 * public entry and a synchronous collector, and the host's callback prints
 * the result recursively and frees it.
 *
 * Input:
 *   byte    flags: bit 0 private ioctls (else vendor commands); bits 1-2 the
 *           level minus 1; bit 3 display_mesh_stats; bit 4 station list by
 *           generic 458 (else 214)
 *   byte    radio statistics format (result of generic 220 / ioctl 0x89F0)
 *   8 bytes parameters: radio 89, 114; VAP 706, 707, 708, 709, 260, 261
 *   parts   radio record 219, indirect radio record 220, VAP record 223, then
 *           per station its information entry and its statistics record
 *           (at most 8 stations and 22064 bytes of entries; a longer entry
 *           is cut there, a statistics record after 3072 bytes)
 * An empty part leaves that record out (the driver then refuses the query).
 * The private ioctls of records 219 and 223 carry no size: the driver writes
 * its whole record, so those parts are cut to the longest record the driver
 * has (4512 and 1612 bytes).
 * A level-2 request names wifi0, a level-3 request ath0, a level-4 request
 * ath0 and the MAC address of the first station entry.
 *
 * Everything stays in the process: the report goes to a stream that drops
 * what it is given, and the device is emptied after each input, so that an
 * input frees what it allocated (libFuzzer then has no leak to re-check).
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "collector_host.h"
#include "fuzz_input.hpp"
#include "norvis.h"
#include "simrouter.hpp"

namespace {

FILE *sink;
struct collector *host;
constexpr size_t ENTRY_MAC = 45;
constexpr size_t RADIO_RECORD_MAX = 4512;
constexpr size_t VAP_RECORD_LEN = 1612;
/*
 * What one input's station list may hold: a few stations reach every path
 * of the list, the gathering and the node report, and a list a little
 * longer than the 22000-byte buffer makes the ioctl path grow its buffer a
 * few times (each growth re-reads the whole list, 10 bytes larger).  The
 * statistics request offers 3072 bytes: a longer record is cut by the
 * channel anyway.
 */
constexpr size_t MAX_STATIONS = 8;
constexpr size_t MAX_LIST_BYTES = 22000 + 64;
constexpr size_t STA_STATS_OFFERED = 3072;

fuzz::Bytes cut(fuzz::Bytes b, size_t n)
{
	if (b.size() > n)
		b.resize(n);
	return b;
}

void on_result(stats_hdr *result, void *, norvis_config *)
{
	if (!result)
		return;
	norvis_print(sink, result, 1);
	norvis_destroy(result);
}

sim::Mac mac_of(const fuzz::Bytes &entry)
{
	sim::Mac m{};
	if (entry.size() >= ENTRY_MAC + 6)
		memcpy(m.data(), entry.data() + ENTRY_MAC, 6);
	return m;
}

} /* namespace */

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
	cookie_io_functions_t drop = {};
	drop.write = [](void *, const char *, size_t n) -> ssize_t {
		return static_cast<ssize_t>(n);
	};
	sink = fopencookie(nullptr, "w", drop);
	host = collector_create(1);
	return sink && host ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	fuzz::Input in(data, size);
	uint8_t flags = in.byte();
	bool vendor = !(flags & 1);
	uint32_t level = 1 + ((flags >> 1) & 3);
	display_mesh_stats = (flags >> 3) & 1;

	sim::Router &r = sim::Router::get();
	r.reset();
	sim::Iface &radio = r.add_radio("wifi0", {0x00, 0x03, 0x7f, 0x12, 0x34, 0x56});
	radio.phy80211 = vendor;
	radio.results[220] = static_cast<int8_t>(in.byte(3));
	radio.set_param(200, 0x1000 | 89, in.byte());
	radio.set_param(200, 0x1000 | 114, in.byte());
	sim::Iface &vap = r.add_vap("ath0", "wifi0", {0x02, 0x03, 0x7f, 0x12, 0x34, 0x56});
	for (int p : {706, 707, 708, 709, 260, 261})
		vap.set_param(200, p, in.byte());
	vap.set_param(200, 616, (flags & 0x10) ? 1 : 6);

	fuzz::Bytes part;
	if (in.part(part) && !part.empty())
		radio.records[219] = cut(part, RADIO_RECORD_MAX);
	if (in.part(part) && !part.empty())
		radio.records[220] = part;
	if (in.part(part) && !part.empty())
		vap.records[223] = cut(part, VAP_RECORD_LEN);
	bool first = true;
	sim::Mac first_mac{};
	size_t listed = 0;
	while (vap.stations.size() < MAX_STATIONS && listed < MAX_LIST_BYTES && in.part(part)) {
		if (part.empty())
			continue;
		part = cut(part, MAX_LIST_BYTES - listed);
		listed += part.size();
		sim::Mac m = mac_of(part);
		if (first)
			first_mac = m;
		first = false;
		vap.stations.push_back(part);
		fuzz::Bytes stats;
		if (in.part(stats) && !stats.empty())
			vap.station_stats[m] = cut(stats, STA_STATS_OFFERED);
	}

	norvis_config cfg{};
	cfg.level = level;
	if (level == STATS_LEVEL_RADIO)
		strcpy(cfg.ifname, "wifi0");
	else if (level >= STATS_LEVEL_VAP)
		strcpy(cfg.ifname, "ath0");
	memcpy(cfg.sta_macaddr, first_mac.data(), 6);
	cfg.result_cb_ex = on_result;
	norvis_get(host, &cfg);
	r.reset();
	return 0;
}
