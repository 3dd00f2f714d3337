/*
 * Driver command channel: the vendor library through which the statistics
 * libraries send vendor nl80211 commands to the Wi-Fi driver and receive its
 * vendor events.
 *
 * Only what callers pass and rely on is fixed here.  Records are laid out so
 * that on the 32-bit target every word is 32 bits wide: the socket context is
 * 68 bytes, the command context 60 bytes and the command descriptor seven
 * words.  Fields that hold an address are pointer-sized, so 64-bit build hosts
 * get natural layouts of the same records.
 */
#ifndef WIFI_CHANNEL_H
#define WIFI_CHANNEL_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

struct nl_msg;
struct nlattr;
struct wifi_cmd_desc;

/*
 * Event callback: called once per vendor event on the channel's event thread
 * with the name of the interface the event came from, the vendor
 * sub-command, and the event's vendor attribute data and its length.  The
 * data is valid only during the call.
 */
typedef void (*wifi_event_cb)(char *ifname, uint32_t sub_cmd, uint8_t *data, size_t len);

/*
 * Reply callback: called once per reply part, before the send operation
 * returns, with the descriptor of the command.  Word 0 then addresses the
 * reply data and word 3 holds its length; when word 5 is 1, words 1 and 2
 * address the reply's vendor attributes and their length.
 */
typedef void (*wifi_reply_cb)(struct wifi_cmd_desc *desc);

/*
 * Command context, zeroed by the caller before wifi_init_nl80211().
 * The channel owns every field but the two socket identifiers and the event
 * callback, which the caller sets.
 */
struct wifi_cmd_context {
	void *chan_priv[8];     /* 0: channel state */
	int32_t cmd_sock_id;    /* 32: command socket identifier */
	int32_t event_sock_id;  /* 36: event socket identifier */
	void *chan_priv2;       /* 40: channel state */
	wifi_event_cb event_cb; /* 44: event callback, or NULL */
	void *chan_priv3[3];    /* 48: channel state */
};

/*
 * Socket context: what norvis and marlet keep as their process-wide
 * `sock_ctx`.
 */
struct wifi_socket_context {
	uint8_t mode;                    /* 0: set by the caller; 0 = netlink mode unavailable */
	struct wifi_cmd_context cmd_ctx; /* 4: command context */
	int32_t sock;                    /* 64: the caller's own datagram socket */
};

/* Command descriptor: seven words, zero unless set. */
struct wifi_cmd_desc {
	void *data;              /* 0: data buffer */
	void *vendor_attrs;      /* 1: reply's vendor attributes (set by the channel) */
	size_t vendor_attrs_len; /* 2: their length in bytes (set by the channel) */
	size_t length;           /* 3: buffer length; length of reply data delivered */
	int32_t result;          /* 4: result written by the channel */
	uint32_t want_attrs;     /* 5: 1 when the reply callback reads words 1 and 2 */
	wifi_reply_cb reply_cb;  /* 6: reply callback, or NULL */
};

#if UINTPTR_MAX == 0xffffffffu && defined(__cplusplus)
static_assert(sizeof(struct wifi_cmd_context) == 60, "command context is 60 bytes");
static_assert(offsetof(struct wifi_cmd_context, cmd_sock_id) == 32, "command socket id at 32");
static_assert(offsetof(struct wifi_cmd_context, event_sock_id) == 36, "event socket id at 36");
static_assert(offsetof(struct wifi_cmd_context, event_cb) == 44, "event callback at 44");
static_assert(sizeof(struct wifi_socket_context) == 68, "socket context is 68 bytes");
static_assert(offsetof(struct wifi_socket_context, cmd_ctx) == 4, "command context at 4");
static_assert(offsetof(struct wifi_socket_context, sock) == 64, "socket slot at 64");
static_assert(sizeof(struct wifi_cmd_desc) == 28, "descriptor is seven words");
static_assert(offsetof(struct wifi_cmd_desc, result) == 16, "result is word 4");
static_assert(offsetof(struct wifi_cmd_desc, reply_cb) == 24, "reply callback is word 6");
#elif UINTPTR_MAX == 0xffffffffu && defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
_Static_assert(sizeof(struct wifi_cmd_context) == 60, "command context is 60 bytes");
_Static_assert(sizeof(struct wifi_socket_context) == 68, "socket context is 68 bytes");
_Static_assert(sizeof(struct wifi_cmd_desc) == 28, "descriptor is seven words");
#endif

/* Non-zero when the netlink (vendor command) mode is available. */
int get_config_mode_type(void);

/*
 * Sets up the command context inside `sc` with the two socket identifiers.
 * Returns 0 when ready.  The event callback of `sc->cmd_ctx` may be set
 * before or after.
 */
int init_socket_context(struct wifi_socket_context *sc, int cmd_sock_id, int event_sock_id);
/* Releases what init_socket_context() set up; no callback runs after it returns. */
void destroy_socket_context(struct wifi_socket_context *sc);
/* Starts the event thread of `sc`.  Returns 0 when events flow. */
int start_event_thread(struct wifi_socket_context *sc);

/* Sets up a zeroed command context whose socket identifiers the caller set. 0: ready. */
int wifi_init_nl80211(struct wifi_cmd_context *ctx);
/* Releases the context; no callback of it runs after this returns. */
void wifi_destroy_nl80211(struct wifi_cmd_context *ctx);
/* Starts the context's event thread.  0: events flow. */
int wifi_nl80211_start_event_thread(struct wifi_cmd_context *ctx);

/*
 * Sends generic command `sub_cmd` (under vendor command `vendor_cmd`, 74) to
 * interface `ifname` with the `len` bytes of request data at word 0.
 * Replies are copied into word 0's buffer (at most word 3 bytes each part)
 * and handed to word 6; word 4 receives the driver's result.
 * Negative: failure.
 */
int wifi_cfg80211_send_generic_command(struct wifi_cmd_context *ctx, int vendor_cmd, int sub_cmd,
				       const char *ifname, struct wifi_cmd_desc *desc, size_t len);
/*
 * Reads parameter `param` of command `cmd` from `ifname` into the buffer of
 * word 0 (at most word 3 bytes).  Words 1 and 2 then address the reply's
 * attributes (attribute 1: the value).  Negative: failure.
 */
int wifi_cfg80211_send_getparam_command(struct wifi_cmd_context *ctx, int cmd, int param,
					const char *ifname, struct wifi_cmd_desc *desc, size_t len);
/* Sets parameter `param` from the `len` bytes at word 0.  Negative: failure. */
int wifi_cfg80211_send_setparam_command(struct wifi_cmd_context *ctx, int cmd, int param,
					const char *ifname, struct wifi_cmd_desc *desc, size_t len,
					int flags);

/* Starts a vendor command message for `sub_cmd` on `ifname`; NULL on failure. */
struct nl_msg *wifi_cfg80211_prepare_command(struct wifi_cmd_context *ctx, int sub_cmd,
					     const char *ifname);
/* Opens the nested vendor data attribute; NULL on failure. */
struct nlattr *start_vendor_data(struct nl_msg *msg);
/* Closes the nest opened by start_vendor_data(). */
void end_vendor_data(struct nl_msg *msg, struct nlattr *nest);
/*
 * Sends `msg` (the channel takes it, whatever the outcome).  Each reply's
 * vendor attributes go to the descriptor's reply callback (words 1 and 2)
 * before this returns.  Negative: failure.
 */
int send_nlmsg(struct wifi_cmd_context *ctx, struct nl_msg *msg, struct wifi_cmd_desc *desc);

#ifdef __cplusplus
}
#endif

#endif /* WIFI_CHANNEL_H */
