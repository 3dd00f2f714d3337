/*
 * marlet-stats: telemetry statistics from the command line.
 *
 * A host of libmarlet: one synchronous request whose reply records are
 * printed (identity, parent, level and type, and a hex dump of each
 * statistics group the driver reported), or, with --watch, the
 * asynchronous mode, printing each peer statistics event the driver pushes
 * until SIGINT or SIGTERM (or --count events).
 */
#include <getopt.h>
#include <pthread.h>
#include <signal.h>
#include <string.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <vector>

#include "common.hpp"
#include "marlet.h"
#include "marlet_fields.h"
#include "output.hpp"

namespace {

const char PROG[] = "marlet-stats";

void print_help()
{
	printf("Usage: %s [OPTION]...\n"
	       "       %s --watch [--json] [--count N]\n"
	       "Read telemetry statistics from the Wi-Fi driver through libmarlet.\n"
	       "\n"
	       "  -l, --level LEVEL      basic (default), advance or debug\n"
	       "  -o, --object OBJECT    ap (default), radio, vap or sta\n"
	       "  -t, --type TYPE        data (default) or ctrl\n"
	       "  -f, --features LIST    comma-separated feature keywords (default RX,TX):\n"
	       "                         ALL ME TX RX AST CFR FWD RAW EXT TSO TWT VOW WDI WMI\n"
	       "                         IGMP LINK MESH RATE NAWDS DELAY JITTER TXCAP MONITOR\n"
	       "                         SAWFDELAY SAWFTX DETER\n"
	       "  -i, --ifname NAME      SoC (ap, optional), radio, VAP or MLD interface\n"
	       "  -m, --mac MAC          the station (object sta), aa:bb:cc:dd:ee:ff\n"
	       "  -r, --recursive        also report every object below the named one\n"
	       "      --mld-link         link statistics of an MLD-affiliated VAP\n"
	       "      --serviceid N      service identifier sent with station requests (0-255)\n"
	       "      --link-peer N      p_link_peer value sent with station requests (0-255)\n"
	       "  -j, --json             print one JSON document (with --watch: one line per "
	       "event)\n"
	       "  -w, --watch            print pushed peer statistics until SIGINT or SIGTERM\n"
	       "  -n, --count N          with --watch: stop after N events\n"
	       "  -h, --help             print this help and exit\n"
	       "\n"
	       "Exit status: 0 on success, 1 when the library reports a failure,\n"
	       "2 for bad arguments.\n",
	       PROG, PROG);
}

const std::vector<std::string_view> LEVELS = {"basic", "advance", "debug"};
const std::vector<std::string_view> TYPES = {"data", "ctrl"};

const char *object_name(uint32_t obj)
{
	switch (obj) {
	case STATS_OBJ_STA:
		return "sta";
	case STATS_OBJ_VAP:
		return "vap";
	case STATS_OBJ_MLD:
		return "mld";
	case STATS_OBJ_RADIO:
		return "radio";
	case STATS_OBJ_AP:
		return "ap";
	default:
		return "unknown";
	}
}

const char *code_name(uint32_t code, const std::vector<std::string_view> &names)
{
	return code < names.size() ? names[code].data() : "unknown";
}

/* ---- statistics record layouts: one slot per group, in slot order ---- */

struct Group {
	const char *name;
	size_t size;
};
using Layout = std::vector<Group>;

/* Every layout of the field list beside marlet.h. */
struct LayoutEntry {
	uint32_t level, obj, type;
	Layout groups;
};
#define TOOL_GROUP(rec, field, group, size) Group{#group, size},
#define TOOL_LAYOUT(level, obj, type, rec, SLOTS) \
	LayoutEntry{level, obj, type, {SLOTS(TOOL_GROUP)}},

/* The layout of a record, or nullptr when the object has none. */
const Layout *layout_of(uint32_t level, uint32_t obj, uint32_t type)
{
	static const LayoutEntry layouts[] = {MARLET_LAYOUTS(TOOL_LAYOUT)};
	/* Access points have one layout for every type but control. */
	if (obj == STATS_OBJ_AP && type != STATS_TYPE_CTRL)
		type = STATS_TYPE_DATA;
	for (const LayoutEntry &l : layouts)
		if (l.level == level && l.obj == obj && l.type == type)
			return &l.groups;
	return nullptr;
}

std::string identity(const stats_obj *o)
{
	if (o->obj == STATS_OBJ_STA)
		return tools::format_mac(o->obj_id);
	const char *id = reinterpret_cast<const char *>(o->obj_id);
	return std::string(id, strnlen(id, sizeof(o->obj_id)));
}

std::string parent_name(const stats_obj *o)
{
	return std::string(o->parent_ifname, strnlen(o->parent_ifname, sizeof(o->parent_ifname)));
}

void print_text(const stats_obj *o)
{
	std::string parent = parent_name(o);
	printf("%s %s\n", object_name(o->obj), identity(o).c_str());
	printf("  parent: %s\n", parent.empty() ? "-" : parent.c_str());
	printf("  level: %s, type: %s\n", code_name(o->level, LEVELS),
	       code_name(o->stats_type, TYPES));
	if (o->obj == STATS_OBJ_STA)
		printf("  sta_extra: %u\n", o->sta_extra);
	const Layout *l = layout_of(o->level, o->obj, o->stats_type);
	if (!o->stats || !l) {
		printf("  no statistics\n");
		return;
	}
	bool any = false;
	for (size_t i = 0; i < l->size(); ++i) {
		const void *sub = o->stats[i];
		if (!sub)
			continue;
		any = true;
		printf("  %s, %zu bytes:\n", (*l)[i].name, (*l)[i].size);
		tools::hex_dump(stdout, sub, (*l)[i].size, "    ");
	}
	if (!any)
		printf("  no group reported\n");
}

tools::Json groups_json(const stats_obj *o)
{
	const Layout *l = layout_of(o->level, o->obj, o->stats_type);
	if (!o->stats || !l)
		return nullptr;
	tools::Json groups = tools::Json::object();
	for (size_t i = 0; i < l->size(); ++i) {
		const void *sub = o->stats[i];
		if (!sub)
			groups[(*l)[i].name] = nullptr;
		else
			groups[(*l)[i].name] = {{"size", (*l)[i].size},
						{"hex", tools::hex_string(sub, (*l)[i].size)}};
	}
	return groups;
}

tools::Json reply_json(const stats_obj *head, int rc)
{
	std::vector<const stats_obj *> seen;
	tools::Json objects = tools::Json::array();
	for (const stats_obj *o = head; o; o = o->next) {
		std::string parent = parent_name(o);
		tools::Json j = tools::Json::object();
		j["obj"] = object_name(o->obj);
		j["id"] = tools::json_text(identity(o));
		j["parent"] = parent.empty() ? tools::Json() : tools::json_text(parent);
		/* Index, in this list, of the record the library linked as parent. */
		long long parent_index = -1;
		for (size_t k = 0; k < seen.size(); ++k)
			if (seen[k] == o->parent)
				parent_index = static_cast<long long>(k);
		j["parent_index"] = parent_index < 0 ? tools::Json() : tools::Json(parent_index);
		j["level"] = code_name(o->level, LEVELS);
		j["type"] = code_name(o->stats_type, TYPES);
		if (o->obj == STATS_OBJ_STA)
			j["sta_extra"] = o->sta_extra;
		j["groups"] = groups_json(o);
		objects.push_back(std::move(j));
		seen.push_back(o);
	}
	return {{"result", rc}, {"objects", std::move(objects)}};
}

/* ---- asynchronous mode ---- */

struct Watch {
	bool json = false;
	unsigned long long limit = 0; /* 0: until a signal */
	std::atomic<unsigned long long> seen{0};
	std::atomic<int> write_error{0}; /* errno of a failed write to standard output */
};
Watch g_watch;

struct CachePart {
	const char *kind;
	size_t off;
	size_t len;
};

CachePart cache_part(int32_t type)
{
	switch (type) {
	case PEER_CACHE_RX_RATE:
		return {"rx_rate", offsetof(peer_stats_cache, rx_rate),
			sizeof(peer_stats_cache::rx_rate)};
	case PEER_CACHE_TX_RATE:
		return {"tx_rate", offsetof(peer_stats_cache, tx_rate),
			offsetof(peer_stats_cache, tx_link) - offsetof(peer_stats_cache, tx_rate)};
	case PEER_CACHE_RX_LINK:
		return {"rx_link", offsetof(peer_stats_cache, rx_link), sizeof(link_stats_record)};
	case PEER_CACHE_TX_LINK:
		return {"tx_link", offsetof(peer_stats_cache, tx_link), sizeof(link_stats_record)};
	case PEER_CACHE_AVG_RATE:
		return {"avg_rate", offsetof(peer_stats_cache, avg_rate_a),
			sizeof(peer_stats_cache::avg_rate_a) +
				sizeof(peer_stats_cache::avg_rate_b)};
	default:
		return {"none", 0, 0};
	}
}

void on_event(marlet_request *req, const char *ifname)
{
	for (const stats_obj *o = req->reply ? req->reply->head : nullptr; o; o = o->next) {
		const peer_stats_cache *cache = nullptr;
		if (o->stats && o->level == STATS_LVL_ADVANCE && o->obj == STATS_OBJ_STA &&
		    o->stats_type == STATS_TYPE_DATA)
			cache = reinterpret_cast<const advance_sta_data_stats *>(o->stats)
					->peer_cache;
		std::string mac = tools::format_mac(o->obj_id);
		CachePart part = cache_part(cache ? cache->cache_type : PEER_CACHE_NONE);
		const uint8_t *bytes = reinterpret_cast<const uint8_t *>(cache);
		if (g_watch.json) {
			tools::Json j = tools::Json::object();
			j["ifname"] = tools::json_text(ifname ? ifname : "");
			j["mac"] = mac;
			j["cache_type"] = cache ? tools::Json(cache->cache_type) : tools::Json();
			j["cookie"] = cache ? tools::Json(cache->cookie) : tools::Json();
			j["kind"] = part.kind;
			j["hex"] =
				part.len
					? tools::Json(tools::hex_string(bytes + part.off, part.len))
					: tools::Json();
			tools::write_json(stdout, j, true);
		} else {
			printf("peer %s on %s: %s", mac.c_str(), ifname ? ifname : "?", part.kind);
			if (cache)
				printf(" (cookie 0x%016llx)",
				       static_cast<unsigned long long>(cache->cookie));
			printf("\n");
			if (part.len)
				tools::hex_dump(stdout, bytes + part.off, part.len, "  ");
			fflush(stdout);
		}
	}
	unsigned long long n = ++g_watch.seen;
	int err = 0;
	/* The event thread's errno is the reason: it is kept for the main
	 * thread, which ends the mode. */
	if (tools::stream_failed(stdout, &err) && g_watch.write_error.exchange(err) == 0)
		kill(getpid(), SIGUSR1);
	else if (g_watch.limit && n == g_watch.limit)
		kill(getpid(), SIGUSR1); /* wakes the main thread's sigwait */
}

int watch(bool json, unsigned long long count)
{
	g_watch.json = json;
	g_watch.limit = count;
	/* Every thread, the channel's event thread included, inherits this
	 * mask: the signals reach the main thread's sigwait only. */
	sigset_t set;
	sigemptyset(&set);
	sigaddset(&set, SIGINT);
	sigaddset(&set, SIGTERM);
	sigaddset(&set, SIGUSR1);
	pthread_sigmask(SIG_BLOCK, &set, nullptr);

	marlet_reply_buffer reply{};
	marlet_request req;
	memset(&req, 0, sizeof(req));
	req.level = STATS_LVL_ADVANCE;
	req.obj = STATS_OBJ_STA;
	req.stats_type = STATS_TYPE_DATA;
	req.reply = &reply;
	req.async_cb = on_event;
	int32_t rc = marlet_request_async_start(&req);
	if (rc != 0) {
		fprintf(stderr, "%s: cannot start the asynchronous mode (%d)\n", PROG, rc);
		return tools::STATUS_FAILURE;
	}
	if (!json)
		fprintf(stderr, "%s: watching peer statistics; SIGINT stops\n", PROG);
	int sig = 0;
	sigwait(&set, &sig);
	marlet_request_async_stop(&req);
	if (int err = g_watch.write_error.load()) {
		fprintf(stderr, "%s: cannot write standard output: %s\n", PROG, strerror(err));
		return tools::STATUS_FAILURE;
	}
	if (!json)
		fprintf(stderr, "%s: stopped after %llu event(s)\n", PROG, g_watch.seen.load());
	return tools::finish_stdout(PROG, tools::STATUS_OK);
}

} // namespace

int main(int argc, char **argv)
{
	enum { OPT_MLD_LINK = 256, OPT_SERVICEID, OPT_LINK_PEER };
	static const option longopts[] = {
		{"level", required_argument, nullptr, 'l'},
		{"object", required_argument, nullptr, 'o'},
		{"type", required_argument, nullptr, 't'},
		{"features", required_argument, nullptr, 'f'},
		{"ifname", required_argument, nullptr, 'i'},
		{"mac", required_argument, nullptr, 'm'},
		{"recursive", no_argument, nullptr, 'r'},
		{"mld-link", no_argument, nullptr, OPT_MLD_LINK},
		{"serviceid", required_argument, nullptr, OPT_SERVICEID},
		{"link-peer", required_argument, nullptr, OPT_LINK_PEER},
		{"json", no_argument, nullptr, 'j'},
		{"watch", no_argument, nullptr, 'w'},
		{"count", required_argument, nullptr, 'n'},
		{"help", no_argument, nullptr, 'h'},
		{nullptr, 0, nullptr, 0},
	};
	marlet_reply_buffer reply{};
	marlet_request req;
	memset(&req, 0, sizeof(req));
	req.level = STATS_LVL_BASIC;
	req.obj = STATS_OBJ_AP;
	req.stats_type = STATS_TYPE_DATA;
	std::string features = "RX,TX";
	const char *ifname = nullptr;
	const char *mac = nullptr;
	bool json = false, watching = false, request_opts = false;
	unsigned long long count = 0;
	bool count_given = false;

	setvbuf(stdout, nullptr, _IOLBF, 0);
	opterr = 0;
	for (int c;
	     (c = getopt_long(argc, argv, ":l:o:t:f:i:m:rjwn:h", longopts, nullptr)) != -1;) {
		unsigned long long v = 0;
		int k;
		switch (c) {
		case 'l':
			if ((k = tools::pick(optarg, LEVELS)) < 0)
				return tools::usage_error(
					PROG, "unknown level '%s' (basic, advance, debug)", optarg);
			req.level = static_cast<uint32_t>(k);
			request_opts = true;
			break;
		case 'o': {
			static const uint32_t codes[] = {STATS_OBJ_AP, STATS_OBJ_RADIO,
							 STATS_OBJ_VAP, STATS_OBJ_STA};
			if ((k = tools::pick(optarg, {"ap", "radio", "vap", "sta"})) < 0)
				return tools::usage_error(
					PROG, "unknown object '%s' (ap, radio, vap, sta)", optarg);
			req.obj = codes[k];
			request_opts = true;
			break;
		}
		case 't':
			if ((k = tools::pick(optarg, TYPES)) < 0)
				return tools::usage_error(PROG, "unknown type '%s' (data, ctrl)",
							  optarg);
			req.stats_type = static_cast<uint32_t>(k);
			request_opts = true;
			break;
		case 'f':
			features = optarg;
			request_opts = true;
			break;
		case 'i':
			ifname = optarg;
			request_opts = true;
			break;
		case 'm':
			mac = optarg;
			request_opts = true;
			break;
		case 'r':
			req.recursive = 1;
			request_opts = true;
			break;
		case OPT_MLD_LINK:
			req.mld_link = 1;
			request_opts = true;
			break;
		case OPT_SERVICEID:
			if (!tools::parse_uint(optarg, 255, &v))
				return tools::usage_error(
					PROG, "--serviceid takes 0 to 255, not '%s'", optarg);
			req.serviceid = static_cast<uint8_t>(v);
			request_opts = true;
			break;
		case OPT_LINK_PEER:
			if (!tools::parse_uint(optarg, 255, &v))
				return tools::usage_error(
					PROG, "--link-peer takes 0 to 255, not '%s'", optarg);
			req.p_link_peer = static_cast<uint8_t>(v);
			request_opts = true;
			break;
		case 'j':
			json = true;
			break;
		case 'w':
			watching = true;
			break;
		case 'n':
			if (!tools::parse_uint(optarg, ~0ull, &count) || count == 0)
				return tools::usage_error(
					PROG, "--count takes a positive number, not '%s'", optarg);
			count_given = true;
			break;
		case 'h':
			print_help();
			return tools::finish_stdout(PROG, tools::STATUS_OK);
		case ':':
			return tools::usage_error(PROG, "option '%s' needs a value",
						  argv[optind - 1]);
		default:
			return tools::usage_error(PROG, "unknown option '%s'", argv[optind - 1]);
		}
	}
	if (optind < argc)
		return tools::usage_error(PROG, "unexpected argument '%s'", argv[optind]);

	if (watching) {
		if (request_opts)
			return tools::usage_error(PROG, "--watch takes only --json and --count");
		return watch(json, count);
	}
	if (count_given)
		return tools::usage_error(PROG, "--count is only used with --watch");

	if (req.obj == STATS_OBJ_STA) {
		if (!mac)
			return tools::usage_error(PROG, "object sta needs --mac");
		if (!tools::parse_mac(mac, req.sta_mac))
			return tools::usage_error(PROG, "bad MAC address '%s'", mac);
		if (ifname)
			return tools::usage_error(PROG, "--ifname is not used for object sta");
	} else {
		if (mac)
			return tools::usage_error(PROG, "--mac is only used for object sta");
		if (!ifname && req.obj != STATS_OBJ_AP)
			return tools::usage_error(PROG, "object %s needs --ifname",
						  object_name(req.obj));
	}
	if (ifname) {
		size_t n = strlen(ifname);
		if (n == 0 || n > tools::IFNAME_MAX)
			return tools::usage_error(
				PROG, "interface name '%s' must have 1 to %zu characters", ifname,
				tools::IFNAME_MAX);
		memcpy(req.ifname, ifname, n);
	}
	std::vector<char> list(features.begin(), features.end());
	list.push_back('\0');
	req.feat_flags = marlet_get_feature_flag(list.data());
	if (req.feat_flags == 0)
		return tools::usage_error(PROG, "no known feature in '%s'", features.c_str());
	req.reply = &reply;

	int32_t rc = marlet_request_handle(&req);
	if (json) {
		tools::write_json(stdout, reply_json(reply.head, rc));
	} else {
		for (const stats_obj *o = reply.head; o; o = o->next)
			print_text(o);
		if (!reply.head && rc == 0)
			printf("no statistics reported\n");
	}
	marlet_free_reply_buffer(&req);
	if (rc != 0) {
		fprintf(stderr, "%s: request failed (%d)\n", PROG, rc);
		return tools::finish_stdout(PROG, tools::STATUS_FAILURE);
	}
	return tools::finish_stdout(PROG, tools::STATUS_OK);
}
