/* telemetry: one synchronous request through libmarlet. */
#include <string.h>

#include "marlet_json.h"
#include "plugin.hpp"

namespace wifi_stats {

namespace {

/* The index of `word` in `names`, or -1. */
int pick(const char *word, const char *const *names, size_t count)
{
	// The match is exact and case-sensitive: "ap" gives 0 in OBJECTS, "AP" gives -1.
	for (size_t i = 0; i < count; ++i)
		if (!strcmp(word, names[i]))
			return static_cast<int>(i);
	return -1;
}

// Takes the count from the array type, so a table can grow without a length to update beside it.
template <size_t N> int pick(const char *word, const char *const (&names)[N])
{
	return pick(word, names, N);
}

// Each name table runs parallel to its code table: "debug" is index 2 in LEVELS and LEVEL_CODES[2]
// is STATS_LVL_DEBUG. Add or reorder entries in both. Entry 0 is also the default when the
// argument is absent.
const char *const LEVELS[] = {"basic", "advance", "debug"};
const uint32_t LEVEL_CODES[] = {STATS_LVL_BASIC, STATS_LVL_ADVANCE, STATS_LVL_DEBUG};
const char *const OBJECTS[] = {"ap", "radio", "vap", "sta"};
const uint32_t OBJECT_CODES[] = {STATS_OBJ_AP, STATS_OBJ_RADIO, STATS_OBJ_VAP, STATS_OBJ_STA};
const char *const TYPES[] = {"data", "ctrl"};
const uint32_t TYPE_CODES[] = {STATS_TYPE_DATA, STATS_TYPE_CTRL};

constexpr char DEFAULT_FEATURES[] = "RX,TX";
// Counts the terminating NUL, so the longest list accepted has 255 characters.
constexpr size_t FEATURES_MAX = 256;

} /* namespace */

bool method_telemetry(json_object *args, answer *a)
{
	const char *object = string_arg(args, "object");
	const char *level = string_arg(args, "level");
	const char *type = string_arg(args, "type");
	const char *features = string_arg(args, "features");
	const char *ifname = string_arg(args, "ifname");
	const char *mac = string_arg(args, "mac");

	marlet_request req;
	// Zeroing also provides the NUL after ifname, which is copied below without its own.
	memset(&req, 0, sizeof(req));
	int obj = object ? pick(object, OBJECTS) : 0;
	if (obj < 0)
		return fail(a, "argument 'object' must be ap, radio, vap or sta");
	req.obj = OBJECT_CODES[obj];
	int k = level ? pick(level, LEVELS) : 0;
	if (k < 0)
		return fail(a, "argument 'level' must be basic, advance or debug");
	req.level = LEVEL_CODES[k];
	k = type ? pick(type, TYPES) : 0;
	if (k < 0)
		return fail(a, "argument 'type' must be data or ctrl");
	req.stats_type = TYPE_CODES[k];
	req.recursive = bool_arg(args, "recursive", false) ? 1 : 0;

	// A station is addressed by MAC alone, the other objects by interface name. An argument that
	// does not fit the object is refused rather than ignored.
	if (req.obj == STATS_OBJ_STA) {
		if (!mac)
			return fail(a, "object sta needs the argument 'mac'");
		if (!parse_mac(mac, req.sta_mac))
			return fail(a, "argument 'mac' is not a MAC address (aa:bb:cc:dd:ee:ff)");
		if (ifname)
			return fail(a, "argument 'ifname' is not used for object sta");
	} else {
		if (mac)
			return fail(a, "argument 'mac' is only used for object sta");
		// Only ap may go without an interface name; one that is given is still checked and passed
		// on.
		if (!ifname && req.obj != STATS_OBJ_AP)
			return fail(a, "object %s needs the argument 'ifname'", OBJECTS[obj]);
	}
	if (ifname) {
		if (!valid_ifname(ifname))
			return fail(a, "argument 'ifname' must have 1 to 15 characters");
		memcpy(req.ifname, ifname, strlen(ifname));
	}

	/* The library splits the list in place: a copy of it. */
	char list[FEATURES_MAX];
	const char *wanted = features ? features : DEFAULT_FEATURES;
	// Checked before the copy: 255 characters plus the NUL just fill the buffer, 256 are refused.
	if (strlen(wanted) >= sizeof(list))
		return fail(a, "argument 'features' is longer than %zu characters",
			    FEATURES_MAX - 1);
	memcpy(list, wanted, strlen(wanted) + 1);
	req.feat_flags = marlet_get_feature_flag(list);
	if (req.feat_flags == 0)
		return fail(a, "argument 'features' names no known feature");

	marlet_reply_buffer reply = {};
	// The reply buffer is a local that the request points to, so both ways out below free its
	// contents through the request before returning.
	req.reply = &reply;
	int32_t rc = marlet_request_handle(&req);
	if (rc != 0) {
		marlet_free_reply_buffer(&req);
		return fail(a, "telemetry request failed (%d)", static_cast<int>(rc));
	}
	a->doc = tools_json_marlet_reply(reply.head, rc);
	// The document is built from reply.head first, as this call releases the reply.
	marlet_free_reply_buffer(&req);
	return a->doc || fail(a, "out of memory");
}

} /* namespace wifi_stats */
