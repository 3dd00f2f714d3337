/* ap and station: one request through libnorvis each. */
#include <string.h>

#include "norvis_json.h"
#include "plugin.hpp"
#include "collector.hpp"

namespace wifi_stats {

namespace {

// Shared between request() and on_result() through the void pointer. result stays nullptr unless
// the callback stores a tree.
struct outcome {
	bool delivered;
	stats_hdr *result;
};

void on_result(stats_hdr *result, void *ctx, norvis_config *)
{
	auto *o = static_cast<outcome *>(ctx);
	o->result = result;
	o->delivered = true;
}

/* The tree of one request, or nullptr with the error set. */
stats_hdr *request(norvis_config cfg, answer *a)
{
	outcome out = {false, nullptr};
	cfg.result_cb_ex = on_result;
	// The context is a local of this function, so the callback has to run before request()
	// returns. That is why the queue is both filled and run here.
	cfg.cb_ctx = &out;
	tools::collector_queue coll;
	int rc = norvis_get(&coll, &cfg);
	if (rc < 0) {
		(void)fail(a, "statistics request refused (%d)", rc);
		return nullptr;
	}
	coll.run();
	// A null result covers both a callback that never ran and one that was handed no tree. The
	// level only selects the error text.
	if (!out.result) {
		(void)fail(a, cfg.level == STATS_LEVEL_NODE ? "station not found"
							    : "no statistics from the driver");
		return nullptr;
	}
	return out.result;
}

/* The interface name of the radio or VAP `h`. */
json_object *ifname_of(const stats_hdr *h)
{
	// Anything that is not a radio is read as a VAP, so the caller must check the type before the
	// cast, as method_station does.
	const char *name = h->type == STATS_LEVEL_RADIO
				   ? reinterpret_cast<const radiolevel_stats *>(h)->ifname
				   : reinterpret_cast<const vaplevel_stats *>(h)->ifname;
	// The length stops at 16, so a name that fills those bytes without a NUL is not read past
	// them.
	return tools_json_text(name, strnlen(name, 16));
}

} /* namespace */

bool method_ap(json_object *, answer *a)
{
	norvis_config cfg;
	memset(&cfg, 0, sizeof(cfg));
	cfg.level = STATS_LEVEL_AP;
	stats_hdr *tree = request(cfg, a);
	if (!tree)
		return false;
	a->doc = tools_json_norvis(tree, 1);
	// The tree is released only after the document has been built from it.
	norvis_destroy(tree);
	return a->doc || fail(a, "out of memory");
}

bool method_station(json_object *args, answer *a)
{
	const char *mac = string_arg(args, "mac");
	norvis_config cfg;
	memset(&cfg, 0, sizeof(cfg));
	cfg.level = STATS_LEVEL_NODE;
	if (!mac)
		return fail(a, "missing argument 'mac'");
	if (!parse_mac(mac, cfg.sta_macaddr))
		return fail(a, "argument 'mac' is not a MAC address (aa:bb:cc:dd:ee:ff)");
	stats_hdr *node = request(cfg, a);
	if (!node)
		return false;
	/* Where the station is associated: its VAP and that VAP's radio. */
	const stats_hdr *vap = node->parent;
	const stats_hdr *radio = vap ? vap->parent : nullptr;
	a->doc = tools_json_norvis(node, 0);
	// With both ancestors of the expected type, both names must be added; the second is not tried
	// if the first fails. With either ancestor missing, the document alone is enough and goes out
	// without the two names.
	bool ok = a->doc && vap && vap->type == STATS_LEVEL_VAP && radio &&
				  radio->type == STATS_LEVEL_RADIO
			  ? tools_json_put(a->doc, "vap", ifname_of(vap)) == 0 &&
				    tools_json_put(a->doc, "radio", ifname_of(radio)) == 0
			  : a->doc != nullptr;
	// ifname_of() reads the VAP and the radio reached through this node, so the node is released
	// last.
	norvis_destroy(node);
	return ok || fail(a, "out of memory");
}

} /* namespace wifi_stats */
