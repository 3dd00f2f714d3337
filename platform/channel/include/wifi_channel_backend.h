/*
 * Driver backend of the stand-in driver command channel.
 *
 * The stand-in channel routes every command of every context to the one
 * attached backend (on the build machines: the simulated router).  With no
 * backend attached get_config_mode_type() returns 0 and every send fails.
 * Not part of the channel's interface to the libraries.
 *
 * Failures the channel reports itself, before or instead of the backend:
 * -EINVAL for a null or malformed argument (context, interface name,
 * descriptor, data buffer, message), -EBADF for a context that is not set
 * up, -ENODEV with no backend attached, -EOPNOTSUPP when the backend has no
 * entry for the operation, -ENOMEM.  The backend's own negative results
 * pass through unchanged.  Backend entries are called with no channel lock
 * held: they may emit events and hand reply parts.
 */
#ifndef WIFI_CHANNEL_BACKEND_H
#define WIFI_CHANNEL_BACKEND_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Collects the reply parts of one command; owned by the channel. */
struct wifi_reply_sink;

/*
 * Hands one reply part to the command's caller.  Generic commands: the
 * bytes of the part.  Vendor (send_nlmsg) commands: the reply's vendor
 * attribute stream.  Returns 0, or negative when the sink refuses it.
 */
int wifi_reply_part(struct wifi_reply_sink *sink, const void *data, size_t len);

struct wifi_chan_backend {
	/* Value of get_config_mode_type(). */
	int (*mode)(void *user);
	/*
	 * Generic command `sub_cmd` on `ifname`: `req` and `req_len` are the
	 * caller's buffer (word 0) and command length, which the channel
	 * bounds by the buffer length (`req_len` <= `buf_len`).  The backend may write
	 * into `req` (at most `buf_len` bytes, the caller's word 3) and/or
	 * hand reply parts to `sink`.  `*result` becomes word 4.  Returns 0, or
	 * negative for a failed send.
	 */
	int (*generic)(void *user, const char *ifname, int vendor_cmd, int sub_cmd, void *req,
		       size_t req_len, size_t buf_len, struct wifi_reply_sink *sink,
		       int32_t *result);
	/*
	 * Parameter read: the backend writes at most `out_len` bytes of the
	 * value to `out` and returns the number written, or negative.
	 */
	int (*getparam)(void *user, const char *ifname, int cmd, int param, void *out,
			size_t out_len);
	/* Parameter write from `len` bytes at `val`.  Returns 0 or negative. */
	int (*setparam)(void *user, const char *ifname, int cmd, int param, const void *val,
			size_t len);
	/*
	 * Vendor command `sub_cmd` on `ifname` with the vendor data attribute
	 * stream of the message (`attrs`, `attrs_len`: the nest's payload).
	 * Reply parts go to `sink`.  Returns 0, or negative for a failed send.
	 */
	int (*vendor)(void *user, const char *ifname, int sub_cmd, const void *attrs,
		      size_t attrs_len, struct wifi_reply_sink *sink);
};

/* Attaches `ops` (kept by address) with its `user` pointer; NULL detaches. */
void wifi_chan_attach_backend(const struct wifi_chan_backend *ops, void *user);

/*
 * A vendor event from the driver: queued on every live context and
 * delivered by its event thread (at once if running, else once started).
 * Returns the number of contexts it was queued on.
 */
int wifi_chan_emit_event(const char *ifname, uint32_t sub_cmd, const void *data, size_t len);

/*
 * Blocks until every event queued so far on a context whose event thread
 * runs has been delivered or dropped, and no event callback is running.
 * Events of contexts whose thread has not started stay queued and are not
 * waited for.  From an event callback it waits for the other contexts only.
 */
void wifi_chan_flush_events(void);

/*
 * Number of events dropped so far, process-wide: a context's queue holds at
 * most 4096 events and the newest beyond are dropped.
 */
unsigned long wifi_chan_dropped_events(void);

#ifdef __cplusplus
}
#endif

#endif /* WIFI_CHANNEL_BACKEND_H */
