/*
 * Statistics replies and peer statistics events as the driver sends them,
 * built attribute by attribute from the driver's formats (reply attributes
 * 1 to 8, nested group attributes 1 to 24; event attributes 1 to 4).
 */
#ifndef MARLET_REPLY_BUILDER_HPP
#define MARLET_REPLY_BUILDER_HPP

#include <malloc.h>

#include <optional>
#include <string>

#include "device_fixture.hpp"
#include "marlet_internal.h"

namespace mtest {

using namespace marlet;

/* Nested statistics attributes (groups). */
enum Group : uint16_t {
	ME = 1,
	TX,
	RX,
	AST,
	CFR,
	FWD,
	RAW,
	TSO,
	TWT,
	VOW,
	WDI,
	WMI,
	IGMP,
	LINK,
	MESH,
	RATE,
	NAWDS,
	DELAY,
	JITTER,
	TXCAP,
	MONITOR,
	SAWFDELAY,
	SAWFTX,
	DETER,
};

inline Bytes cat(std::initializer_list<Bytes> parts)
{
	Bytes b;
	for (auto &p : parts)
		b.insert(b.end(), p.begin(), p.end());
	return b;
}
inline Bytes filled(size_t n, uint8_t v) { return Bytes(n, v); }
inline Bytes text(const std::string &s) { return Bytes(s.begin(), s.end()); }
inline Bytes text_nul(const std::string &s)
{
	Bytes b = text(s);
	b.push_back(0);
	return b;
}
inline Bytes u32_bytes(uint32_t v)
{
	return Bytes{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}
/* A group attribute whose payload is `n` bytes of `v`. */
inline Bytes group(uint16_t id, size_t n, uint8_t v) { return nl_attr(id, filled(n, v)); }

/* One statistics reply: reply attributes in the driver's numbering. */
struct Reply {
	std::optional<uint8_t> level, obj, type;
	std::optional<Bytes> id;      /* attribute 3 */
	std::optional<uint8_t> extra; /* attribute 4 */
	std::optional<Bytes> parent;  /* attribute 5 */
	std::optional<Bytes> groups;  /* payload of attribute 7 (nested group attributes) */
	bool continued = false;       /* attribute 8 */

	Bytes encode() const
	{
		Bytes b;
		auto add = [&](const Bytes &a) { b.insert(b.end(), a.begin(), a.end()); };
		if (level)
			add(nl_attr(1, {*level}));
		if (obj)
			add(nl_attr(2, {*obj}));
		if (id)
			add(nl_attr(3, *id));
		if (extra)
			add(nl_attr(4, {*extra}));
		if (parent)
			add(nl_attr(5, *parent));
		if (type)
			add(nl_attr(6, {*type}));
		if (groups)
			add(nl_attr(7 | 0x8000 /* nested flag */, *groups));
		if (continued)
			add(nl_attr(8, {}));
		return b;
	}
};

/* A complete reply for an interface object (identity: the name and its NUL). */
inline Reply iface_reply(uint8_t level, uint8_t obj, uint8_t type, const std::string &name,
			 Bytes groups, std::optional<std::string> parent = std::nullopt)
{
	Reply r;
	r.level = level;
	r.obj = obj;
	r.type = type;
	r.id = text_nul(name);
	r.groups = std::move(groups);
	if (parent)
		r.parent = text_nul(*parent);
	return r;
}
inline Reply sta_reply(uint8_t level, uint8_t type, const Mac &mac, Bytes groups,
		       const std::string &parent)
{
	Reply r = iface_reply(level, 0, type, "", std::move(groups), parent);
	r.id = Bytes(mac.begin(), mac.end());
	return r;
}

/* Hands one reply to the handler as the channel does: words 0, 1, 2, 3, 5, 6. */
inline void deliver(marlet_request &record, const Bytes &attrs)
{
	Bytes copy = attrs;
	wifi_cmd_desc d{};
	d.data = &record;
	d.vendor_attrs = copy.data();
	d.vendor_attrs_len = copy.size();
	d.length = sizeof record;
	d.want_attrs = 1;
	d.reply_cb = stats_response_handler;
	stats_response_handler(&d);
}
inline void deliver(marlet_request &record, const Reply &r) { deliver(record, r.encode()); }

/* Objects of a reply buffer in order. */
inline std::vector<stats_obj *> objects(const marlet_reply_buffer &b)
{
	std::vector<stats_obj *> v;
	for (stats_obj *o = b.head; o; o = o->next)
		v.push_back(o);
	return v;
}

/* Slot `i` of an object's statistics record, as bytes. */
inline uint8_t *slot(const stats_obj *o, size_t i) { return static_cast<uint8_t *>(o->stats[i]); }

inline uint32_t rd32(const void *p, size_t off)
{
	uint32_t v;
	memcpy(&v, static_cast<const uint8_t *>(p) + off, 4);
	return v;
}
inline uint64_t rd64(const void *p, size_t off)
{
	uint64_t v;
	memcpy(&v, static_cast<const uint8_t *>(p) + off, 8);
	return v;
}
inline void wr32(void *p, size_t off, uint32_t v)
{
	memcpy(static_cast<uint8_t *>(p) + off, &v, 4);
}
inline void wr64(void *p, size_t off, uint64_t v)
{
	memcpy(static_cast<uint8_t *>(p) + off, &v, 8);
}

/* A test with its own reply buffer and send record, emptied afterwards. */
class ReplyTest : public testing::Test {
protected:
	marlet_reply_buffer buf{};
	marlet_request record{};

	void SetUp() override { record.reply = &buf; }
	void TearDown() override { marlet_free_reply_buffer(&record); }
};

} /* namespace mtest */

#endif /* MARLET_REPLY_BUILDER_HPP */
