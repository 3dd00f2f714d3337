/*
 * drovik: firmware statistics library.
 *
 * The library knows no statistics format of its own.  Statistics modules
 * register a `drovik_module` record that builds a firmware request from text
 * arguments and knows how to find, cut and print the type-length-value (TLV)
 * stream of the firmware's reply.  A host submits a request as text
 * arguments (argument 0: command name, argument 1: wireless interface, then
 * the module's own arguments, optionally ending with "--wmi" or with
 * "--halphy_subid" and a value); the library queues it with the host's
 * collector, whose worker later runs the request service.  The service
 * chooses the module by those last arguments:
 *
 *   no option                        "htt_fw_stats"
 *   last argument "--wmi"            "wmi_fw_stats"
 *   "--halphy_subid" last or second  "wmi_halphy_stats"
 *
 * (case-insensitive, exact length), sends the module's request to the driver
 * and reassembles the reply's TLV stream from the driver's events.  Either
 * the module prints the reply event by event (no host callback), or the
 * host's callback receives a `drovik_result`, walks it with
 * drovik_get_next_tlv(), prints TLVs with drovik_print() and frees it with
 * drovik_free().
 *
 * Threads: the library takes no lock and serves one request at a time per
 * process.  Register and unregister modules from one thread, never while a
 * request is being served.  A request whose service starts while another
 * one's runs (on another collector thread, or from the host's callback) is
 * refused: a message on standard output, NULL to its callback, and the
 * request being served goes on untouched.
 */
#ifndef DROVIK_H
#define DROVIK_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#ifndef DROVIK_EXPORT
#define DROVIK_EXPORT __attribute__((visibility("default")))
#endif

/*
 * Result codes: negative errno values, named here as the contracts below
 * name them, and the library's other failure.
 */
#define DROVIK_ERR_FAIL (-1)   /* other failure: no such module, no MAC address */
#define DROVIK_ERR_IO (-5)     /* -EIO: a driver command or set-up failed */
#define DROVIK_ERR_NOMEM (-12) /* -ENOMEM: out of memory */
#define DROVIK_ERR_BUSY (-16)  /* -EBUSY: no complete reply in time; another request runs */
#define DROVIK_ERR_INVAL (-22) /* -EINVAL: invalid argument; a broken reply */

/* Room in a request: arguments and bytes per argument (NUL included). */
#define DROVIK_MAX_ARGS 10
#define DROVIK_ARG_LEN 50
/* Slots of a result. */
#define DROVIK_MAX_BUFS 10
/* Bytes of an interface name field. */
#define DROVIK_IFNAME_LEN 16

/*
 * A statistics module.  The module owns the record and keeps it alive (and
 * unchanged but for the fields the library writes) while it is registered,
 * and after that for as long as a host may still walk or print a result it
 * served: current_module keeps pointing to the module of the last request
 * (unregistering does not clear it) and drovik_get_next_tlv() and
 * drovik_print() call through it.  The library never frees the record.
 * Every callback below is required; each runs on the thread named with it.
 */
typedef struct drovik_module {
	/* Registry link: written by the library, leave it alone. */
	struct drovik_module *next;
	/* Lookup key, NUL-terminated; "htt_fw_stats", "wmi_fw_stats" or
	 * "wmi_halphy_stats" to be chosen by requests.  Must not be NULL. */
	const char *name;
	/* Service thread.  Prints the module's own usage; called after
	 * parse_args() refused the arguments. */
	void (*usage)(int argc, char **argv);
	/* The module's own word; the library never reads or writes it. */
	uint32_t module_priv;
	/* Service thread.  Allocates the firmware request buffer and writes
	 * its length (the length sent for "htt_fw_stats").  Returns the
	 * buffer, or NULL on failure.  The buffer stays the module's: the
	 * library hands it back to free_request() when the request is done. */
	void *(*alloc_request)(uint32_t *len);
	/* Service thread.  Fills the buffer from the arguments (argv[0] up to
	 * argv[argc - 1], each a NUL-terminated text) and writes the request
	 * length (the length sent for "wmi_fw_stats" and "wmi_halphy_stats";
	 * at most the buffer's size).  `value` is the driver value (0 for
	 * "htt_fw_stats"; for the others the driver's parameter, or -EIO (-5)
	 * when it could not be read).  Returns 0 on success, anything else
	 * refuses the arguments.  The texts are valid only during the call. */
	int (*parse_args)(void *buf, int argc, char **argv, uint32_t *len, int value);
	/* Service thread.  Releases a buffer of alloc_request(). */
	void (*free_request)(void *buf);
	/* Service thread.  Identifier that the reply events of the request
	 * just built carry (see get_event_request_id). */
	int (*get_request_id)(void);
	/* Event thread, only when the host gave no callback.  Prints one
	 * reply event (`len` bytes at `data`, valid only during the call).
	 * Returns 1 for the last event of the reply, else 0. */
	int (*print_event)(uint8_t *data, uint32_t len);
	/* Event thread.  Returns the request identifier that the event (`len`
	 * bytes at `data`) carries.  Must read nothing past `len` bytes. */
	int (*get_event_request_id)(uint8_t *data, uint32_t len);
	/* Any thread of the host (through drovik_print()).  Prints one TLV;
	 * the header is complete and the whole TLV, as get_tlv_len() gives
	 * it, lies in the result.  `print_ctx` holds the host's context.
	 * What it returns, drovik_print() returns to the host. */
	int (*print_tlv)(void *tlv);
	/* Event thread, only when the host gave a callback.  Finds the TLV
	 * stream inside a reply event: on entry `*len` is the event's length,
	 * on return the stream's; returns the stream's start, which must lie
	 * inside the event with the stream not running past it (NULL with a
	 * length of 0: no stream).  Sets `*last` to 1 on the last event of the
	 * reply, else 0.  The host gets NULL for a reply whose TLVs need more
	 * than 10 result slots (the bytes of each event take one, each TLV cut
	 * across two events one more), that has a TLV cut across three events,
	 * or that ends inside a TLV. */
	void *(*get_tlv_payload)(uint8_t *data, uint32_t *len, int *last);
	/* Event thread and host threads.  Full length in bytes, header
	 * included, of the TLV starting at `tlv`; reads only the header
	 * (tlv_hdr_len bytes, which are always there).  0 is an error. */
	uint32_t (*get_tlv_len)(void *tlv);
	/* How many 1 ms waits the service makes for the reply's last event. */
	int32_t timeout_ms;
	/* Written by drovik_print() before each print_tlv() call. */
	void *print_ctx;
	/* Size in bytes of a TLV header. */
	uint32_t tlv_hdr_len;
} drovik_module;

/* One slot of a result: `data` is owned by the result; its first `len`
 * bytes are complete TLVs. */
struct drovik_buf {
	uint8_t *data;
	int32_t len;
};

/*
 * A reply handed to the host's callback.  It belongs to the host, which
 * reads it with drovik_get_next_tlv() and releases it with drovik_free().
 */
typedef struct drovik_result {
	struct drovik_buf bufs[DROVIK_MAX_BUFS];
	int32_t count;   /* slots in use */
	int32_t cur_buf; /* walk position: slot */
	int32_t cur_off; /* walk position: offset in that slot */
	int32_t end;     /* 1 when the walk has passed the last TLV */
} drovik_result;

/* Result callbacks.  `result` is NULL when the request failed. */
typedef void (*drovik_result_cb)(drovik_result *result);
typedef void (*drovik_token_cb)(drovik_result *result, void *token);

/*
 * A queued request: the library's copy of the host's arguments.  Allocated
 * by the entry points and freed by the service; hosts never see one.
 */
typedef struct drovik_request {
	int32_t argc;
	char args[DROVIK_MAX_ARGS][DROVIK_ARG_LEN];
	char *argv[DROVIK_MAX_ARGS];    /* entry i addresses args[i] */
	drovik_result_cb callback;      /* drovik_get_with_text_args() */
	void *token;                    /* passed back to token_callback */
	drovik_token_cb token_callback; /* drovik_get_with_text_args_token() */
} drovik_request;

/*
 * Reply context of the request being served (one per process).  Written by
 * the service and by the event thread; hosts may read it after a request.
 */
struct drovik_api_ctx {
	/* First 16 bytes of argument 1: no NUL when it has 16 characters or more. */
	char ifname[DROVIK_IFNAME_LEN];
	int32_t request_id;    /* from the module's get_request_id() */
	int32_t done;          /* 1 once the last reply event was handled */
	uint8_t *pending_tlv;  /* start of a cut TLV, or NULL */
	int32_t pending_len;   /* its bytes held so far */
	int32_t remaining_len; /* its bytes still missing */
	int32_t status;        /* 0, or -EINVAL (-22) after a reassembly error */
	drovik_result *result; /* reply being collected, or NULL */
};

/* Registered modules, most recently registered first.  NULL at load. */
DROVIK_EXPORT extern drovik_module *modulelist;
/*
 * Module looked up by the last request that got as far as choosing one
 * (NULL when its module was not registered); NULL until then.
 */
DROVIK_EXPORT extern drovik_module *current_module;
DROVIK_EXPORT extern struct drovik_api_ctx drovik_api_ctx;

/*
 * Registers `module` at the head of the list.  `size` must be
 * sizeof(drovik_module) (64 on the target): a record of another size ends
 * the process with status 255 after a message on standard error.  Returns
 * 0, or -EINVAL (-22) when `module` is NULL or already registered (list
 * unchanged).
 */
DROVIK_EXPORT int drovik_module_register(drovik_module *module, uint32_t size);
/*
 * Unlinks the first registered module whose name equals `module`'s name.
 * Returns 0, or DROVIK_ERR_FAIL (-1) when none has it (list unchanged).
 * The unlinked record is left as it is.
 */
DROVIK_EXPORT int drovik_module_unregister(drovik_module *module);
/* First module in list order named exactly `name` (case-sensitive), or NULL. */
DROVIK_EXPORT drovik_module *drovik_module_get(const char *name);
/* Prints the generic usage text, one line per registered module, to
 * standard output.  Only argv[0] is read. */
DROVIK_EXPORT void drovik_usage(int argc, char **argv);
/*
 * Reads six bytes of two hexadecimal digits each, optionally followed by
 * one ':', from `text` into out[0..5].  Returns 0, or DROVIK_ERR_FAIL (-1)
 * at the first character that is not a hexadecimal digit (bytes before it
 * written; a failed second digit leaves the first in the byte's high four
 * bits).  A NULL `text` returns 0 and writes nothing.
 */
DROVIK_EXPORT int extract_mac_addr(uint8_t *out, const char *text);
/*
 * Copies the `argc` texts of `argv` (each cut to 49 characters) into a new
 * request and hands it to the collector `host`; `callback` later receives
 * the result (or NULL on failure), or, if it is NULL, the module prints
 * the reply.  Returns collector_insert()'s result, -ENOMEM (-12) when out
 * of memory, or -EINVAL (-22) for more than 10 arguments or a NULL argument
 * (nothing queued).
 * The texts are the caller's again when this returns.
 */
DROVIK_EXPORT int drovik_get_with_text_args(void *host, int argc, char **argv,
					    drovik_result_cb callback);
/* As drovik_get_with_text_args(), with `token_callback(result, token)`. */
DROVIK_EXPORT int drovik_get_with_text_args_token(void *host, int argc, char **argv,
						  drovik_token_cb token_callback, void *token);
/*
 * Next TLV of `result` in order, or NULL after the last one; the call after
 * that NULL starts again at the first TLV.  Uses the module of the last
 * request served.
 */
DROVIK_EXPORT void *drovik_get_next_tlv(drovik_result *result);
/* Sets the chosen module's print_ctx to `context` and returns its
 * print_tlv(tlv); DROVIK_ERR_FAIL (-1) when no module was chosen yet. */
DROVIK_EXPORT int drovik_print(void *context, void *tlv);
/* Frees `result` and the data of its used slots. */
DROVIK_EXPORT void drovik_free(drovik_result *result);

#if UINTPTR_MAX == 0xffffffffu
/* The layouts on the 32-bit target, checked by C++ and by C11 alike. */
#if defined(__cplusplus)
#define DROVIK_LAYOUT_ASSERT static_assert
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define DROVIK_LAYOUT_ASSERT _Static_assert
#endif
#ifdef DROVIK_LAYOUT_ASSERT
DROVIK_LAYOUT_ASSERT(sizeof(drovik_module) == 64, "module record is 64 bytes");
DROVIK_LAYOUT_ASSERT(__builtin_offsetof(drovik_module, alloc_request) == 16,
		     "alloc_request is field 4");
DROVIK_LAYOUT_ASSERT(__builtin_offsetof(drovik_module, get_tlv_len) == 48,
		     "get_tlv_len is field 12");
DROVIK_LAYOUT_ASSERT(__builtin_offsetof(drovik_module, tlv_hdr_len) == 60,
		     "tlv_hdr_len is field 15");
DROVIK_LAYOUT_ASSERT(__builtin_offsetof(drovik_request, argv) == 504, "argv follows the slots");
DROVIK_LAYOUT_ASSERT(__builtin_offsetof(drovik_request, callback) == 544, "callback follows argv");
DROVIK_LAYOUT_ASSERT(__builtin_offsetof(drovik_request, token_callback) == 552,
		     "token_callback last");
DROVIK_LAYOUT_ASSERT(sizeof(drovik_request) == 556, "request is 556 bytes");
DROVIK_LAYOUT_ASSERT(sizeof(drovik_result) == 96, "result is 96 bytes");
DROVIK_LAYOUT_ASSERT(__builtin_offsetof(drovik_result, count) == 80, "count follows the slots");
DROVIK_LAYOUT_ASSERT(sizeof(struct drovik_api_ctx) == 44, "reply context is 44 bytes");
DROVIK_LAYOUT_ASSERT(__builtin_offsetof(struct drovik_api_ctx, pending_tlv) == 24,
		     "pending_tlv at 24");
DROVIK_LAYOUT_ASSERT(__builtin_offsetof(struct drovik_api_ctx, result) == 40, "result at 40");
#undef DROVIK_LAYOUT_ASSERT
#endif
#endif

#ifdef __cplusplus
}
#endif

#endif /* DROVIK_H */
