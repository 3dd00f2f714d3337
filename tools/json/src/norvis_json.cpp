/* The norvis result tree as JSON. */
#include <errno.h>
#include <string.h>

#include <type_traits>

#include "json_guard.hpp"
#include "norvis_fields.h"
#include "norvis_json.h"

namespace {

using tools::json_guard;

/* ---- field tables, from the record field lists ---- */

template <typename M>
constexpr tools_norvis_field field_of(const char *name, size_t off, long flag = -1,
				      bool chain = false)
{
	using E = std::remove_all_extents_t<M>;
	// Stripping all array dimensions gives the element type, and the quotient the number of
	// elements: uint32_t[4] becomes width 4, count 4, and a two-dimensional array is one flat run.
	return {name,
		off,
		sizeof(E),
		static_cast<unsigned>(sizeof(M) / sizeof(E)),
		std::is_signed_v<E> ? 1 : 0,
		flag,
		chain ? 1 : 0};
}

/* Every value of a record, in record order; the header, the flags and the
 * identity (written first) have no entry. */
#define FIELD(name, kind, flag) FIELD_##kind(name, flag)
// Empty expansions keep these members out of the table although the shared field list names them.
#define FIELD_header(name, flag)
#define FIELD_flag(name, flag)
#define FIELD_identity(name, flag)
#define FIELD_value(name, flag) field_of<decltype(REC::name)>(#name, offsetof(REC, name)),
// The flag member's offset is stored, and readers test the single byte there for nonzero.
#define FIELD_valid_if(name, flag) \
	field_of<decltype(REC::name)>(#name, offsetof(REC, name), offsetof(REC, flag)),
#define FIELD_chain(name, flag) field_of<decltype(REC::name)>(#name, offsetof(REC, name), -1, true),

// Each level needs its own namespace, because the macros above refer to the record as REC and
// every table is called FIELDS.
#define FIELDS_OF(level, T, LIST)                              \
	namespace level {                                      \
	using REC = T;                                         \
	constexpr tools_norvis_field FIELDS[] = {LIST(FIELD)}; \
	}
FIELDS_OF(ap, aplevel_stats, NORVIS_APLEVEL_FIELDS)
FIELDS_OF(radio, radiolevel_stats, NORVIS_RADIOLEVEL_FIELDS)
FIELDS_OF(vap, vaplevel_stats, NORVIS_VAPLEVEL_FIELDS)
FIELDS_OF(node, nodelevel_stats, NORVIS_NODELEVEL_FIELDS)

#undef FIELDS_OF
#undef FIELD_chain
#undef FIELD_valid_if
#undef FIELD_value
#undef FIELD_identity
#undef FIELD_flag
#undef FIELD_header
#undef FIELD

template <size_t N> const tools_norvis_field *table(const tools_norvis_field (&t)[N], size_t *count)
{
	*count = N;
	return t;
}

/* Element of `width` bytes at `p`, sign-extended when `is_signed`. */
uint64_t load(const uint8_t *p, unsigned width, bool is_signed)
{
	// memcpy allows an element at any alignment. The signed cast before widening turns the byte
	// 0x80 into 0xffffffffffffff80, which is -128 as int64_t. Eight bytes need no extension; any
	// width other than 1, 2 or 4 is read as eight.
	switch (width) {
	case 1:
		return is_signed ? static_cast<uint64_t>(static_cast<int8_t>(p[0])) : p[0];
	case 2: {
		uint16_t v;
		memcpy(&v, p, 2);
		return is_signed ? static_cast<uint64_t>(static_cast<int16_t>(v)) : v;
	}
	case 4: {
		uint32_t v;
		memcpy(&v, p, 4);
		return is_signed ? static_cast<uint64_t>(static_cast<int32_t>(v)) : v;
	}
	default: {
		uint64_t v;
		memcpy(&v, p, 8);
		return v;
	}
	}
}

/* The station-information entry, at the offsets the driver lays it out. */
constexpr size_t STA_INFO_LENGTH = 0;       /* u16 */
constexpr size_t STA_INFO_RATE_INDEX = 96;  /* u8 */
constexpr size_t STA_INFO_TX_RATE = 100;    /* u32 */
constexpr size_t STA_INFO_ASSOC_ID = 106;   /* u16 */
constexpr size_t STA_INFO_HT_CAPS = 200;    /* u16 */
constexpr size_t STA_INFO_RX_RATE = 204;    /* u32 */
constexpr size_t STA_INFO_PHYMODE = 212;    /* u16 */
constexpr size_t STA_INFO_CHAIN_MASK = 233; /* u8 */
constexpr size_t STA_INFO_VHT_256QAM = 234; /* u8, nonzero: supported */
constexpr size_t STA_INFO_CHAN_WIDTH = 236; /* u8 */
constexpr size_t STA_INFO_VHT_CAPS = 240;   /* u32 */
// Entries in the name table: the limit a phymode is checked against before it is used as an index.
constexpr unsigned PHYMODES = sizeof(ieee80211_phymode_str) / sizeof(ieee80211_phymode_str[0]);

json_object *sta_info_json(const nodelevel_stats *n)
{
	// Read as raw bytes at the offsets above. The furthest read is vht_caps, four bytes at 240, so
	// the entry must span at least 244 bytes.
	const uint8_t *e = reinterpret_cast<const uint8_t *>(n->sta_info);
	auto num = [e](size_t off, unsigned width) {
		return json_object_new_uint64(load(e + off, width, false));
	};
	json_guard j(json_object_new_object());
	if (!j)
		return nullptr;
	// Serves twice: the number is written in any case, the name only when the mode lies inside the
	// table and has an entry there.
	unsigned mode = static_cast<unsigned>(load(e + STA_INFO_PHYMODE, 2, false));
	bool ok = tools_json_put(j, "length", num(STA_INFO_LENGTH, 2)) == 0 &&
		  tools_json_put(j, "assoc_id", num(STA_INFO_ASSOC_ID, 2)) == 0 &&
		  tools_json_put(j, "rate_index", num(STA_INFO_RATE_INDEX, 1)) == 0 &&
		  tools_json_put(j, "cur_tx_rate", num(STA_INFO_TX_RATE, 4)) == 0 &&
		  tools_json_put(j, "cur_rx_rate", num(STA_INFO_RX_RATE, 4)) == 0 &&
		  tools_json_put(j, "phymode", json_object_new_uint64(mode)) == 0 &&
		  (mode < PHYMODES && ieee80211_phymode_str[mode]
			   ? tools_json_put(j, "phymode_name",
					    tools_json_cstr(ieee80211_phymode_str[mode]))
			   : tools_json_put_null(j, "phymode_name")) == 0 &&
		  tools_json_put(j, "chain_mask", num(STA_INFO_CHAIN_MASK, 1)) == 0 &&
		  tools_json_put(j, "vht_256qam",
				 json_object_new_boolean(e[STA_INFO_VHT_256QAM] != 0)) == 0 &&
		  tools_json_put(j, "chan_width", num(STA_INFO_CHAN_WIDTH, 1)) == 0 &&
		  tools_json_put(j, "ht_caps", num(STA_INFO_HT_CAPS, 2)) == 0 &&
		  tools_json_put(j, "vht_caps", num(STA_INFO_VHT_CAPS, 4)) == 0;
	return ok ? j.release() : nullptr;
}

// NULL means either no value or no memory, and tools_json_put and tools_json_append treat NULL as
// -ENOMEM. Callers therefore ask tools_norvis_value first and write the null themselves.
json_object *element_json(const void *obj, const tools_norvis_field &f, unsigned k)
{
	uint64_t v;
	if (!tools_norvis_value(obj, &f, k, &v))
		return nullptr;
	return f.is_signed ? json_object_new_int64(static_cast<int64_t>(v))
			   : json_object_new_uint64(v);
}

/* Element k, or null: 0, or -ENOMEM (-12). */
int append_element(json_object *array, const void *obj, const tools_norvis_field &f, unsigned k)
{
	uint64_t v;
	if (!tools_norvis_value(obj, &f, k, &v))
		return tools_json_append_null(array);
	return tools_json_append(array, element_json(obj, f, k));
}

[[nodiscard]] bool put_fields(json_object *j, const stats_hdr *obj)
{
	const uint8_t *base = reinterpret_cast<const uint8_t *>(obj);
	size_t n = 0;
	const tools_norvis_field *fields = tools_norvis_fields(obj->type, &n);
	// For an unknown level n is 0 and fields is NULL; the loop does not run and the object just
	// gets no values.
	for (size_t i = 0; i < n; ++i) {
		const tools_norvis_field &f = fields[i];
		int rc;
		// A cleared flag makes the whole member one null, even for an array; without this test an
		// array full of nulls would be written.
		if (f.flag >= 0 && base[f.flag] == 0) {
			rc = tools_json_put_null(j, f.name);
		} else if (f.count == 1) {
			uint64_t v;
			rc = tools_norvis_value(obj, &f, 0, &v)
				     ? tools_json_put(j, f.name, element_json(obj, f, 0))
				     : tools_json_put_null(j, f.name);
		} else {
			json_guard a(json_object_new_array());
			if (!a)
				return false;
			// Elements without a value become null in place, so the others keep their index: a
			// chain array of -60 and -128 gives [-60, null].
			for (unsigned k = 0; k < f.count; ++k)
				if (append_element(a, obj, f, k) != 0)
					return false;
			rc = tools_json_put(j, f.name, a.release());
		}
		if (rc != 0)
			return false;
	}
	return true;
}

json_object *mac_json(const uint8_t mac[6])
{
	char buf[18];
	snprintf(buf, sizeof(buf), "%02x:%02x:%02x:%02x:%02x:%02x", mac[0], mac[1], mac[2], mac[3],
		 mac[4], mac[5]);
	return tools_json_cstr(buf);
}

json_object *ifname_json(const char name[16]) { return tools_json_text(name, strnlen(name, 16)); }

[[nodiscard]] bool put_identity(json_object *j, const stats_hdr *h)
{
	// The type in the header selects the struct to cast to, which relies on the header lying at
	// the start of the record. Access points and unknown types match no branch, and writing
	// nothing counts as success.
	if (h->type == STATS_LEVEL_RADIO) {
		const auto *r = reinterpret_cast<const radiolevel_stats *>(h);
		return tools_json_put(j, "ifname", ifname_json(r->ifname)) == 0 &&
		       tools_json_put(j, "macaddr", mac_json(r->macaddr)) == 0;
	}
	if (h->type == STATS_LEVEL_VAP) {
		const auto *v = reinterpret_cast<const vaplevel_stats *>(h);
		return tools_json_put(j, "ifname", ifname_json(v->ifname)) == 0 &&
		       tools_json_put(j, "macaddr", mac_json(v->macaddr)) == 0;
	}
	if (h->type == STATS_LEVEL_NODE) {
		const auto *n = reinterpret_cast<const nodelevel_stats *>(h);
		return tools_json_put(j, "macaddr", mac_json(n->macaddr)) == 0 &&
		       tools_json_put(j, "sta_info", sta_info_json(n)) == 0;
	}
	return true;
}

} /* namespace */

extern "C" const char *tools_norvis_level_name(uint32_t type)
{
	switch (type) {
	case STATS_LEVEL_AP:
		return "ap";
	case STATS_LEVEL_RADIO:
		return "radio";
	case STATS_LEVEL_VAP:
		return "vap";
	case STATS_LEVEL_NODE:
		return "sta";
	default:
		return "unknown";
	}
}

extern "C" {

const struct tools_norvis_field *tools_norvis_fields(uint32_t level, size_t *count)
{
	switch (level) {
	case STATS_LEVEL_AP:
		return table(ap::FIELDS, count);
	case STATS_LEVEL_RADIO:
		return table(radio::FIELDS, count);
	case STATS_LEVEL_VAP:
		return table(vap::FIELDS, count);
	case STATS_LEVEL_NODE:
		return table(node::FIELDS, count);
	default:
		*count = 0;
		return nullptr;
	}
}

int tools_norvis_value(const void *obj, const struct tools_norvis_field *field, unsigned k,
		       uint64_t *value)
{
	const uint8_t *base = static_cast<const uint8_t *>(obj);
	// Both checks come before the element is read, and *value stays untouched whenever 0 is
	// returned.
	if ((field->flag >= 0 && base[field->flag] == 0) || k >= field->count)
		return 0;
	uint64_t v = load(base + field->off + k * field->width, field->width, field->is_signed);
	// Compares the sign-extended value. In an unsigned field the byte 0x80 loads as 128 and counts
	// as a value.
	if (field->chain && field->is_signed && static_cast<int64_t>(v) == -128)
		return 0;
	*value = v;
	return 1;
}

struct json_object *tools_json_norvis(const stats_hdr *obj, int recursive)
{
	json_guard j(json_object_new_object());
	if (!j ||
	    tools_json_put(j, "type", tools_json_cstr(tools_norvis_level_name(obj->type))) != 0 ||
	    !put_identity(j, obj) || !put_fields(j, obj))
		return nullptr;
	// Stations get no "children" member at all, while a VAP with nothing below it gets an empty
	// array.
	if (recursive && obj->type != STATS_LEVEL_NODE) {
		json_guard children(json_object_new_array());
		if (!children)
			return nullptr;
		// Follows the list below obj but not obj's own next, so the document covers one subtree. A
		// child that fails yields NULL, the append reports it, and the guards free everything
		// built at this level.
		for (const stats_hdr *c = obj->child; c; c = c->next)
			if (tools_json_append(children, tools_json_norvis(c, 1)) != 0)
				return nullptr;
		if (tools_json_put(j, "children", children.release()) != 0)
			return nullptr;
	}
	return j.release();
}

} /* extern "C" */
