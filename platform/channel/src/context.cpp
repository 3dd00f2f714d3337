/*
 * Backend attachment, the live-context list and the set-up and release of
 * command and socket contexts.
 */
#include <errno.h>
#include <stdlib.h>

#include "chan_internal.h"

namespace chan {

pthread_mutex_t g_lock = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t g_idle = PTHREAD_COND_INITIALIZER;
state *g_live;
unsigned g_in_callback;
unsigned long g_dropped;

namespace {
const wifi_chan_backend *g_ops;
void *g_user;
} /* namespace */

backend_ref backend_snapshot()
{
	pthread_mutex_lock(&g_lock);
	// The two pointers are copied under one hold of the lock, so a concurrent attach cannot pair
	// one backend's table with another's `user`.
	backend_ref b{g_ops, g_user};
	pthread_mutex_unlock(&g_lock);
	return b;
}

state *find_live_locked(const wifi_cmd_context *ctx)
{
	// Matches by address alone and never reads `ctx`, so a context that was never set up is simply
	// not found.
	for (state *st = g_live; st; st = st->next_live)
		if (st->ctx == ctx)
			return st;
	return nullptr;
}

state *find_live(const wifi_cmd_context *ctx)
{
	pthread_mutex_lock(&g_lock);
	state *st = find_live_locked(ctx);
	pthread_mutex_unlock(&g_lock);
	return st;
}

uint8_t *reply_space(state *st, size_t len)
{
	// A zero-length request on a fresh state would otherwise return the null `reply`, which
	// callers take for out of memory.
	if (len == 0)
		len = 1;
	if (len <= st->reply_cap)
		return st->reply;
	// Allocated before the old block goes, so a failure keeps the old buffer and capacity. Growth
	// does not carry the contents over and ends earlier `vendor_attrs` pointers into the buffer.
	auto *buf = static_cast<uint8_t *>(calloc(1, len));
	if (!buf)
		return nullptr;
	free(st->reply);
	st->reply = buf;
	st->reply_cap = len;
	return buf;
}

void state_free(state *st)
{
	for (event *ev = st->head; ev;) {
		event *next = ev->next;
		// One free is enough: the data and the name sit in the event's own allocation.
		free(ev);
		ev = next;
	}
	pthread_cond_destroy(&st->wake);
	free(st->reply);
	free(st);
}

} /* namespace chan */

using namespace chan;

CHAN_EXPORT void wifi_chan_attach_backend(const struct wifi_chan_backend *ops, void *user)
{
	pthread_mutex_lock(&g_lock);
	g_ops = ops;
	g_user = ops ? user : nullptr;
	pthread_mutex_unlock(&g_lock);
}

CHAN_EXPORT int get_config_mode_type(void)
{
	backend_ref b = backend_snapshot();
	if (!b.ops || !b.ops->mode)
		return 0;
	return b.ops->mode(b.user);
}

CHAN_EXPORT int wifi_init_nl80211(struct wifi_cmd_context *ctx)
{
	if (!ctx)
		return -EINVAL;
	pthread_mutex_lock(&g_lock);
	scope_exit unlock([] { pthread_mutex_unlock(&g_lock); });
	/* A second set-up of a live context keeps its state and its thread. */
	if (find_live_locked(ctx))
		return 0;
	// Zeroed memory means an empty queue, no thread and no reply buffer.
	auto *st = static_cast<state *>(calloc(1, sizeof(state)));
	if (!st)
		return -ENOMEM;
	if (pthread_cond_init(&st->wake, nullptr) != 0) {
		free(st);
		return -ENOMEM;
	}
	st->ctx = ctx;
	st->next_live = g_live;
	g_live = st;
	ctx->chan_priv[0] = st;
	return 0;
}

CHAN_EXPORT void wifi_destroy_nl80211(struct wifi_cmd_context *ctx)
{
	if (!ctx)
		return;
	pthread_mutex_lock(&g_lock);
	state *st = find_live_locked(ctx);
	if (st) {
		// Walks the links rather than the nodes, so the list head needs no special case.
		for (state **pp = &g_live; *pp; pp = &(*pp)->next_live) {
			if (*pp == st) {
				*pp = st->next_live;
				break;
			}
		}
		ctx->chan_priv[0] = nullptr;
		// Flush waiters must look again, as this context's queue no longer counts.
		pthread_cond_broadcast(&g_idle);
	}
	pthread_mutex_unlock(&g_lock);
	// Called unlocked because it takes g_lock itself and may join a thread that needs it.
	if (st)
		events_shutdown(st);
}

CHAN_EXPORT int init_socket_context(struct wifi_socket_context *sc, int cmd_sock_id,
				    int event_sock_id)
{
	if (!sc)
		return -EINVAL;
	sc->cmd_ctx.cmd_sock_id = cmd_sock_id;
	sc->cmd_ctx.event_sock_id = event_sock_id;
	return wifi_init_nl80211(&sc->cmd_ctx);
}

CHAN_EXPORT void destroy_socket_context(struct wifi_socket_context *sc)
{
	if (sc)
		wifi_destroy_nl80211(&sc->cmd_ctx);
}

CHAN_EXPORT int start_event_thread(struct wifi_socket_context *sc)
{
	if (!sc)
		return -EINVAL;
	return wifi_nl80211_start_event_thread(&sc->cmd_ctx);
}
