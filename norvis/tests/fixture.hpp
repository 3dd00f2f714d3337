/*
 * Test fixture of the norvis tests: a simulated access point, driver records
 * built byte by byte from the record layouts, and requests run through a
 * synchronous collector.
 */
#ifndef NORVIS_TEST_FIXTURE_HPP
#define NORVIS_TEST_FIXTURE_HPP

#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "collector_host.h"
#include "norvis.h"
#include "simrouter.hpp"

namespace nvt {

/* A driver record: zero bytes with values put at byte offsets (host byte order). */
struct Rec {
	sim::Bytes b;
	explicit Rec(size_t n) : b(n, 0) {}
	template <class T> Rec &put(size_t off, T v)
	{
		EXPECT_LE(off + sizeof v, b.size()) << "offset " << off;
		memcpy(b.data() + off, &v, sizeof v);
		return *this;
	}
	Rec &u8(size_t off, uint8_t v) { return put(off, v); }
	Rec &u16(size_t off, uint16_t v) { return put(off, v); }
	Rec &u32(size_t off, uint32_t v) { return put(off, v); }
	Rec &u64(size_t off, uint64_t v) { return put(off, v); }
	operator sim::Bytes() const { return b; }
};

inline sim::Mac sta_mac(uint8_t id) { return {0x00, 0x11, 0x22, 0x33, 0x44, id}; }

/* Station-information entry: length at 0, MAC at 45; `len` bytes long. */
inline Rec sta_entry(const sim::Mac &mac, uint16_t len = 440)
{
	Rec e(len);
	e.u16(0, len);
	if (len >= 51)
		memcpy(e.b.data() + 45, mac.data(), 6);
	return e;
}

/* Station statistics record (1576 bytes). */
inline Rec sta_stats() { return Rec(1576); }

enum class Mode { vendor, ioctl };
inline const char *mode_name(const testing::TestParamInfo<Mode> &i)
{
	return i.param == Mode::vendor ? "vendor" : "ioctl";
}

constexpr int RADIO_PARAM = 0x1000;

/* Every parameter the library reads, set to 0 (station list by generic 214). */
inline void default_vap_params(sim::Iface &v)
{
	for (int p : {706, 707, 708, 709, 260, 261})
		v.set_param(200, p, 0);
	v.set_param(200, 616, 6);
}

struct Captured {
	std::string out, err;
};

/* Device and request helpers; every test starts from an empty device. */
class Device : public testing::Test {
protected:
	void SetUp() override
	{
		sim::Router::get().reset();
		coll_ = collector_create(1);
		ASSERT_NE(coll_, nullptr);
	}
	void TearDown() override
	{
		for (stats_hdr *t : trees_)
			norvis_destroy(t);
		collector_destroy(coll_);
		sim::Router::get().reset();
	}

	sim::Router &r() { return sim::Router::get(); }

	/* A running radio; without phy80211/ in ioctl mode.  Format 3 (no radio record). */
	sim::Iface &radio(const std::string &name, sim::Mac mac, Mode m = Mode::vendor)
	{
		sim::Iface &i = r().add_radio(name, mac);
		i.phy80211 = m == Mode::vendor;
		i.results[220] = 3;
		i.set_param(200, RADIO_PARAM | 89, 0);
		i.set_param(200, RADIO_PARAM | 114, 0);
		return i;
	}
	sim::Iface &vap(const std::string &name, const std::string &radio_name, sim::Mac mac)
	{
		sim::Iface &v = r().add_vap(name, radio_name, mac);
		default_vap_params(v);
		v.records[223] = Rec(1612);
		return v;
	}
	void station(sim::Iface &v, const sim::Mac &mac, const Rec &entry, const Rec &stats)
	{
		v.stations.push_back(entry);
		v.station_stats[mac] = stats;
	}

	/* Runs one request; the result (owned by the fixture) or NULL. */
	stats_hdr *request(uint32_t level, const char *ifname = "", const sim::Mac *mac = nullptr,
			   Captured *cap = nullptr)
	{
		norvis_config cfg = {};
		cfg.level = level;
		memcpy(cfg.ifname, ifname, std::min(strlen(ifname), sizeof cfg.ifname));
		if (mac)
			memcpy(cfg.sta_macaddr, mac->data(), 6);
		cfg.cb_ctx = this;
		cfg.result_cb_ex = [](stats_hdr *res, void *ctx, norvis_config *copy) {
			auto *self = static_cast<Device *>(ctx);
			self->delivered_++;
			self->seen_recursive_ = copy->recursive;
			self->result_ = res;
		};
		result_ = nullptr;
		delivered_ = 0;
		if (cap) {
			testing::internal::CaptureStdout();
			testing::internal::CaptureStderr();
		}
		int ret = norvis_get(coll_, &cfg);
		if (cap) {
			cap->out = testing::internal::GetCapturedStdout();
			cap->err = testing::internal::GetCapturedStderr();
		}
		EXPECT_EQ(ret, 0);
		EXPECT_EQ(delivered_, 1);
		if (result_)
			trees_.push_back(result_);
		return result_;
	}
	/* Frees result `t` before the end of the test, through its object `via`. */
	void destroy(stats_hdr *t, stats_hdr *via)
	{
		std::erase(trees_, t);
		norvis_destroy(via);
	}

	collector *coll_ = nullptr;
	std::vector<stats_hdr *> trees_;
	stats_hdr *result_ = nullptr;
	int delivered_ = 0;
	uint8_t seen_recursive_ = 0;
};

template <class T> T *as(stats_hdr *h) { return reinterpret_cast<T *>(h); }

/* Frees the children of an object that the test built itself. */
inline void free_children(stats_hdr *h)
{
	for (stats_hdr *c = h->child; c;) {
		stats_hdr *next = c->next;
		free(c);
		c = next;
	}
	h->child = nullptr;
}

/* Children of an object in list order. */
inline std::vector<stats_hdr *> children(stats_hdr *h)
{
	std::vector<stats_hdr *> v;
	for (stats_hdr *c = h ? h->child : nullptr; c; c = c->next)
		v.push_back(c);
	return v;
}

} /* namespace nvt */

#endif
