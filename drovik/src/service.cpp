/* The request service: module choice, firmware request, wait and delivery. */
#include <assert.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <unistd.h>

#include "drovik_internal.h"
#include "wifi_channel.h"

struct drovik_api_ctx drovik_api_ctx;

namespace drovik {
namespace {

enum class module_type { htt, wmi, halphy };

/* One wait for the reply's last event; the module says how many. */
constexpr useconds_t WAIT_US = 1000;

struct type_info {
	const char *name;
	int sub_cmd;
};

constexpr type_info TYPE_TABLE[] = {
	{"htt_fw_stats", GENERIC_HTT_STATS},
	{"wmi_fw_stats", GENERIC_WMI_STATS},
	{"wmi_halphy_stats", GENERIC_HALPHY_STATS},
};

/*
 * Set while a service run owns the reply context, current_module and the
 * result: a run that starts meanwhile (a second collector worker, a request
 * made from the host's callback) would corrupt them, so it is refused.
 */
int service_busy;

[[nodiscard]] bool service_enter()
{
	int idle = 0;
	return __atomic_compare_exchange_n(&service_busy, &idle, 1, false, __ATOMIC_ACQUIRE,
					   __ATOMIC_RELAXED);
}
void service_leave() { __atomic_store_n(&service_busy, 0, __ATOMIC_RELEASE); }

[[nodiscard]] const type_info &info_of(module_type t) { return TYPE_TABLE[static_cast<int>(t)]; }

[[nodiscard]] bool option_is(const char *arg, const char *option)
{
	assert(arg && option);
	return strlen(arg) == strlen(option) && strcasecmp(arg, option) == 0;
}

/* The module type asked for by the request's last arguments (argc > 2). */
[[nodiscard]] module_type choose_type(const drovik_request *req)
{
	assert(req && req->argc > 2);
	const char *last = req->argv[req->argc - 1];
	const char *second = req->argv[req->argc - 2];
	if (option_is(last, "--wmi"))
		return module_type::wmi;
	if (option_is(last, "--halphy_subid") || option_is(second, "--halphy_subid"))
		return module_type::halphy;
	return module_type::htt;
}

[[nodiscard]] bool has_callback(const drovik_request *req)
{
	assert(req);
	return req->callback || req->token_callback;
}

void deliver(const drovik_request *req, drovik_result *result)
{
	assert(req);
	if (req->token_callback)
		req->token_callback(result, req->token);
	else
		req->callback(result);
}

/*
 * Resets the reply context for a new request; the result pointer is
 * replaced only here.  Returns 0, or -5 when the result cannot be had.
 */
[[nodiscard]] int drovik_api_init(const drovik_request *req)
{
	assert(req);
	drovik_result *keep = drovik_api_ctx.result;
	memset(&drovik_api_ctx, 0, sizeof(drovik_api_ctx));
	drovik_api_ctx.result = keep;
	if (!has_callback(req)) {
		drovik_api_ctx.result = nullptr;
		return 0;
	}
	drovik_api_ctx.result = static_cast<drovik_result *>(calloc(1, sizeof(drovik_result)));
	if (!drovik_api_ctx.result) {
		printf("ERROR!! %s:%d failure to allocate memory\n", "drovik_api_init", __LINE__);
		return DROVIK_ERR_IO;
	}
	return 0;
}

void cmd_context_reset(wifi_cmd_context *ctx)
{
	assert(ctx);
	memset(ctx, 0, sizeof(*ctx));
	ctx->cmd_sock_id = CMD_SOCK_ID;
	ctx->event_sock_id = EVENT_SOCK_ID;
}

/* The driver value handed to parse_args() of wmi and halphy modules. */
[[nodiscard]] int read_driver_value(wifi_cmd_context *ctx, const char *ifname)
{
	assert(ctx && ifname);
	cmd_context_reset(ctx);
	if (wifi_init_nl80211(ctx) != 0) {
		fprintf(stderr, "unable to create NL socket\n");
		return DROVIK_ERR_IO;
	}
	uint8_t raw[DRIVER_VALUE_LEN] = {};
	wifi_cmd_desc desc = {};
	desc.data = raw;
	desc.length = sizeof(raw);
	int value = DROVIK_ERR_IO;
	if (wifi_cfg80211_send_getparam_command(ctx, FW_PARAM_CMD, PARAM_DRIVER_VALUE, ifname,
						&desc, sizeof(raw)) < 0)
		fprintf(stderr, "Couldn't send NL command\n");
	else
		value = load_s32(raw, DRIVER_VALUE_OFF);
	wifi_destroy_nl80211(ctx);
	return value;
}

/* What one service run holds, from the module's choice to the clean-up. */
struct service_run {
	drovik_request *req;
	module_type type;
	void *buf;         /* the module's request buffer, or NULL */
	uint32_t send_len; /* bytes of it sent to the firmware */
	/* A result delivered by an earlier run is its host's: only one made
	 * by this run may be freed here. */
	bool own_result;
	bool ctx_open;
	wifi_cmd_context ctx;
};

/* The request's module type, a fresh reply context and the module. */
[[nodiscard]] int choose_module(service_run *run)
{
	assert(run && run->req);
	drovik_request *req = run->req;
	if (req->argc <= 2) {
		fprintf(stderr, "Invalid commands args\n");
		drovik_usage(req->argc, req->argv);
		return DROVIK_ERR_IO;
	}
	run->type = choose_type(req);

	int ret = drovik_api_init(req);
	run->own_result = drovik_api_ctx.result != nullptr;
	if (ret)
		return ret;

	const char *name = info_of(run->type).name;
	current_module = drovik_module_get(name);
	if (!current_module) {
		fprintf(stderr, "%s is not registered for drovik\n", name);
		return DROVIK_ERR_IO;
	}
	return 0;
}

/* The module builds the firmware request from the arguments. */
[[nodiscard]] int build_firmware_request(service_run *run)
{
	assert(run && run->req && current_module);
	drovik_request *req = run->req;
	int value = 0;
	if (run->type != module_type::htt)
		value = read_driver_value(&run->ctx, req->argv[1]);

	cmd_context_reset(&run->ctx);
	uint32_t alloc_len = 0;
	run->buf = current_module->alloc_request(&alloc_len);
	if (!run->buf) {
		fprintf(stderr, "%s unable to alloc memory for IO\n", current_module->name);
		return DROVIK_ERR_IO;
	}
	uint32_t parse_len = 0;
	if (current_module->parse_args(run->buf, req->argc, req->argv, &parse_len, value) != 0) {
		fprintf(stderr, "Invalid commands args \n");
		current_module->usage(req->argc, req->argv);
		return DROVIK_ERR_IO;
	}
	run->send_len = run->type == module_type::htt ? alloc_len : parse_len;
	return 0;
}

/*
 * Opens the channel with the event callback, sends the request and starts
 * the event thread.  A failed send is reported and the wait then runs out.
 */
[[nodiscard]] int send_firmware_request(service_run *run)
{
	assert(run && run->req && current_module);
	drovik_request *req = run->req;
	memcpy(drovik_api_ctx.ifname, req->args[1], sizeof(drovik_api_ctx.ifname));
	drovik_api_ctx.request_id = current_module->get_request_id();
	run->ctx.event_cb = drovik_event_callback;
	if (wifi_init_nl80211(&run->ctx) != 0) {
		fprintf(stderr, "unable to create NL socket\n");
		return DROVIK_ERR_IO;
	}
	run->ctx_open = true;

	wifi_cmd_desc desc = {};
	desc.data = run->buf;
	desc.length = run->send_len;
	if (wifi_cfg80211_send_generic_command(&run->ctx, GENERIC_VENDOR_CMD,
					       info_of(run->type).sub_cmd, req->argv[1], &desc,
					       run->send_len) < 0)
		fprintf(stderr, "Couldn't send NL command\n");

	if (wifi_nl80211_start_event_thread(&run->ctx) != 0) {
		fprintf(stderr, "Unable to setup nl80211 event thread\n");
		return DROVIK_ERR_IO;
	}
	return 0;
}

/* Polls for the reply's last event, one wait at a time, as long as the module says. */
[[nodiscard]] int wait_for_reply()
{
	assert(current_module);
	for (int32_t waits = 0; done_load() != 1 && waits < current_module->timeout_ms; waits++)
		usleep(WAIT_US);
	return done_load() == 1 ? 0 : DROVIK_ERR_BUSY;
}

/* Hands a sound result to the host, which owns it from then on. */
[[nodiscard]] int hand_over(service_run *run)
{
	assert(run && run->req);
	if (!has_callback(run->req))
		return 0;
	if (drovik_api_ctx.status != 0)
		return DROVIK_ERR_IO;
	run->own_result = false;
	deliver(run->req, drovik_api_ctx.result);
	return 0;
}

/* Releases what the run holds; a failed run tells its host with NULL. */
void clean_up(service_run *run, int ret)
{
	assert(run && run->req);
	/* No event callback runs once the context is released, so the
	 * result can be freed after it. */
	if (run->ctx_open)
		wifi_destroy_nl80211(&run->ctx);
	if (ret && run->own_result) {
		drovik_free(drovik_api_ctx.result);
		drovik_api_ctx.result = nullptr;
	}
	if (run->buf)
		current_module->free_request(run->buf);
	if (ret && has_callback(run->req))
		deliver(run->req, nullptr);
	free(run->req);
}

} /* namespace */
} /* namespace drovik */

void drovik_api_service(void *request)
{
	using namespace drovik;
	auto *req = static_cast<drovik_request *>(request);
	if (!req) {
		printf("ERROR! %s:%d got NULL pointer\n", "drovik_api_service", __LINE__);
		return;
	}
	if (!service_enter()) {
		/* Refused without touching the run in progress; the host still
		 * hears of its request once. */
		printf("ERROR!! %s:%d busy with another request\n", "drovik_api_service", __LINE__);
		if (has_callback(req))
			deliver(req, nullptr);
		free(req);
		return;
	}

	service_run run = {};
	run.req = req;
	int ret = choose_module(&run);
	if (ret)
		goto out;
	ret = build_firmware_request(&run);
	if (ret)
		goto out;
	ret = send_firmware_request(&run);
	if (ret)
		goto out;
	ret = wait_for_reply();
	if (ret)
		goto out;
	ret = hand_over(&run);

out:
	clean_up(&run, ret);
	service_leave();
}
