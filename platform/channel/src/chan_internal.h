/*
 * Internal state of the stand-in driver command channel.
 *
 * One process-wide lock (g_lock) guards the attached backend, the list of
 * live contexts and every context's event queue and thread state.  Backend
 * functions and caller callbacks always run with the lock released, so they
 * may call back into the channel (emit events, send, destroy).
 */
#ifndef CHANNEL_CHAN_INTERNAL_H
#define CHANNEL_CHAN_INTERNAL_H

#include <pthread.h>
#include <stddef.h>
#include <stdint.h>

#include "wifi_channel.h"
#include "wifi_channel_backend.h"

#define CHAN_EXPORT extern "C" __attribute__((visibility("default")))

namespace chan {

/* Runs a clean-up on every path out of a scope; release() keeps it from running. */
template <class F> class scope_exit {
public:
	explicit scope_exit(F f) : f_(f) {}
	~scope_exit()
	{
		if (armed_)
			f_();
	}
	void release() { armed_ = false; }
	scope_exit(const scope_exit &) = delete;
	scope_exit &operator=(const scope_exit &) = delete;

private:
	F f_;
	bool armed_ = true;
};

/* A queued vendor event; the data (8-byte aligned), then the interface name, follow the record. */
struct event {
	event *next;
	uint32_t sub_cmd;
	size_t len;
	char *ifname;
	uint8_t *data;
};

/* Events queued per context before newer ones are dropped (and counted). */
inline constexpr size_t EVENT_QUEUE_LIMIT = 4096;

/* Private state of one command context (its chan_priv[0]). */
struct state {
	state *next_live;      /* g_lock */
	wifi_cmd_context *ctx; /* the caller's context; never touched once stop is set */

	event *head; /* g_lock: queue in arrival order */
	event *tail;
	size_t queued;
	pthread_cond_t wake; /* signalled on a new event and on stop */
	pthread_t thread;
	bool started;    /* g_lock */
	bool stop;       /* g_lock */
	bool delivering; /* g_lock: a callback of this context is running */
	bool orphaned;   /* g_lock: destroyed from its own callback; the thread frees */

	/* Reply attributes of the last command (words 1 and 2); caller's thread. */
	uint8_t *reply;
	size_t reply_cap;
};

struct backend_ref {
	const wifi_chan_backend *ops;
	void *user;
};

extern pthread_mutex_t g_lock;
/* Broadcast whenever a queue shrinks, a callback ends or a context goes away. */
extern pthread_cond_t g_idle;
extern state *g_live;           /* g_lock */
extern unsigned g_in_callback;  /* g_lock: event callbacks running, all contexts */
extern unsigned long g_dropped; /* g_lock */

[[nodiscard]] backend_ref backend_snapshot();
/* The live state of `ctx`, or nullptr.  Caller holds g_lock. */
[[nodiscard]] state *find_live_locked(const wifi_cmd_context *ctx);
/* The live state of `ctx`, or nullptr. */
[[nodiscard]] state *find_live(const wifi_cmd_context *ctx);
/* Room for `len` bytes of reply attributes, owned by `st`; nullptr when out of memory. */
[[nodiscard]] uint8_t *reply_space(state *st, size_t len);
/* Frees the queue, the reply buffer and the state itself.  `st` must be unreachable. */
void state_free(state *st);
/*
 * Stops the event thread of `st`, already taken off the live list, and
 * frees `st`; from the context's own callback the thread is detached and
 * frees `st` itself once the callback returns.  Caller holds no lock.
 */
void events_shutdown(state *st);

inline size_t min_size(size_t a, size_t b) { return a < b ? a : b; }

} /* namespace chan */

/* The reply sink handed to the backend for one command. */
struct wifi_reply_sink {
	enum kind_t { GENERIC, VENDOR } kind;
	wifi_cmd_desc *desc;
	chan::state *st;
};

#endif /* CHANNEL_CHAN_INTERNAL_H */
