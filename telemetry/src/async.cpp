/*
 * Asynchronous mode: start and stop of the delivery of per-station
 * statistics events (the event handler itself is parse_advance_sta_rdk).
 *
 * Start and stop go through four states under one lock: stopped, starting
 * (a start is setting up the driver context and the event thread, outside
 * the lock), started, stopping (a stop is releasing them, outside the
 * lock).  A stop that meets a start under way waits for it and then ends
 * what it set up; a start that meets one under way waits for it and returns
 * its result, so that a failed start fails for every caller that waited for
 * it and every start that returned 0 is ended by the next stop.
 */
#include <pthread.h>

#include "marlet_internal.h"

using namespace marlet;

marlet::shared_word<struct marlet_request *> async_request{nullptr};
uint8_t async_started = ASYNC_STOPPED;

namespace {

pthread_mutex_t async_lock = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t async_changed = PTHREAD_COND_INITIALIZER;

/*
 * Start attempts: how many began, the number and result of the last one
 * that finished, and the callers still to read that result (no attempt
 * begins before they have).
 */
uint32_t attempts_begun;
uint32_t attempt_finished;
int32_t attempt_result;
uint32_t result_readers;

void wait_for_change() { pthread_cond_wait(&async_changed, &async_lock); }

void set_state(uint8_t state)
{
	async_started = state;
	pthread_cond_broadcast(&async_changed);
}

/* The event handler's context and the event thread; 0 or the negative code. */
int32_t set_up_delivery()
{
	int ret = marlet_init(1);
	if (ret) {
		MARLET_ERR_AS("marlet_request_async_start", "Unable to initialise (%d)!\n", ret);
		return ret;
	}
	ret = start_event_thread(marlet_async_ctx());
	if (ret) {
		MARLET_ERR_AS("marlet_request_async_start", "Unable to start event thread (%d)!\n",
			      ret);
		marlet_deinit_async();
		return ret;
	}
	return 0;
}

/* With the lock held: waits for the start under way and takes its result. */
int32_t join_start()
{
	const uint32_t attempt = attempts_begun;
	result_readers++;
	while (attempt_finished != attempt)
		wait_for_change();
	const int32_t ret = attempt_result;
	result_readers--;
	pthread_cond_broadcast(&async_changed);
	return ret;
}

} /* namespace */

extern "C" int32_t marlet_request_async_start(struct marlet_request *req)
{
	if (!req) {
		MARLET_ERR("Invalid Input\n");
		return -EINVAL;
	}
	pthread_mutex_lock(&async_lock);
	for (;;) {
		if (async_started == ASYNC_STOPPING ||
		    (async_started == ASYNC_STOPPED && result_readers)) {
			wait_for_change();
			continue;
		}
		if (async_started == ASYNC_STARTED) {
			/* The live context and its event thread stay as they are. */
			pthread_mutex_unlock(&async_lock);
			return 0;
		}
		if (async_started == ASYNC_STARTING) {
			const int32_t ret = join_start();
			pthread_mutex_unlock(&async_lock);
			return ret;
		}
		break;
	}
	/*
	 * Every event becomes an advance station data record, released by the
	 * layout of the registered level and type: only that registration
	 * frees what it is handed.
	 */
	if (req->level != STATS_LVL_ADVANCE || req->stats_type != STATS_TYPE_DATA) {
		pthread_mutex_unlock(&async_lock);
		MARLET_ERR("Invalid Input\n");
		return -EINVAL;
	}
	const uint32_t attempt = ++attempts_begun;
	set_state(ASYNC_STARTING);
	pthread_mutex_unlock(&async_lock);

	const int32_t ret = set_up_delivery();

	pthread_mutex_lock(&async_lock);
	/* Events that arrived before this point find no request and are ignored. */
	if (ret == 0)
		async_request.store(req);
	attempt_finished = attempt;
	attempt_result = ret;
	set_state(ret == 0 ? ASYNC_STARTED : ASYNC_STOPPED);
	pthread_mutex_unlock(&async_lock);
	return ret;
}

extern "C" int32_t marlet_request_async_stop(struct marlet_request *req)
{
	pthread_mutex_lock(&async_lock);
	/* A start under way is let finish, then ended; another stop is let finish. */
	while (async_started == ASYNC_STARTING || async_started == ASYNC_STOPPING)
		wait_for_change();
	if (async_started == ASYNC_STARTED) {
		set_state(ASYNC_STOPPING);
		pthread_mutex_unlock(&async_lock);
		/* Releasing the context waits for a handler that is running; none runs after it. */
		marlet_deinit_async();
		async_request.store(nullptr);
		pthread_mutex_lock(&async_lock);
		set_state(ASYNC_STOPPED);
	}
	pthread_mutex_unlock(&async_lock);
	marlet_free_reply_buffer(req);
	return 0;
}
