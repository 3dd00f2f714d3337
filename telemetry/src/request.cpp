/*
 * Request interface: feature keywords, the driver context, validation and
 * the life cycle of a synchronous request.
 */
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>

#include "marlet_internal.h"

extern "C" {
struct wifi_socket_context sock_ctx;
}
extern "C" struct wifi_socket_context own_sock_ctx __attribute__((alias("sock_ctx")));

namespace {

/*
 * Context of synchronous requests made while the asynchronous mode runs, so
 * that their set-up and release leave the event delivery of sock_ctx alone.
 */
struct wifi_socket_context sync_sock_ctx;

constexpr uint64_t kFeatAll = 0x1ffffbf;

struct feature_entry {
	const char *name;
	uint64_t bit;
};

constexpr std::array<feature_entry, 27> feature_table{{
	{"ALL", kFeatAll},    {"ME", 0x20000},      {"TX", 0x2},           {"RX", 0x1},
	{"AST", 0x4},         {"CFR", 0x8},         {"FWD", 0x10},         {"RAW", 0x20},
	{"EXT", 0x40},        {"TSO", 0x80},        {"TWT", 0x100},        {"VOW", 0x200},
	{"WDI", 0x400},       {"WMI", 0x800},       {"IGMP", 0x1000},      {"LINK", 0x2000},
	{"MESH", 0x4000},     {"RATE", 0x8000},     {"NAWDS", 0x40000},    {"DELAY", 0x10000},
	{"JITTER", 0x200000}, {"TXCAP", 0x80000},   {"MONITOR", 0x100000}, {"SAWFDELAY", 0x400000},
	{"SAWFTX", 0x800000}, {"DETER", 0x1000000}, {nullptr, 0},
}};

constexpr int kCmdSockId = 777;
constexpr int kEventSockId = 778;
constexpr int kProbedRadios = 5;

bool mac_present(const uint8_t *mac) { return mac[0] != 0; }

/* Validation, hierarchy, sending and release of the hierarchy. */
int process_and_send_stats_request(struct marlet_request *req)
{
	if (!is_valid_cmd(req)) {
		MARLET_ERR("Invalid command\n");
		return -22;
	}
	struct hier_object *list = build_object_list(req);
	if (!list) {
		MARLET_ERR("Failed to build Object Hierarchy!\n");
		return -1;
	}
	scope_exit free_list([list] { free_object_list(list); });
	return send_request_per_object(req, list);
}

} // namespace

size_t marlet_strlcpy(char *dst, const char *src, size_t size)
{
	size_t n = 0;
	while (n + 1 < size && src[n] != '\0') {
		dst[n] = src[n];
		n++;
	}
	dst[n] = '\0';
	return n;
}

struct wifi_socket_context *marlet_req_ctx(void)
{
	return async_started ? &sync_sock_ctx : &own_sock_ctx;
}

int marlet_init(int async)
{
	struct wifi_socket_context *ctx = async ? &own_sock_ctx : marlet_req_ctx();
	uint8_t present = 0;
	for (int i = 0; i < kProbedRadios; i++) {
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
		return -22;
	}
	if (async)
		ctx->cmd_ctx.event_cb = parse_advance_sta_rdk;
	if (init_socket_context(ctx, kCmdSockId, kEventSockId) != 0) {
		MARLET_ERR("Failed to initialise socket\n");
		return -5;
	}
	int sock = socket(AF_INET, SOCK_DGRAM, 0);
	if (sock < 0) {
		MARLET_ERR("socket creation failed\n");
		/* Nobody releases a context whose set-up failed: do it here. */
		destroy_socket_context(ctx);
		return -5;
	}
	ctx->sock = sock;
	return 0;
}

void marlet_deinit(void)
{
	struct wifi_socket_context *ctx = marlet_req_ctx();
	if (!ctx->mode)
		return;
	destroy_socket_context(ctx);
	close(ctx->sock);
}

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

extern "C" uint64_t marlet_get_feature_flag(char *list)
{
	uint64_t flags = 0;
	if (!list)
		return 0;
	char *save = nullptr;
	for (char *tok = strtok_r(list, ",", &save); tok; tok = strtok_r(nullptr, ",", &save)) {
		size_t i = 0;
		for (; feature_table[i].name; i++)
			if (strcmp(tok, feature_table[i].name) == 0)
				break;
		if (!feature_table[i].name)
			MARLET_WARN("%s not in supported list!\n", tok);
		else if (i == 0)
			return kFeatAll;
		else
			flags |= feature_table[i].bit;
	}
	return flags;
}

extern "C" int32_t marlet_request_handle(struct marlet_request *req)
{
	if (!req) {
		MARLET_ERR("Invalid Input\n");
		return -22;
	}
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
