/* marlet_replies, marlet_sta_list, marlet_peer_event: replies, station
 * lists and peer statistics events as the tests build them. */
#include "reply_builder.hpp"
#include "seeds.hpp"

namespace {

using namespace mtest;

constexpr Mac STA = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
constexpr Mac STA2 = {0x00, 0x11, 0x22, 0x33, 0x44, 0x66};
constexpr Mac MLD = {0x02, 0x11, 0x22, 0x33, 0x44, 0x77};

Bytes enc(const Reply &r) { return r.encode(); }
// Works on its own copy, so the caller's reply keeps its flag and only the returned one is marked
// as a continuation.
Reply continued(Reply r)
{
	r.continued = true;
	return r;
}

/* Peer statistics event: kind, peer MAC, statistics buffer, cookie. */
Bytes peer_event(uint32_t kind, size_t stats_len, uint64_t cookie = 0xa1b2c3d4ull)
{
	Bytes stats(stats_len);
	// The fill depends on the index alone, so the seeds come out the same on each run: byte 0 is
	// 0, byte 1 is 0xbb.
	for (size_t i = 0; i < stats_len; i++)
		stats[i] = static_cast<uint8_t>(((i * 2654435761u) >> 13) ^ (i >> 8));
	return cat({nl_attr(1, u32_bytes(kind)), nl_attr(2, Bytes(STA.begin(), STA.end())),
		    nl_attr(3, stats), nl_attr(4, u64_bytes(cookie))});
}

} /* namespace */

void seeds::marlet()
{
	/* Replies. */
	put("marlet_replies", "tree",
	    fuzz::frame({1}, {enc(iface_reply(0, 3, 0, "wifi0",
					      cat({group(RX, 8, 1), group(TX, 8, 2)}))),
			      enc(iface_reply(0, 1, 1, "ath0", cat({group(RX, 8, 3)}), "wifi0")),
			      enc(sta_reply(0, 0, STA, cat({group(RX, 48, 0x11)}), "ath0")),
			      enc(sta_reply(0, 0, STA2, cat({group(TX, 48, 0x12)}), "ath0")),
			      enc(iface_reply(0, 1, 1, "ath1", cat({group(RX, 8, 4)}), "wifi0"))}));
	put("marlet_replies", "continuation",
	    fuzz::frame({0},
			{enc(iface_reply(1, 3, 0, "wifi0", group(RX, 400, 0xa1))),
			 enc(continued(iface_reply(1, 3, 0, "wifi0", group(RX, 200, 0xb2))))}));
	// The first reply carries two groups and the continuation only the second kind, so the added
	// bytes belong to a group that is not the first in the object.
	put("marlet_replies", "copy-order",
	    fuzz::frame({0}, {enc(iface_reply(1, 1, 0, "ath0",
					      cat({group(ME, 10, 1), group(RX, 100, 2)}))),
			      enc(continued(iface_reply(1, 1, 0, "ath0", group(RX, 8, 3))))}));
	// The continuation differs from the reply it follows in level (1, then 0), type (0, then 1)
	// and group (RX, then TX).
	put("marlet_replies", "continuation-other-type",
	    fuzz::frame({0},
			{enc(iface_reply(1, 3, 0, "wifi0", group(RX, 8, 1))),
			 enc(continued(iface_reply(0, 3, 1, "wifi0", group(TX, 200, 0x55))))}));
	put("marlet_replies", "damaged",
	    fuzz::frame({1},
			{enc(iface_reply(
				 1, 3, 0, "wifi0",
				 cat({group(RX, 300, 1), group(VOW, 2000, 2), group(ME, 24, 3)}))),
			 enc(sta_reply(1, 0, STA, cat({group(RX, 480, 4), group(DELAY, 3600, 5)}),
				       "ath0")),
			 enc(iface_reply(2, 1, 1, "ath0",
					 cat({group(WMI, 40, 6), group(TX, 240, 7)}), "wifi0"))}));
	put("marlet_replies", "long-parent",
	    fuzz::frame({0}, {enc(iface_reply(2, 1, 1, "ath3", cat({}),
					      "wifi0-parent-name-too-long"))}));
	// One reply for each of 3 levels, 4 objects and 2 types, 24 seeds in all; "layout-130" is
	// level 1, object 3, type 0.
	for (uint8_t level = 0; level < 3; level++)
		for (uint8_t obj : {0, 1, 3, 4})
			for (uint8_t type = 0; type < 2; type++) {
				Bytes groups;
				for (uint16_t g = ME; g <= DETER; g++)
					groups = cat(
						{groups, group(g, 16, static_cast<uint8_t>(g))});
				// Object 0 is a station, named by its MAC address; the others are named by
				// interface.
				Reply r = obj == 0 ? sta_reply(level, type, STA, groups, "ath0")
						   : iface_reply(level, obj, type, "x", groups,
								 "wifi0");
				put("marlet_replies",
				    "layout-" + std::to_string(level) + std::to_string(obj) +
					    std::to_string(type),
				    fuzz::frame({1}, {enc(r)}));
			}

	/* Station lists. */
	put("marlet_sta_list", "two-parts",
	    fuzz::frame({}, {cat({sta_entry(STA), sta_entry(STA2, MLD)}),
			     sta_entry(STA, std::nullopt, 600)}));
	Bytes short_len = sta_entry(STA);
	short_len[0] = 2; /* entry length 2 in a 440-byte entry */
	// The station-list input has no flag byte, so the flags stay empty; a byte there would be read
	// as part of the first length.
	put("marlet_sta_list", "short-entry", fuzz::frame({}, {cat({short_len, Bytes(500, 0)})}));

	/* Peer statistics events: each kind at its length, and short. */
	const size_t lens[5] = {2920, 424, 112, 112, 256};
	for (uint32_t kind = 0; kind < 5; kind++) {
		// The event target does not read bit 4, so 0x10 leaves the skip variables unset and passes
		// the interface name.
		put("marlet_peer_event", "kind-" + std::to_string(kind),
		    fuzz::frame({0x10}, {peer_event(kind, lens[kind])}));
		put("marlet_peer_event", "short-" + std::to_string(kind),
		    fuzz::frame({0x10}, {peer_event(kind, lens[kind] - 1)}));
	}
	// This cookie has bit 32 set above the default's low 32 bits, so cutting it to 32 bits would
	// give the default.
	put("marlet_peer_event", "upper-cookie",
	    fuzz::frame({0x10}, {peer_event(3, 112, 0x1a1b2c3d4ull)}));
	// 0x17 has bits 0 to 2 set, which sets all three skip variables.
	put("marlet_peer_event", "skips",
	    fuzz::frame({0x17}, {peer_event(0, 2920), peer_event(4, 256)}));
	// Kind 9 lies outside the kinds 0 to 4 used above.
	put("marlet_peer_event", "invalid-kind", fuzz::frame({0x10}, {peer_event(9, 8)}));
}
