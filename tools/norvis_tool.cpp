/* norvis-stats: the record fields, object identities and the request. */
#include <stdlib.h>
#include <string.h>

#include <type_traits>

#include "collector_host.h"
#include "common.hpp"
#include "norvis.h"
#include "norvis_fields.h"
#include "norvis_tool.hpp"

namespace norvis_tool {

const char PROG[] = "norvis-stats";

namespace {

/* ---- field tables, from the record field lists ---- */

template <typename M>
constexpr Field field_of(const char *name, size_t off, long flag = -1, bool chain = false)
{
	using E = std::remove_all_extents_t<M>;
	return {name, off, sizeof(E), std::is_signed_v<E>, sizeof(M) / sizeof(E), flag, chain};
}

/* Every value of a record, in record order; the header, the flags and the
 * identity (printed first) have no entry. */
#define FIELD(name, kind, flag) FIELD_##kind(name, flag)
#define FIELD_header(name, flag)
#define FIELD_flag(name, flag)
#define FIELD_identity(name, flag)
#define FIELD_value(name, flag) field_of<decltype(REC::name)>(#name, offsetof(REC, name)),
#define FIELD_valid_if(name, flag) \
	field_of<decltype(REC::name)>(#name, offsetof(REC, name), offsetof(REC, flag)),
#define FIELD_chain(name, flag) field_of<decltype(REC::name)>(#name, offsetof(REC, name), -1, true),

#define FIELDS_OF(level, T, LIST)             \
	namespace level {                     \
	using REC = T;                        \
	const Field FIELDS[] = {LIST(FIELD)}; \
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

template <size_t N> constexpr std::span<const Field> table(const Field (&t)[N]) { return {t, N}; }

// A field of `width` bytes at p, read as the signed or unsigned type of that width.
template <typename I8, typename I16, typename I32, typename I64, typename Out>
Out load_width(const uint8_t *p, unsigned width)
{
	auto load = [p]<typename T>(T x) {
		memcpy(&x, p, sizeof x);
		return static_cast<Out>(x);
	};
	switch (width) {
	case 1:
		return load(I8{});
	case 2:
		return load(I16{});
	case 4:
		return load(I32{});
	default:
		return load(I64{});
	}
}

} // namespace

std::span<const Field> fields_of(uint32_t level)
{
	switch (level) {
	case STATS_LEVEL_AP:
		return table(ap::FIELDS);
	case STATS_LEVEL_RADIO:
		return table(radio::FIELDS);
	case STATS_LEVEL_VAP:
		return table(vap::FIELDS);
	case STATS_LEVEL_NODE:
		return table(node::FIELDS);
	default:
		return {};
	}
}

const Field *field_named(uint32_t level, std::string_view name)
{
	for (const Field &f : fields_of(level))
		if (name == f.name)
			return &f;
	return nullptr;
}

std::optional<Value> field_value(const void *obj, const Field &f, unsigned k)
{
	const uint8_t *base = static_cast<const uint8_t *>(obj);
	if ((f.flag >= 0 && base[f.flag] == 0) || k >= f.count)
		return std::nullopt;
	const uint8_t *p = base + f.off + k * f.width;
	if (f.is_signed) {
		long long v = load_width<int8_t, int16_t, int32_t, int64_t, long long>(p, f.width);
		if (f.chain && v == -128)
			return std::nullopt;
		return Value{true, v, 0};
	}
	return Value{
		false, 0,
		load_width<uint8_t, uint16_t, uint32_t, uint64_t, unsigned long long>(p, f.width)};
}

std::optional<unsigned long long> counter(const stats_hdr *obj, std::string_view name)
{
	const Field *f = field_named(obj->type, name);
	if (!f || f->is_signed) {
		fprintf(stderr, "%s: no unsigned value %.*s at level %u\n", PROG,
			static_cast<int>(name.size()), name.data(), obj->type);
		abort();
	}
	std::optional<Value> v = field_value(obj, *f);
	if (!v)
		return std::nullopt;
	return v->u;
}

std::string ifname_of(const stats_hdr *obj)
{
	const char *name = "";
	if (obj->type == STATS_LEVEL_RADIO)
		name = reinterpret_cast<const radiolevel_stats *>(obj)->ifname;
	else if (obj->type == STATS_LEVEL_VAP)
		name = reinterpret_cast<const vaplevel_stats *>(obj)->ifname;
	return std::string(name, strnlen(name, 16));
}

namespace {

std::string mac_text(const uint8_t mac[6])
{
	char buf[tools::MAC_TEXT];
	tools::format_mac(mac, buf);
	return buf;
}

} // namespace

std::string mac_of(const stats_hdr *obj)
{
	switch (obj->type) {
	case STATS_LEVEL_RADIO:
		return mac_text(reinterpret_cast<const radiolevel_stats *>(obj)->macaddr);
	case STATS_LEVEL_VAP:
		return mac_text(reinterpret_cast<const vaplevel_stats *>(obj)->macaddr);
	case STATS_LEVEL_NODE:
		return mac_text(reinterpret_cast<const nodelevel_stats *>(obj)->macaddr);
	default:
		return "";
	}
}

namespace {

/* The PHY mode of a station-information entry (offset 212). */
unsigned phymode_code(const nodelevel_stats *n)
{
	uint16_t v;
	memcpy(&v, reinterpret_cast<const uint8_t *>(n->sta_info) + 212, 2);
	return v;
}

} // namespace

const char *phymode_name(unsigned mode)
{
	return mode < 45 ? ieee80211_phymode_str[mode] : nullptr;
}

std::string phymode_of(const stats_hdr *node)
{
	const char *name =
		phymode_name(phymode_code(reinterpret_cast<const nodelevel_stats *>(node)));
	if (!name)
		return "?";
	std::string_view s(name);
	constexpr std::string_view PREFIX = "IEEE80211_MODE_";
	if (s.starts_with(PREFIX))
		s.remove_prefix(PREFIX.size());
	return std::string(s);
}

namespace {

struct Outcome {
	bool delivered = false;
	stats_hdr *result = nullptr;
};

void on_result(stats_hdr *result, void *ctx, norvis_config *)
{
	auto *o = static_cast<Outcome *>(ctx);
	o->result = result;
	o->delivered = true;
}

} // namespace

stats_hdr *request_tree(norvis_config cfg, bool report)
{
	Outcome out;
	cfg.result_cb_ex = on_result;
	cfg.cb_ctx = &out;
	collector *coll = collector_create(0);
	if (!coll) {
		fprintf(stderr, "%s: cannot create the collector\n", PROG);
		return nullptr;
	}
	int rc = norvis_get(coll, &cfg);
	collector_drain(coll);
	collector_destroy(coll);
	if (rc < 0) {
		if (report)
			fprintf(stderr, "%s: request refused (%d)\n", PROG, rc);
		return nullptr;
	}
	if (!out.delivered || !out.result) {
		fflush(stdout);
		if (report)
			fprintf(stderr,
				"%s: no statistics (the library's messages above say why)\n", PROG);
		return nullptr;
	}
	return out.result;
}

} // namespace norvis_tool
