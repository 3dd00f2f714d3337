/*
 * Request interface: feature keywords, the driver context, validation and
 * the life cycle of a synchronous request.
 */
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include "marlet_internal.h"

extern "C" {
struct wifi_socket_context sock_ctx;
}
extern "C" struct wifi_socket_context own_sock_ctx __attribute__((alias("sock_ctx")));

namespace marlet {
namespace {

/*
 * The library's second driver context: the one a use gets while the other
 * use (synchronous request, asynchronous mode) holds sock_ctx.
 */
struct wifi_socket_context second_sock_ctx;
struct wifi_socket_context *const CONTEXTS[2] = {&own_sock_ctx, &second_sock_ctx};
shared_word<uint8_t> context_taken[2];

/* What each use set up; released exactly, whatever the other use did since. */
struct wifi_socket_context *sync_ctx;                /* owner: the request in progress */
shared_word<struct wifi_socket_context *> async_ctx; /* owner: start and stop */

/* A synchronous request is in progress (the busy guard). */
shared_word<uint8_t> request_running;

constexpr int PROBED_RADIOS = 5;

struct feature_entry {
	const char *name;
	uint64_t bit;
};

constexpr feature_entry FEATURE_TABLE[] = {
	{"ALL", FEAT_ALL},       {"ME", FEAT_ME},           {"TX", FEAT_TX},
	{"RX", FEAT_RX},         {"AST", FEAT_AST},         {"CFR", FEAT_CFR},
	{"FWD", FEAT_FWD},       {"RAW", FEAT_RAW},         {"EXT", FEAT_EXT},
	{"TSO", FEAT_TSO},       {"TWT", FEAT_TWT},         {"VOW", FEAT_VOW},
	{"WDI", FEAT_WDI},       {"WMI", FEAT_WMI},         {"IGMP", FEAT_IGMP},
	{"LINK", FEAT_LINK},     {"MESH", FEAT_MESH},       {"RATE", FEAT_RATE},
	{"NAWDS", FEAT_NAWDS},   {"DELAY", FEAT_DELAY},     {"JITTER", FEAT_JITTER},
	{"TXCAP", FEAT_TXCAP},   {"MONITOR", FEAT_MONITOR}, {"SAWFDELAY", FEAT_SAWFDELAY},
	{"SAWFTX", FEAT_SAWFTX}, {"DETER", FEAT_DETER},     {nullptr, 0},
};
static_assert(sizeof FEATURE_TABLE / sizeof FEATURE_TABLE[0] == 27, "26 keywords and the end");

bool mac_present(const uint8_t *mac) { return mac[0] != 0; }

/* A free context, now taken; null when both are. */
struct wifi_socket_context *take_context()
{
	for (size_t i = 0; i < 2; i++)
		if (context_taken[i].replace(0, 1))
			return CONTEXTS[i];
	return nullptr;
}

void give_back(struct wifi_socket_context *ctx)
{
	for (size_t i = 0; i < 2; i++)
		if (CONTEXTS[i] == ctx)
			context_taken[i].store(0);
}

/* Releases what marlet_init() set up in `ctx` and frees it for the next use. */
void release_context(struct wifi_socket_context *ctx)
{
	if (!ctx)
		return;
	if (ctx->mode) {
		destroy_socket_context(ctx);
		if (ctx->sock >= 0)
			close(ctx->sock);
		ctx->sock = -1;
	}
	give_back(ctx);
}

/* Validation, hierarchy, sending and release of the hierarchy. */
int process_and_send_stats_request(struct marlet_request *req)
{
	if (!is_valid_cmd(req)) {
		MARLET_ERR("Invalid command\n");
		return -EINVAL;
	}
	struct hier_object *list = build_object_list(req);
	if (!list) {
		MARLET_ERR("Failed to build Object Hierarchy!\n");
		return OTHER_FAILURE;
	}
	scope_exit free_list([list] { free_object_list(list); });
	return send_request_per_object(req, list);
}

} /* namespace */

struct wifi_socket_context *marlet_req_ctx(void) { return sync_ctx; }

struct wifi_socket_context *marlet_async_ctx(void) { return async_ctx.load(); }

int marlet_init(int async)
{
	struct wifi_socket_context *ctx = take_context();
	if (!ctx)
		return -EBUSY;
	scope_exit untake([ctx] { give_back(ctx); });
	uint8_t present = 0;
	for (int i = 0; i < PROBED_RADIOS; i++) {
		char path[32];
		snprintf(path, sizeof path, "/sys/class/net/wifi%d/phy80211/", i);
		FILE *f = fopen(path, "r");
		if (f) {
			fclose(f);
			present = 1;
		}
	}
	ctx->mode = present;
	if (!present) {
		MARLET_ERR("CFG80211 mode is disabled!\n");
		return -EINVAL;
	}
	/* A context that served the asynchronous mode before keeps no handler for a request. */
	ctx->cmd_ctx.event_cb = async ? parse_advance_sta_rdk : nullptr;
	if (init_socket_context(ctx, CMD_SOCK_ID, EVENT_SOCK_ID) != 0) {
		MARLET_ERR("Failed to initialise socket\n");
		return -EIO;
	}
	int sock = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
	if (sock < 0) {
		MARLET_ERR("socket creation failed\n");
		/* Nobody releases a context whose set-up failed: do it here. */
		destroy_socket_context(ctx);
		ctx->sock = -1;
		return -EIO;
	}
	ctx->sock = sock;
	if (async)
		async_ctx.store(ctx);
	else
		sync_ctx = ctx;
	untake.release();
	return 0;
}

void marlet_deinit(void)
{
	release_context(sync_ctx);
	sync_ctx = nullptr;
}

void marlet_deinit_async(void) { release_context(async_ctx.exchange(nullptr)); }

int is_valid_cmd(struct marlet_request *req)
{
	assert(req);
	/* The request's name field need not be terminated. */
	char ifname[sizeof req->ifname + 1] = {};
	memcpy(ifname, req->ifname, sizeof req->ifname);
	const bool has_mac = mac_present(req->sta_mac);

	switch (req->obj) {
	case STATS_OBJ_AP:
		if (has_mac)
			MARLET_WARN("Ignore STA MAC for AP stats\n");
		return 1;
	case STATS_OBJ_RADIO:
		if (ifname[0] == '\0') {
			MARLET_ERR("Radio Interface name not configured.\n");
			return 0;
		}
		if (!marlet_is_ifname_valid(ifname, STATS_OBJ_RADIO)) {
			MARLET_ERR("Radio Interface name invalid.\n");
			return 0;
		}
		if (has_mac)
			MARLET_WARN("Ignore STA MAC address input for Radio\n");
		return 1;
	case STATS_OBJ_VAP: {
		if (ifname[0] == '\0') {
			MARLET_ERR("VAP Interface name not configured.\n");
			return 0;
		}
		const bool is_mld = marlet_is_ifname_valid(ifname, STATS_OBJ_MLD);
		if (!is_mld && !marlet_is_ifname_valid(ifname, STATS_OBJ_VAP)) {
			MARLET_ERR("VAP Interface name invalid.\n");
			return 0;
		}
		if (is_mld && req->mld_link) {
			MARLET_ERR("Invalid mld_link stats command.\n");
			return 0;
		}
		if (has_mac)
			MARLET_WARN("Ignore STA MAC address input for VAP\n");
		return 1;
	}
	case STATS_OBJ_STA:
		if (req->recursive)
			MARLET_WARN("Ignore recursive display for STA\n");
		req->recursive = 0;
		return 1;
	default:
		MARLET_ERR("Unknown Stats object.\n");
		return 0;
	}
}

} /* namespace marlet */

using namespace marlet;

extern "C" uint64_t marlet_get_feature_flag(char *list)
{
	uint64_t flags = 0;
	if (!list)
		return 0;
	char *save = nullptr;
	for (char *tok = strtok_r(list, ",", &save); tok; tok = strtok_r(nullptr, ",", &save)) {
		size_t i = 0;
		for (; FEATURE_TABLE[i].name; i++)
			if (strcmp(tok, FEATURE_TABLE[i].name) == 0)
				break;
		if (!FEATURE_TABLE[i].name)
			MARLET_WARN("%s not in supported list!\n", tok);
		else if (i == 0)
			return FEATURE_TABLE[0].bit;
		else
			flags |= FEATURE_TABLE[i].bit;
	}
	return flags;
}

extern "C" int32_t marlet_request_handle(struct marlet_request *req)
{
	if (!req) {
		MARLET_ERR("Invalid Input\n");
		return -EINVAL;
	}
	/* One request at a time: the context, the tree globals and copy_offset are shared. */
	if (!request_running.replace(0, 1))
		return -EBUSY;
	scope_exit leave([] { request_running.store(0); });
	int ret = marlet_init(0);
	if (ret)
		return ret;
	ret = process_and_send_stats_request(req);
	marlet_deinit();
	if (ret)
		return ret;
	if (req->recursive && req->reply)
		aggregate_reply_stats(req->reply);
	return 0;
}
