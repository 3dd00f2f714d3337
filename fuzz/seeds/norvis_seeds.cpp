/* norvis_sta_list, norvis_parse_param, norvis_gather: driver records as the
 * tests build them. */
#include "fixture.hpp"
#include "seeds.hpp"

namespace {

using nvt::Rec;
using nvt::sta_entry;
using nvt::sta_mac;
using sim::Bytes;

Bytes bytes(const Rec &r) { return r.b; }
Bytes cat(std::initializer_list<Bytes> parts)
{
	Bytes out;
	for (const Bytes &p : parts)
		out.insert(out.end(), p.begin(), p.end());
	return out;
}
/* A netlink attribute: 16-bit length, 16-bit type, data, padding to 4. */
Bytes nl_attr(uint16_t type, const Bytes &data)
{
	size_t len = 4 + data.size();
	Bytes b{uint8_t(len), uint8_t(len >> 8), uint8_t(type), uint8_t(type >> 8)};
	b.insert(b.end(), data.begin(), data.end());
	// The length field was filled in before this step, so it leaves the padding out: one data byte
	// gives length 5 in an attribute of 8 bytes.
	b.resize((b.size() + 3) & ~size_t{3}, 0);
	return b;
}

} /* namespace */

void seeds::norvis()
{
	Bytes e1 = bytes(sta_entry(sta_mac(1))), e2 = bytes(sta_entry(sta_mac(2))),
	      e3 = bytes(sta_entry(sta_mac(3), 600));
	for (uint8_t path = 0; path < 2; path++) {
		std::string p = path ? "ioctl-" : "vendor-";
		// The first part packs two records back to back; the third record comes in a part of its
		// own.
		put("norvis_sta_list", p + "three", fuzz::frame({path}, {cat({e1, e2}), e3}));
		// The second record is all zeros, so its length field reads 0 and a walk that advances by
		// that field alone would stay where it is.
		put("norvis_sta_list", p + "zero-length",
		    fuzz::frame({path}, {cat({e1, Bytes(440, 0)})}));
		// Only the length field at offset 0 is overwritten with 8; the rest of the record stays,
		// so a step by that length lands inside it and not on e2.
		put("norvis_sta_list", p + "short-length",
		    fuzz::frame({path}, {cat({bytes(sta_entry(sta_mac(4), 440).u16(0, 8)), e2})}));
	}

	put("norvis_parse_param", "value", nl_attr(1, {0x2a, 0, 0, 0}));
	put("norvis_parse_param", "missing", nl_attr(2, {1, 0, 0, 0}));
	// Same type as the "value" seed with one data byte instead of four. Padding still fills the
	// attribute to 8 bytes, so the length field alone tells them apart.
	put("norvis_parse_param", "short", nl_attr(1, {1}));

	/* Whole requests: radio records of the three formats, a VAP, two stations. */
	Bytes vap =
		bytes(Rec(1612).u32(440, 7).u32(448, 8).u64(976, 1).u64(984, 2).u64(1024 + 144, 5));
	Bytes st1 = bytes(nvt::sta_stats().u64(104, 70000).u32(40, 3).u32(12, 4).u64(432, 1));
	Bytes st2 = bytes(nvt::sta_stats().u64(104, 4).u32(40, 5).u64(456, 9));
	Bytes n1 = bytes(
		sta_entry(sta_mac(1)).u32(100, 0).u8(96, 2).u8(52, 0x82).u8(53, 0x84).u32(204, 5));
	Bytes n2 = bytes(sta_entry(sta_mac(2)).u32(100, 1000).u32(204, 7));
	Bytes r219 = bytes(Rec(336).u32(304, 9));
	Bytes r220 = bytes(
		Rec(5272).u32(24, 24).u32(60, 60).u32(72, 0).u8(340, 34).u8(341, 35).u8(2407, 207));
	const uint8_t params[8] = {1, 2, 0, 0, 1, 0, 0, 0};
	for (uint8_t fmt : {0, 3, 12})
		for (uint8_t flags = 0; flags < 16; flags++) {
			Bytes head{flags, fmt};
			head.insert(head.end(), params, params + 8);
			put("norvis_gather",
			    "fmt" + std::to_string(fmt) + "-" + std::to_string(flags),
			    fuzz::frame(head, {r219, r220, vap, n1, st1, n2, st2}));
		}
}
