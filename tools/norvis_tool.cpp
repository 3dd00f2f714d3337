/* norvis-stats: the record fields, object identities and the request. */
#include <stdlib.h>
#include <string.h>

#include "collector.hpp"
#include "common.hpp"
#include "norvis.h"
#include "norvis_tool.hpp"

namespace norvis_tool {

const char PROG[] = "norvis-stats";

// The names must match exactly. The result points into the table for `level`, and counter() relies
// on nullptr to notice a name that level lacks.
const tools_norvis_field *field_named(uint32_t level, const char *name)
{
	size_t n = 0;
	const tools_norvis_field *fields = tools_norvis_fields(level, &n);
	for (size_t i = 0; i < n; ++i)
		if (strcmp(name, fields[i].name) == 0)
			return &fields[i];
	return nullptr;
}

// The name is looked up at the object's own level, so a misspelt name or a signed value ends the
// program instead of passing as a zero count.
known_u64 counter(const stats_hdr *obj, const char *name)
{
	const tools_norvis_field *f = field_named(obj->type, name);
	if (!f || f->is_signed) {
		fprintf(stderr, "%s: no unsigned value %s at level %u\n", PROG, name, obj->type);
		abort();
	}
	uint64_t v = 0;
	if (!tools_norvis_value(obj, f, 0, &v))
		return {false, 0};
	return {true, v};
}

void ifname_of(const stats_hdr *obj, char out[IFNAME_TEXT])
{
	const char *name = "";
	if (obj->type == STATS_LEVEL_RADIO)
		name = reinterpret_cast<const radiolevel_stats *>(obj)->ifname;
	else if (obj->type == STATS_LEVEL_VAP)
		name = reinterpret_cast<const vaplevel_stats *>(obj)->ifname;
	// The search stops after 16 bytes, so a name that fills its field without a NUL is not read
	// past: "wifi0" puts the NUL at out[5], a full name at out[16], the last byte.
	size_t n = strnlen(name, IFNAME_TEXT - 1);
	memcpy(out, name, n);
	out[n] = '\0';
}

void mac_of(const stats_hdr *obj, char out[tools::MAC_TEXT])
{
	switch (obj->type) {
	case STATS_LEVEL_RADIO:
		tools::format_mac(reinterpret_cast<const radiolevel_stats *>(obj)->macaddr, out);
		return;
	case STATS_LEVEL_VAP:
		tools::format_mac(reinterpret_cast<const vaplevel_stats *>(obj)->macaddr, out);
		return;
	case STATS_LEVEL_NODE:
		tools::format_mac(reinterpret_cast<const nodelevel_stats *>(obj)->macaddr, out);
		return;
	default:
		out[0] = '\0';
		return;
	}
}

namespace {

/* The PHY mode of a station-information entry (offset 212). */
unsigned phymode_code(const nodelevel_stats *n)
{
	uint16_t v;
	// Copied bytewise because the offset promises no alignment for a 16-bit read.
	memcpy(&v, reinterpret_cast<const uint8_t *>(n->sta_info) + 212, 2);
	return v;
}

constexpr unsigned PHYMODES = sizeof(ieee80211_phymode_str) / sizeof(ieee80211_phymode_str[0]);

} /* namespace */

const char *phymode_name(unsigned mode)
{
	return mode < PHYMODES ? ieee80211_phymode_str[mode] : nullptr;
}

// `node` must be a STATS_LEVEL_NODE object: the cast does not check it. Skipping the 15 prefix
// characters only moves the pointer, so nothing is allocated.
const char *phymode_of(const stats_hdr *node)
{
	const char *name =
		phymode_name(phymode_code(reinterpret_cast<const nodelevel_stats *>(node)));
	if (!name)
		return "?";
	static const char PREFIX[] = "IEEE80211_MODE_";
	if (strncmp(name, PREFIX, sizeof(PREFIX) - 1) == 0)
		name += sizeof(PREFIX) - 1;
	return name;
}

namespace {

struct request_outcome {
	bool delivered = false;
	stats_hdr *result = nullptr;
};

void on_result(stats_hdr *result, void *ctx, norvis_config *)
{
	auto *o = static_cast<request_outcome *>(ctx);
	o->result = result;
	o->delivered = true;
}

} /* namespace */

stats_hdr *request_tree(norvis_config cfg, bool report)
{
	// The callback writes into this local through cb_ctx, so the service has to run before the
	// function returns.
	request_outcome out;
	cfg.result_cb_ex = on_result;
	cfg.cb_ctx = &out;
	tools::collector_queue coll;
	int rc = norvis_get(&coll, &cfg);
	coll.run();
	if (rc < 0) {
		if (report)
			fprintf(stderr, "%s: request refused (%d)\n", PROG, rc);
		return nullptr;
	}
	if (!out.delivered || !out.result) {
		// Puts buffered messages out before the line on standard error that refers to them as
		// above.
		fflush(stdout);
		if (report)
			fprintf(stderr,
				"%s: no statistics (the library's messages above say why)\n", PROG);
		return nullptr;
	}
	return out.result;
}

} /* namespace norvis_tool */
