/*
 * Test fixture of the request side: a simulated device with the pieces the
 * library looks at (radios with phy80211/, VAPs with their parameters, SoC
 * directories, station lists), report capture and a decoder for the vendor
 * attribute streams the driver received.  Everything here is built from the
 * driver's formats, never from the library's own structures.
 */
#ifndef MARLET_DEVICE_FIXTURE_HPP
#define MARLET_DEVICE_FIXTURE_HPP

#include <gtest/gtest.h>

#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "marlet.h"
#include "simrouter.hpp"

namespace mtest {

using sim::Bytes;
using sim::Mac;

/* One netlink attribute as received: type (flags masked off) and payload. */
struct Attr {
	uint16_t type;
	Bytes payload;
};

/* Splits a netlink attribute stream: u16 length, u16 type, payload, padding to 4. */
inline std::vector<Attr> decode_attrs(const Bytes &b)
{
	std::vector<Attr> out;
	size_t off = 0;
	while (off + 4 <= b.size()) {
		size_t len = b[off] | (b[off + 1] << 8);
		uint16_t type = static_cast<uint16_t>((b[off + 2] | (b[off + 3] << 8)) & 0x3fff);
		if (len < 4 || off + len > b.size()) {
			ADD_FAILURE() << "malformed attribute at " << off;
			break;
		}
		out.push_back({type, Bytes(b.begin() + off + 4, b.begin() + off + len)});
		off += (len + 3) & ~size_t{3};
	}
	return out;
}

inline std::vector<uint16_t> attr_types(const Bytes &b)
{
	std::vector<uint16_t> t;
	for (auto &a : decode_attrs(b))
		t.push_back(a.type);
	return t;
}

inline std::optional<Bytes> attr_payload(const Bytes &b, uint16_t type)
{
	for (auto &a : decode_attrs(b))
		if (a.type == type)
			return a.payload;
	return std::nullopt;
}

/* Encodes one attribute (little-endian host, as the driver writes it). */
inline Bytes nl_attr(uint16_t type, const Bytes &payload)
{
	size_t len = 4 + payload.size();
	Bytes b;
	b.reserve(len + 3);
	for (size_t v : {len, len >> 8, size_t{type}, size_t{type} >> 8})
		b.push_back(static_cast<uint8_t>(v));
	b.insert(b.end(), payload.begin(), payload.end());
	b.resize((b.size() + 3) & ~size_t{3}, 0);
	return b;
}

inline Bytes u64_bytes(uint64_t v)
{
	Bytes b(8);
	for (int i = 0; i < 8; i++)
		b[i] = static_cast<uint8_t>(v >> (8 * i));
	return b;
}

/*
 * Station-information entry of the driver's station list: u16 length at 0,
 * link MAC at 45, MLD marker at 404, MLD MAC at 405.
 */
inline Bytes sta_entry(const Mac &mac, std::optional<Mac> mld = std::nullopt, size_t len = 440)
{
	Bytes e(len, 0);
	e[0] = static_cast<uint8_t>(len);
	e[1] = static_cast<uint8_t>(len >> 8);
	std::copy(mac.begin(), mac.end(), e.begin() + 45);
	if (mld) {
		e[404] = 1;
		std::copy(mld->begin(), mld->end(), e.begin() + 405);
	}
	return e;
}

inline std::string mac_text(const uint8_t *m)
{
	char b[18];
	snprintf(b, sizeof b, "%02x:%02x:%02x:%02x:%02x:%02x", m[0], m[1], m[2], m[3], m[4], m[5]);
	return b;
}

/* Number of non-overlapping matches of `re` in `text`. */
inline size_t count_matches(const std::string &text, const std::string &re)
{
	std::regex r(re);
	return static_cast<size_t>(std::distance(std::sregex_iterator(text.begin(), text.end(), r),
						 std::sregex_iterator()));
}

/* An error report of `fn` with `text` (regex-escaped by the caller where needed). */
inline std::string err_re(const std::string &fn, const std::string &text)
{
	return "marlet:E:" + fn + "\\(\\): [0-9]+:: " + text;
}
inline std::string warn_re(const std::string &fn, const std::string &text)
{
	return "marlet:W:" + fn + "\\(\\): [0-9]+:: " + text;
}

/* Standard streams of the code under test, captured around a call. */
struct Streams {
	std::string out, err;
};
template <class F> Streams capture(F &&f)
{
	testing::internal::CaptureStdout();
	testing::internal::CaptureStderr();
	f();
	fflush(stdout);
	fflush(stderr);
	Streams s;
	s.out = testing::internal::GetCapturedStdout();
	s.err = testing::internal::GetCapturedStderr();
	return s;
}

constexpr Mac RADIO0 = {0x00, 0x03, 0x7f, 0x00, 0x00, 0x10};
constexpr Mac RADIO1 = {0x00, 0x03, 0x7f, 0x00, 0x00, 0x20};

class DeviceTest : public testing::Test {
protected:
	sim::Router &r = sim::Router::get();
	marlet_reply_buffer reply{};

	void SetUp() override
	{
		r.reset();
		/* The statistics command is answered, without reply, unless a test says otherwise. */
		r.on_vendor(334, [](const std::string &, const Bytes &) { return sim::Reply{}; });
	}
	void TearDown() override
	{
		marlet_request req{};
		req.reply = &reply;
		marlet_free_reply_buffer(&req);
	}

	/* A VAP whose station-list state (parameter 616) is `sta_state`. */
	sim::Iface &vap(const std::string &name, const std::string &radio, const Mac &mac,
			bool up = true, uint32_t sta_state = 0)
	{
		sim::Iface &i = r.add_vap(name, radio, mac, up);
		i.set_param(200, 616, sta_state);
		return i;
	}
	/* A VAP with stations listed (616 = 6). */
	sim::Iface &vap_with_stations(const std::string &name, const std::string &radio,
				      const Mac &mac, std::vector<Bytes> stations)
	{
		sim::Iface &i = vap(name, radio, mac, true, 6);
		i.stations = std::move(stations);
		return i;
	}

	/* soc0 with radios wifi0 and wifi1, VAP ath0 on wifi0 and ath1 on wifi1. */
	void basic_device()
	{
		r.add_radio("wifi0", RADIO0);
		r.add_radio("wifi1", RADIO1);
		r.add_soc("soc0", {"wifi0", "wifi1"});
		vap("ath0", "wifi0", {0x02, 0x03, 0x7f, 0x00, 0x00, 0x10});
		vap("ath1", "wifi1", {0x02, 0x03, 0x7f, 0x00, 0x00, 0x20});
	}

	marlet_request request(uint32_t level, uint32_t obj, uint32_t type, const char *ifname,
			       uint64_t feat)
	{
		marlet_request q{};
		q.level = level;
		q.obj = obj;
		q.stats_type = type;
		snprintf(q.ifname, sizeof q.ifname, "%s", ifname);
		q.feat_flags = feat;
		q.reply = &reply;
		return q;
	}

	/* The statistics commands the driver received, in order. */
	std::vector<sim::Command> stats_commands() const
	{
		return r.log(sim::Match{sim::Kind::vendor, 334, std::nullopt});
	}
	std::vector<std::string> stats_ifnames() const
	{
		std::vector<std::string> v;
		for (auto &c : stats_commands())
			v.push_back(c.ifname);
		return v;
	}

	/* Driver contexts live now (each receives a pushed event). */
	int live_contexts() { return r.emit_event("wifi0", 0, Bytes{}); }
};

} /* namespace mtest */

#endif /* MARLET_DEVICE_FIXTURE_HPP */
