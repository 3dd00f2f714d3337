/*
 * Asynchronous mode: start and stop of the delivery of per-station
 * statistics events (the event handler itself is parse_advance_sta_rdk).
 */
#include "marlet_internal.h"

std::atomic<struct marlet_request *> async_request{nullptr};
uint8_t async_started;

extern "C" int32_t marlet_request_async_start(struct marlet_request *req)
{
	if (!req) {
		MARLET_ERR("Invalid Input\n");
		return -22;
	}
	/* The live context and its event thread stay as they are. */
	if (async_started)
		return 0;
	int ret = marlet_init(1);
	if (ret) {
		MARLET_ERR("Unable to initialise (%d)!\n", ret);
		return ret;
	}
	ret = start_event_thread(&own_sock_ctx);
	if (ret) {
		MARLET_ERR("Unable to start event thread (%d)!\n", ret);
		marlet_deinit();
		return ret;
	}
	/* Events that arrived before this point find no request and are ignored. */
	async_request.store(req);
	async_started = 1;
	return 0;
}

extern "C" int32_t marlet_request_async_stop(struct marlet_request *req)
{
	if (async_started) {
		/*
		 * Cleared first so that marlet_deinit() releases sock_ctx rather than
		 * the context of synchronous requests.  Releasing the context waits
		 * for a handler that is running; none runs after it.
		 */
		async_started = 0;
		marlet_deinit();
		async_request.store(nullptr);
	}
	marlet_free_reply_buffer(req);
	return 0;
}
