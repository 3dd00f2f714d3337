/*
 * Asynchronous mode: start and stop of the delivery of per-station
 * statistics events (the event handler itself is parse_advance_sta_rdk).
 */
#include "marlet_internal.h"

using namespace marlet;

marlet::shared_word<struct marlet_request *> async_request{nullptr};
marlet::shared_word<uint8_t> async_started{0};

extern "C" int32_t marlet_request_async_start(struct marlet_request *req)
{
	if (!req) {
		MARLET_ERR("Invalid Input\n");
		return -EINVAL;
	}
	/* The live context and its event thread stay as they are. */
	if (!async_started.replace(0, 1))
		return 0;
	scope_exit not_started([] { async_started.store(0); });
	/*
	 * Every event becomes an advance station data record, released by the
	 * layout of the registered level and type: only that registration
	 * frees what it is handed.
	 */
	if (req->level != STATS_LVL_ADVANCE || req->stats_type != STATS_TYPE_DATA) {
		MARLET_ERR("Invalid Input\n");
		return -EINVAL;
	}
	int ret = marlet_init(1);
	if (ret) {
		MARLET_ERR("Unable to initialise (%d)!\n", ret);
		return ret;
	}
	ret = start_event_thread(marlet_async_ctx());
	if (ret) {
		MARLET_ERR("Unable to start event thread (%d)!\n", ret);
		marlet_deinit_async();
		return ret;
	}
	/* Events that arrived before this point find no request and are ignored. */
	async_request.store(req);
	not_started.release();
	return 0;
}

extern "C" int32_t marlet_request_async_stop(struct marlet_request *req)
{
	if (async_started.load()) {
		/* Releasing the context waits for a handler that is running; none runs after it. */
		marlet_deinit_async();
		async_request.store(nullptr);
		async_started.store(0);
	}
	marlet_free_reply_buffer(req);
	return 0;
}
