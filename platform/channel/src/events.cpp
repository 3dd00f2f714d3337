/*
 * Vendor events: one queue per live context, delivered in order by the
 * context's event thread.  Events emitted before the thread starts wait in
 * the queue, as they would in a netlink socket's receive buffer.
 */
#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include "chan_internal.h"

namespace chan {

namespace {

/* The context whose event thread this is (null on other threads). */
thread_local state *t_self;

/*
 * Where the data starts in an event's allocation: 8-byte aligned (calloc's
 * block is), since callbacks read netlink attribute headers from it in place.
 */
constexpr size_t EVENT_DATA_OFFSET = (sizeof(event) + 7) & ~size_t{7};

event *event_copy(const char *ifname, uint32_t sub_cmd, const void *data, size_t len)
{
	size_t name_len = strlen(ifname);
	auto *ev = static_cast<event *>(calloc(1, EVENT_DATA_OFFSET + len + name_len + 1));
	if (!ev)
		return nullptr;
	ev->sub_cmd = sub_cmd;
	ev->len = len;
	ev->data = reinterpret_cast<uint8_t *>(ev) + EVENT_DATA_OFFSET;
	if (len)
		memcpy(ev->data, data, len);
	ev->ifname = reinterpret_cast<char *>(ev->data + len);
	memcpy(ev->ifname, ifname, name_len + 1);
	return ev;
}

/* Caller holds g_lock. */
event *queue_pop(state *st)
{
	event *ev = st->head;
	st->head = ev->next;
	if (!st->head)
		st->tail = nullptr;
	st->queued--;
	return ev;
}

bool queue_push(state *st, event *ev)
{
	if (st->queued >= EVENT_QUEUE_LIMIT)
		return false;
	if (st->tail)
		st->tail->next = ev;
	else
		st->head = ev;
	st->tail = ev;
	st->queued++;
	pthread_cond_signal(&st->wake);
	return true;
}

} /* namespace */

static void *event_main(void *arg)
{
	auto *st = static_cast<state *>(arg);
	t_self = st;
	pthread_mutex_lock(&g_lock);
	for (;;) {
		while (!st->stop && !st->head)
			pthread_cond_wait(&st->wake, &g_lock);
		if (st->stop)
			break;
		event *ev = queue_pop(st);
		/* Read at delivery time; the context is valid until stop is set. */
		wifi_event_cb cb = st->ctx->event_cb;
		if (cb) {
			st->delivering = true;
			g_in_callback++;
			pthread_mutex_unlock(&g_lock);
			cb(ev->ifname, ev->sub_cmd, ev->data, ev->len);
			pthread_mutex_lock(&g_lock);
			st->delivering = false;
			g_in_callback--;
		}
		free(ev);
		pthread_cond_broadcast(&g_idle);
	}
	bool orphaned = st->orphaned;
	pthread_mutex_unlock(&g_lock);
	if (orphaned)
		state_free(st);
	t_self = nullptr;
	return nullptr;
}

void events_shutdown(state *st)
{
	pthread_mutex_lock(&g_lock);
	st->stop = true;
	pthread_cond_signal(&st->wake);
	bool started = st->started;
	if (started && st == t_self) {
		/* Destroyed from its own callback: the thread cannot join itself. */
		st->orphaned = true;
		pthread_detach(st->thread);
		pthread_mutex_unlock(&g_lock);
		return;
	}
	pthread_mutex_unlock(&g_lock);
	if (started)
		pthread_join(st->thread, nullptr);
	state_free(st);
}

} /* namespace chan */

using namespace chan;

CHAN_EXPORT int wifi_nl80211_start_event_thread(struct wifi_cmd_context *ctx)
{
	if (!ctx)
		return -EINVAL;
	pthread_mutex_lock(&g_lock);
	scope_exit unlock([] { pthread_mutex_unlock(&g_lock); });
	state *st = find_live_locked(ctx);
	if (!st)
		return -EBADF;
	if (st->started)
		return 0;
	int rc = pthread_create(&st->thread, nullptr, event_main, st);
	if (rc != 0)
		return -rc;
	st->started = true;
	return 0;
}

CHAN_EXPORT int wifi_chan_emit_event(const char *ifname, uint32_t sub_cmd, const void *data,
				     size_t len)
{
	if (!ifname || (!data && len))
		return -EINVAL;
	int queued = 0;
	pthread_mutex_lock(&g_lock);
	for (state *st = g_live; st; st = st->next_live) {
		event *ev = st->queued < EVENT_QUEUE_LIMIT ? event_copy(ifname, sub_cmd, data, len)
							   : nullptr;
		if (ev && queue_push(st, ev)) {
			queued++;
		} else {
			free(ev);
			g_dropped++;
		}
	}
	pthread_mutex_unlock(&g_lock);
	return queued;
}

CHAN_EXPORT void wifi_chan_flush_events(void)
{
	pthread_mutex_lock(&g_lock);
	for (;;) {
		/* An event thread flushing from its callback waits for the others only. */
		unsigned own = t_self && t_self->delivering ? 1 : 0;
		bool busy = g_in_callback > own;
		for (state *st = g_live; st && !busy; st = st->next_live)
			busy = st != t_self && st->started && st->head;
		if (!busy)
			break;
		pthread_cond_wait(&g_idle, &g_lock);
	}
	pthread_mutex_unlock(&g_lock);
}

CHAN_EXPORT unsigned long wifi_chan_dropped_events(void)
{
	pthread_mutex_lock(&g_lock);
	unsigned long n = g_dropped;
	pthread_mutex_unlock(&g_lock);
	return n;
}
