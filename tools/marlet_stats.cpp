/*
 * marlet-stats: telemetry statistics from the command line.
 *
 * A host of libmarlet: one synchronous request whose reply records are
 * printed (identity, parent, level and type, and a hex dump of each
 * statistics group the driver reported), or, with --watch, the
 * asynchronous mode, printing each peer statistics event the driver pushes
 * until SIGINT or SIGTERM (or --count events).
 */
#include <errno.h>
#include <getopt.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "common.hpp"
#include "marlet.h"
#include "marlet_json.h"
#include "output.hpp"

namespace {

const char PROG[] = "marlet-stats";

// The defaults named here are set in parse_options, and the option letters are repeated in
// LONGOPTS and in the getopt string; a change to one needs the others.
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

// The index is the level's code: take_request_option stores it in the request, and code_name looks
// up a record's level with it. The order must therefore follow the STATS_LVL_ values.
const char *const LEVELS[] = {"basic", "advance", "debug"};
// Indexed by the statistics type's code, under the same rule as LEVELS.
const char *const TYPES[] = {"data", "ctrl"};
// Here the index is not the code: take_request_option translates it through object_codes, which
// must keep this order.
const char *const OBJECTS[] = {"ap", "radio", "vap", "sta"};
constexpr size_t LEVEL_COUNT = sizeof(LEVELS) / sizeof(LEVELS[0]);
constexpr size_t TYPE_COUNT = sizeof(TYPES) / sizeof(TYPES[0]);

// Codes come from the driver's records, so one past the table gives "unknown" instead of a read
// beyond its end.
const char *code_name(uint32_t code, const char *const *names, size_t n)
{
	return code < n ? names[code] : "unknown";
}

/* Record layouts: tools_marlet_layout_of() (marlet_json.h). */
using layout = tools_marlet_layout;

/* Room for an interface name (16 bytes, NUL included) or a MAC address text. */
constexpr size_t ID_TEXT = sizeof(stats_obj::obj_id) + 1 > tools::MAC_TEXT
				   ? sizeof(stats_obj::obj_id) + 1
				   : tools::MAC_TEXT;

/* The interface name, or the station's MAC address, as text. */
void identity(const stats_obj *o, char out[ID_TEXT])
{
	if (o->obj == STATS_OBJ_STA) {
		tools::format_mac(o->obj_id, out);
		return;
	}
	// A name may fill obj_id without a NUL, hence strnlen. If all N bytes are used, the terminator
	// lands at out[N], which ID_TEXT has room for.
	size_t n = strnlen(reinterpret_cast<const char *>(o->obj_id), sizeof(o->obj_id));
	memcpy(out, o->obj_id, n);
	out[n] = '\0';
}

void print_text(const stats_obj *o)
{
	char id[ID_TEXT];
	identity(o, id);
	// The parent's name may lack a NUL as well, so it is printed with a precision, which printf
	// expects as an int.
	int parent_len = static_cast<int>(strnlen(o->parent_ifname, sizeof(o->parent_ifname)));
	printf("%s %s\n", tools_marlet_object_name(o->obj), id);
	if (parent_len)
		printf("  parent: %.*s\n", parent_len, o->parent_ifname);
	else
		printf("  parent: -\n");
	printf("  level: %s, type: %s\n", code_name(o->level, LEVELS, LEVEL_COUNT),
	       code_name(o->stats_type, TYPES, TYPE_COUNT));
	if (o->obj == STATS_OBJ_STA)
		printf("  sta_extra: %u\n", o->sta_extra);
	// Level, object and type together select the layout. Without one the group sizes are unknown,
	// so nothing can be dumped even if the record has statistics.
	const layout *l = tools_marlet_layout_of(o->level, o->obj, o->stats_type);
	if (!o->stats || !l) {
		printf("  no statistics\n");
		return;
	}
	bool any = false;
	for (size_t i = 0; i < l->count; ++i) {
		// The pointers in stats run parallel to the layout's groups: entry i has the name and size
		// of groups[i], and a null pointer marks a group that was not reported.
		const void *sub = o->stats[i];
		if (!sub)
			continue;
		any = true;
		printf("  %s, %zu bytes:\n", l->groups[i].name, l->groups[i].size);
		tools::hex_dump(stdout, sub, l->groups[i].size, "    ");
	}
	if (!any)
		printf("  no group reported\n");
}

/* ---- asynchronous mode ---- */

/* Shared by the main thread and the channel's event thread: the counters
 * through atomic builtins. */
struct watch_state {
	// Set before the asynchronous mode starts and only read afterwards.
	bool json;
	unsigned long long limit; /* 0: until a signal */
	// Counts callback calls, not records; a call with an empty reply counts too.
	unsigned long long seen;
	int write_error; /* errno of a failed write to standard output */
};
// Global because the callback gets only the request and an interface name. Static storage starts
// it at zero: nothing seen, no error.
watch_state g_watch;

// Where the bytes of one kind of event lie within peer_stats_cache; a len of 0 means there is
// nothing to dump.
struct cache_part_span {
	const char *kind;
	size_t off;
	size_t len;
};

cache_part_span cache_part(int32_t type)
{
	switch (type) {
	case PEER_CACHE_RX_RATE:
		return {"rx_rate", offsetof(peer_stats_cache, rx_rate),
			sizeof(peer_stats_cache::rx_rate)};
	case PEER_CACHE_TX_RATE:
		// Runs from tx_rate up to the start of tx_link, so whatever lies between the two is dumped
		// as well.
		return {"tx_rate", offsetof(peer_stats_cache, tx_rate),
			offsetof(peer_stats_cache, tx_link) - offsetof(peer_stats_cache, tx_rate)};
	case PEER_CACHE_RX_LINK:
		return {"rx_link", offsetof(peer_stats_cache, rx_link), sizeof(link_stats_record)};
	case PEER_CACHE_TX_LINK:
		return {"tx_link", offsetof(peer_stats_cache, tx_link), sizeof(link_stats_record)};
	case PEER_CACHE_AVG_RATE:
		// One span for two members: it starts at avg_rate_a and has the length of both, so
		// avg_rate_b must follow directly.
		return {"avg_rate", offsetof(peer_stats_cache, avg_rate_a),
			sizeof(peer_stats_cache::avg_rate_a) +
				sizeof(peer_stats_cache::avg_rate_b)};
	default:
		return {"none", 0, 0};
	}
}

/* One event as a JSON line: false when memory ran out. */
[[nodiscard]] bool print_event_json(const char *ifname, const char *mac,
				    const peer_stats_cache *cache, const cache_part_span &part)
{
	// Null when there is no cache, but then cache_part was asked for PEER_CACHE_NONE and part.len
	// is 0, so the pointer is never used.
	const uint8_t *bytes = reinterpret_cast<const uint8_t *>(cache);
	json_object *j = json_object_new_object();
	// The chain stops at the first failed step, and the order of the calls is the order of the
	// keys in the line. Values that are missing become null, so each line has the same keys.
	bool ok = j && tools_json_put(j, "ifname", tools_json_cstr(ifname ? ifname : "")) == 0 &&
		  tools_json_put(j, "mac", tools_json_cstr(mac)) == 0 &&
		  (cache ? tools_json_put(j, "cache_type", json_object_new_int(cache->cache_type))
			 : tools_json_put_null(j, "cache_type")) == 0 &&
		  (cache ? tools_json_put(j, "cookie", json_object_new_uint64(cache->cookie))
			 : tools_json_put_null(j, "cookie")) == 0 &&
		  tools_json_put(j, "kind", tools_json_cstr(part.kind)) == 0 &&
		  (part.len ? tools_json_put(j, "hex", tools_json_hex(bytes + part.off, part.len))
			    : tools_json_put_null(j, "hex")) == 0;
	if (ok)
		(void)tools_json_write(stdout, j, 1); /* a failed write shows in the stream */
	// Also reached when j is null, which json-c accepts.
	json_object_put(j);
	return ok;
}

void print_event_text(const char *ifname, const char *mac, const peer_stats_cache *cache,
		      const cache_part_span &part)
{
	printf("peer %s on %s: %s", mac, ifname ? ifname : "?", part.kind);
	if (cache)
		printf(" (cookie 0x%016llx)", static_cast<unsigned long long>(cache->cookie));
	printf("\n");
	if (part.len)
		tools::hex_dump(stdout, reinterpret_cast<const uint8_t *>(cache) + part.off,
				part.len, "  ");
	// Pushes the event out now, so that a failed write has marked the stream before on_event
	// checks it.
	fflush(stdout);
}

// Runs on the channel's event thread. It prints each record of the reply, counts the call once,
// and wakes the main thread by SIGUSR1 when output fails or the limit is reached; it never ends
// the mode itself.
void on_event(marlet_request *req, const char *ifname)
{
	int err = 0;
	for (const stats_obj *o = req->reply ? req->reply->head : nullptr; o; o = o->next) {
		const peer_stats_cache *cache = nullptr;
		// stats has a different structure behind it for each level, object and type, so all three
		// are checked before the cast.
		if (o->stats && o->level == STATS_LVL_ADVANCE && o->obj == STATS_OBJ_STA &&
		    o->stats_type == STATS_TYPE_DATA)
			cache = reinterpret_cast<const advance_sta_data_stats *>(o->stats)
					->peer_cache;
		char mac[tools::MAC_TEXT];
		tools::format_mac(o->obj_id, mac);
		cache_part_span part = cache_part(cache ? cache->cache_type : PEER_CACHE_NONE);
		if (!g_watch.json)
			print_event_text(ifname, mac, cache, part);
		else if (!print_event_json(ifname, mac, cache, part))
			err = ENOMEM;
	}
	// The increment and the read are one step, so each call gets its own n and the limit is met
	// exactly once: with a limit of 3, only the call that gets 3 sends the signal.
	unsigned long long n = __atomic_add_fetch(&g_watch.seen, 1, __ATOMIC_SEQ_CST);
	/* The event thread's errno is the reason: it is kept for the main
	 * thread, which ends the mode. */
	int none = 0;
	// The exchange succeeds only while write_error is still 0, so the first reason is kept and
	// signalled once. A later failure falls through to the limit test.
	if ((err || tools::stream_failed(stdout, &err)) &&
	    __atomic_compare_exchange_n(&g_watch.write_error, &none, err, false, __ATOMIC_SEQ_CST,
					__ATOMIC_SEQ_CST))
		kill(getpid(), SIGUSR1);
	else if (g_watch.limit && n == g_watch.limit)
		kill(getpid(), SIGUSR1); /* wakes the main thread's sigwait */
}

// The order matters: settings, signal mask, start, wait, stop, and only then the result.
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
	// SIGUSR1 is the event thread's wake-up call. Being blocked, it stays pending if it arrives
	// before sigwait is reached, so an early last event is not lost.
	sigaddset(&set, SIGUSR1);
	pthread_sigmask(SIG_BLOCK, &set, nullptr);

	// The reply and the request live in this frame while the event thread uses them, so the
	// function must not return from a running mode without stopping it.
	marlet_reply_buffer reply;
	memset(&reply, 0, sizeof(reply));
	marlet_request req;
	memset(&req, 0, sizeof(req));
	// The same level, object and type that on_event requires before it looks for a peer cache.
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
	// Messages go to standard error, which leaves standard output to the events alone.
	if (!json)
		fprintf(stderr, "%s: watching peer statistics; SIGINT stops\n", PROG);
	int sig = 0;
	// Which signal came does not matter: write_error tells a failed output from a normal end.
	sigwait(&set, &sig);
	marlet_request_async_stop(&req);
	if (int err = __atomic_load_n(&g_watch.write_error, __ATOMIC_SEQ_CST)) {
		fprintf(stderr, "%s: cannot write standard output: %s\n", PROG, strerror(err));
		return tools::STATUS_FAILURE;
	}
	if (!json)
		fprintf(stderr, "%s: stopped after %llu event(s)\n", PROG,
			__atomic_load_n(&g_watch.seen, __ATOMIC_SEQ_CST));
	return tools::finish_stdout(PROG, tools::STATUS_OK);
}

/* What the command line asks for. */
struct options {
	marlet_request req;
	// Points to the default literal or into argv, so it is neither freed nor modified.
	const char *features; /* the keyword list */
	const char *ifname, *mac;
	// request_opts records that a request-shaping option was seen, even one that repeats a
	// default, so that --watch can refuse it.
	bool json, watching, request_opts, count_given;
	// 0 when not given, which watch takes as no limit.
	unsigned long long count;
};

/* Not a tool's exit status: the command line was read, go on. */
constexpr int PARSED = -1;

// Starts above the range of a character, so these codes cannot clash with the short options'
// letters.
enum { OPT_MLD_LINK = 256, OPT_SERVICEID, OPT_LINK_PEER };
const option LONGOPTS[] = {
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

/* An option that shapes the request: PARSED, or the exit status. */
int take_request_option(int c, options *o)
{
	// In the order of OBJECTS, whose index selects the code.
	static const uint32_t object_codes[] = {STATS_OBJ_AP, STATS_OBJ_RADIO, STATS_OBJ_VAP,
						STATS_OBJ_STA};
	unsigned long long v = 0;
	int k;
	o->request_opts = true;
	switch (c) {
	case 'l':
		if ((k = tools::pick(optarg, LEVELS, LEVEL_COUNT)) < 0)
			return tools::usage_error(
				PROG, "unknown level '%s' (basic, advance, debug)", optarg);
		o->req.level = static_cast<uint32_t>(k);
		return PARSED;
	case 'o':
		if ((k = tools::pick(optarg, OBJECTS, 4)) < 0)
			return tools::usage_error(PROG, "unknown object '%s' (ap, radio, vap, sta)",
						  optarg);
		o->req.obj = object_codes[k];
		return PARSED;
	case 't':
		if ((k = tools::pick(optarg, TYPES, TYPE_COUNT)) < 0)
			return tools::usage_error(PROG, "unknown type '%s' (data, ctrl)", optarg);
		o->req.stats_type = static_cast<uint32_t>(k);
		return PARSED;
	case 'f':
		o->features = optarg;
		return PARSED;
	case 'i':
		o->ifname = optarg;
		return PARSED;
	case 'm':
		o->mac = optarg;
		return PARSED;
	case 'r':
		o->req.recursive = 1;
		return PARSED;
	case OPT_MLD_LINK:
		o->req.mld_link = 1;
		return PARSED;
	case OPT_SERVICEID:
		// The bound of 255 makes the cast to uint8_t below lossless.
		if (!tools::parse_uint(optarg, 255, &v))
			return tools::usage_error(PROG, "--serviceid takes 0 to 255, not '%s'",
						  optarg);
		o->req.serviceid = static_cast<uint8_t>(v);
		return PARSED;
	// Reached by every code without a case here or in take_option, so a new entry in LONGOPTS
	// needs its own case or it would be read as --link-peer.
	default: /* OPT_LINK_PEER */
		if (!tools::parse_uint(optarg, 255, &v))
			return tools::usage_error(PROG, "--link-peer takes 0 to 255, not '%s'",
						  optarg);
		o->req.p_link_peer = static_cast<uint8_t>(v);
		return PARSED;
	}
}

/* One option into `o`: PARSED, or the exit status. */
int take_option(int c, char **argv, options *o)
{
	switch (c) {
	case 'j':
		o->json = true;
		return PARSED;
	case 'w':
		o->watching = true;
		return PARSED;
	case 'n':
		// Zero is refused because a limit of 0 means no limit in watch.
		if (!tools::parse_uint(optarg, ~0ull, &o->count) || o->count == 0)
			return tools::usage_error(PROG, "--count takes a positive number, not '%s'",
						  optarg);
		o->count_given = true;
		return PARSED;
	// Ends the program's work at once: options after --help are not looked at, while a bad one
	// before it has already been reported.
	case 'h':
		print_help();
		return tools::finish_stdout(PROG, tools::STATUS_OK);
	// getopt_long returns ':' for a missing value, instead of '?', because the option string
	// starts with a colon.
	case ':':
		return tools::usage_error(PROG, "option '%s' needs a value", argv[optind - 1]);
	case '?':
		return tools::usage_error(PROG, "unknown option '%s'", argv[optind - 1]);
	default:
		return take_request_option(c, o);
	}
}

int parse_options(int argc, char **argv, options *o)
{
	// Clears everything first: absent strings are null, flags are false, and the unused request
	// fields are zero. The defaults must come after it.
	memset(o, 0, sizeof(*o));
	o->req.level = STATS_LVL_BASIC;
	o->req.obj = STATS_OBJ_AP;
	o->req.stats_type = STATS_TYPE_DATA;
	o->features = "RX,TX";
	// Silences getopt's own messages; take_option reports the errors.
	opterr = 0;
	for (int c;
	     (c = getopt_long(argc, argv, ":l:o:t:f:i:m:rjwn:h", LONGOPTS, nullptr)) != -1;) {
		int rc = take_option(c, argv, o);
		if (rc != PARSED)
			return rc;
	}
	if (optind < argc)
		return tools::usage_error(PROG, "unexpected argument '%s'", argv[optind]);
	// Checked after the loop so that the order of options makes no difference: "-l debug --watch"
	// and "--watch -l debug" are both refused.
	if (o->watching && o->request_opts)
		return tools::usage_error(PROG, "--watch takes only --json and --count");
	if (!o->watching && o->count_given)
		return tools::usage_error(PROG, "--count is only used with --watch");
	return PARSED;
}

/* The object of the request: a station by MAC, anything else by name. */
int check_object(options *o)
{
	marlet_request &req = o->req;
	if (req.obj == STATS_OBJ_STA) {
		if (!o->mac)
			return tools::usage_error(PROG, "object sta needs --mac");
		if (!tools::parse_mac(o->mac, req.sta_mac))
			return tools::usage_error(PROG, "bad MAC address '%s'", o->mac);
		if (o->ifname)
			return tools::usage_error(PROG, "--ifname is not used for object sta");
	} else {
		if (o->mac)
			return tools::usage_error(PROG, "--mac is only used for object sta");
		// Only the AP can go without an interface name.
		if (!o->ifname && req.obj != STATS_OBJ_AP)
			return tools::usage_error(PROG, "object %s needs --ifname",
						  tools_marlet_object_name(req.obj));
	}
	if (o->ifname) {
		size_t n = strlen(o->ifname);
		if (n == 0 || n > tools::IFNAME_MAX)
			return tools::usage_error(
				PROG, "interface name '%s' must have 1 to %zu characters",
				o->ifname, tools::IFNAME_MAX);
		// The NUL is not copied; the bytes after the name are still zero from the memset in
		// parse_options.
		memcpy(req.ifname, o->ifname, n);
	}
	return PARSED;
}

/* The feature keywords into the request's mask. */
int check_features(options *o)
{
	/* The library's parser takes a writable list. */
	size_t n = strlen(o->features) + 1;
	// A copy is needed because the default list is a string literal, which must not be written to.
	// n includes the NUL.
	char *list = static_cast<char *>(calloc(1, n));
	if (!list) {
		fprintf(stderr, "%s: out of memory\n", PROG);
		return tools::STATUS_FAILURE;
	}
	memcpy(list, o->features, n);
	o->req.feat_flags = marlet_get_feature_flag(list);
	free(list);
	// An empty mask means no keyword was recognized. The message quotes the original text, as the
	// copy is already freed.
	if (o->req.feat_flags == 0)
		return tools::usage_error(PROG, "no known feature in '%s'", o->features);
	return PARSED;
}

/* The reply's records, in arrival order, as text or one JSON document. */
void print_reply(const stats_obj *head, int32_t rc, bool json)
{
	if (json) {
		// The document is made even without records, and rc goes into it, so a failed request
		// still yields JSON.
		json_object *doc = tools_json_marlet_reply(head, rc);
		if (doc)
			(void)tools_json_write(stdout, doc,
					       0); /* a failed write shows in the stream */
		else
			fprintf(stderr, "%s: out of memory for the JSON document\n", PROG);
		json_object_put(doc);
		return;
	}
	for (const stats_obj *o = head; o; o = o->next)
		print_text(o);
	// After a failure this line is left out, since request_once reports the error.
	if (!head && rc == 0)
		printf("no statistics reported\n");
}

/* One synchronous request; what arrived is printed even when it failed. */
int request_once(options *o)
{
	marlet_reply_buffer reply;
	memset(&reply, 0, sizeof(reply));
	o->req.reply = &reply;
	int32_t rc = marlet_request_handle(&o->req);
	print_reply(reply.head, rc, o->json);
	// Releases the records only after they are printed, and before rc is tested, so that a failed
	// request frees what arrived as well.
	marlet_free_reply_buffer(&o->req);
	if (rc != 0) {
		fprintf(stderr, "%s: request failed (%d)\n", PROG, rc);
		return tools::STATUS_FAILURE;
	}
	return tools::STATUS_OK;
}

} /* namespace */

int main(int argc, char **argv)
{
	// Line buffering even into a pipe or file, so each event line leaves as it is completed. It
	// must precede any output on the stream.
	setvbuf(stdout, nullptr, _IOLBF, 0);
	options o;
	int rc = parse_options(argc, argv, &o);
	if (rc != PARSED)
		return rc;
	// watch builds its own request, so the object and feature checks below do not apply to it.
	if (o.watching)
		return watch(o.json, o.count);
	// The second check runs only if the first passed, so one mistake gives one message.
	if ((rc = check_object(&o)) != PARSED || (rc = check_features(&o)) != PARSED)
		return rc;
	return tools::finish_stdout(PROG, request_once(&o));
}
