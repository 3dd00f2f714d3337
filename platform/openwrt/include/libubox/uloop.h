/*
 * Stand-in for libubox's event loop: timers, the cancellation flag and the
 * signal handling of uloop_init/uloop_done.  File descriptors other than
 * the loop's own wake-up pipe are not supported.
 *
 * Like the original header this one has no extern "C" guard: C++ users
 * wrap the include.
 */
#ifndef LIBUBOX_ULOOP_H
#define LIBUBOX_ULOOP_H

#include <stdbool.h>
#include <stdint.h>
#include <sys/time.h>

#include "list.h"

struct uloop_timeout;
typedef void (*uloop_timeout_handler)(struct uloop_timeout *t);

/* The user sets cb and zero-fills the rest; pending may be read. */
struct uloop_timeout {
	struct list_head list;
	bool pending;
	uloop_timeout_handler cb;
	struct timeval time; /* absolute expiry, CLOCK_MONOTONIC */
};

/* Set to leave uloop_run; cleared again when uloop_run_timeout starts. */
extern bool uloop_cancelled;
/* Whether uloop_init takes over SIGCHLD (default true). */
extern bool uloop_handle_sigchld;

/*
 * Creates the loop's descriptors (idempotent) and installs handlers for
 * SIGINT, SIGTERM (and SIGCHLD) where their disposition is SIG_DFL, and
 * ignores SIGPIPE if it is SIG_DFL.  A handler installed before is kept.
 * Returns 0 or -1.
 */
int uloop_init(void);

/*
 * Runs the loop: fires due timers earliest first (each un-pended before
 * its callback, so the callback may re-arm it), then waits for the next
 * one.  timeout < 0 loops until uloop_cancelled is set; timeout >= 0 makes
 * one pass waiting at most timeout ms.  Returns the number of the signal
 * if uloop's own handler stopped the loop, else 0.
 */
int uloop_run_timeout(int timeout);

LIST_INLINE int uloop_run(void) { return uloop_run_timeout(-1); }

LIST_INLINE void uloop_end(void) { uloop_cancelled = true; }

/* Restores the signals it took, closes its descriptors and un-pends every
 * timer without calling it. */
void uloop_done(void);

/* Inserts a timer that is not pending; -1 if it is. */
int uloop_timeout_add(struct uloop_timeout *timeout);
/* (Re-)arms the timer to fire msecs from now; returns 0. */
int uloop_timeout_set(struct uloop_timeout *timeout, int msecs);
/* Un-pends the timer without calling it; -1 if it was not pending. */
int uloop_timeout_cancel(struct uloop_timeout *timeout);
/* Milliseconds until the timer fires, or -1 if it is not pending. */
int64_t uloop_timeout_remaining64(struct uloop_timeout *timeout);

#endif
