/* The simulated access points of the benchmarks. */
#include "ap_fixture.hpp"

#include <stdio.h>
#include <string.h>

#include <iterator>
#include <vector>

#include "simrouter.hpp"

namespace norvis_bench {

namespace {

struct Shape {
	int radios;
	int vaps_per_radio;
};

// Stations per VAP still grow with the AP: 64 over 4 VAPs is 16 each, 512 over 16 is 32, and 8192
// over 48 is about 171.
Shape shape_for(int stations)
{
	if (stations <= 64)
		return {1, 4};
	if (stations <= 512)
		return {2, 8};
	return {3, 16};
}

// T is named at the call to fix the width written: put<uint16_t>(e, 0, 440) stores two bytes
// although 440 is an int. The caller keeps off + sizeof v within b.
template <class T> void put(sim::Bytes &b, size_t off, T v)
{
	memcpy(b.data() + off, &v, sizeof v);
}

void add_station(sim::Iface &v, int k)
{
	// k fills bytes 2 to 4, so MACs stay distinct below 2^24 stations; k = 4097 gives
	// 00:11:00:10:01:01.
	sim::Mac mac = {0x00,
			0x11,
			static_cast<uint8_t>(k >> 16),
			static_cast<uint8_t>(k >> 8),
			static_cast<uint8_t>(k),
			0x01};
	sim::Bytes e(440, 0);
	put<uint16_t>(e, 0, 440);
	memcpy(e.data() + 45, mac.data(), 6);
	put<uint32_t>(e, 100, 1000u + static_cast<uint32_t>(k));
	put<uint32_t>(e, 204, 500);
	v.stations.push_back(e);
	sim::Bytes st(1576, 0);
	// Each 32-bit word holds its own offset, so a value read back shows where it came from.
	for (size_t o = 0; o + 4 <= st.size(); o += 4)
		put<uint32_t>(st, o, static_cast<uint32_t>(o));
	v.station_stats[mac] = st;
}

} /* namespace */

void build_ap(int stations)
{
	sim::Router &r = sim::Router::get();
	r.reset();
	Shape s = shape_for(stations);
	// These pointers are used after more radios and VAPs are added, so the router must not move an
	// Iface it has handed out.
	std::vector<sim::Iface *> vaps;
	for (int ri = 0; ri < s.radios; ri++) {
		std::string rn = "wifi" + std::to_string(ri);
		sim::Mac rmac = {0x00, 0x03, 0x7f, 0x10, 0x00, static_cast<uint8_t>(ri)};
		sim::Iface &radio = r.add_radio(rn, rmac);
		radio.results[220] = 1;
		sim::Bytes rec(336, 0);
		put<uint64_t>(rec, 0, 1000);
		radio.records[219] = rec;
		radio.set_param(200, 0x1000 | 89, 3);
		radio.set_param(200, 0x1000 | 114, 1);
		for (int vi = 0; vi < s.vaps_per_radio; vi++) {
			std::string vn = "ath" + std::to_string(ri * 100 + vi);
			sim::Mac vmac = rmac;
			// Steps of 4 leave the low two bits at binary 10, a locally administered unicast
			// address; vi = 15 gives 0x3e.
			vmac[0] = static_cast<uint8_t>(0x02 + 4 * vi);
			sim::Iface &v = r.add_vap(vn, rn, vmac);
			for (int p : {706, 707, 708, 709, 260, 261})
				v.set_param(200, p, 1);
			v.set_param(200, 616, 6);
			sim::Bytes vrec(1612, 0);
			for (size_t o = 0; o + 8 <= vrec.size(); o += 8)
				put<uint64_t>(vrec, o, o);
			v.records[223] = vrec;
			vaps.push_back(&v);
		}
	}
	// Stations are dealt round robin: with 4 VAPs, stations 0, 4 and 8 land on the first.
	for (int k = 0; k < stations; k++)
		add_station(*vaps[static_cast<size_t>(k) % vaps.size()], k);
}

stats_hdr *level1(collector *c)
{
	stats_hdr *result = nullptr;
	norvis_config cfg = {};
	cfg.level = STATS_LEVEL_AP;
	// The callback writes through this pointer to a local, so it must run before norvis_get
	// returns; hence the synchronous collector.
	cfg.cb_ctx = &result;
	cfg.result_cb_ex = [](stats_hdr *res, void *ctx, norvis_config *) {
		*static_cast<stats_hdr **>(ctx) = res;
	};
	if (norvis_get(c, &cfg) != 0)
		return nullptr;
	return result;
}

int count_nodes(stats_hdr *res)
{
	int n = 0;
	for (stats_hdr *h = res; h; h = norvis_get_next(h))
		n += h->type == STATS_LEVEL_NODE;
	return n;
}

void per_station(benchmark::State &state, int stations)
{
	// The rate counts stations times iterations per second, and kInvert turns it into seconds per
	// station: 5.12 ms per iteration at 512 stations reports 10 us.
	state.counters["per_station"] =
		benchmark::Counter(stations, benchmark::Counter::kIsIterationInvariantRate |
						     benchmark::Counter::kInvert);
}

std::string run_name(const char *benchmark, int size)
{
	return std::string(benchmark) + "/" + std::to_string(size);
}

std::string paired_run_name(const char *benchmark, int size)
{
	std::string name = run_name(benchmark, size);
	// Only the last entry of SIZES gets the suffix, as in "name/8192/min_time:2.000"; the text has
	// to equal the reported run name for a lookup to match.
	if (size == SIZES[std::size(SIZES) - 1]) {
		char suffix[32];
		snprintf(suffix, sizeof suffix, "/min_time:%.3f", LARGE_AP_MIN_TIME);
		name += suffix;
	}
	return name;
}

} /* namespace norvis_bench */
