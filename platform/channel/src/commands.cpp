/*
 * Generic, get-parameter and set-parameter commands, and the reply sink
 * through which the backend hands reply parts to the caller.
 */
#include <errno.h>
#include <linux/netlink.h>
#include <string.h>

#include "chan_internal.h"

namespace chan {
namespace {

/* Attribute number of the value in a get-parameter reply. */
constexpr uint16_t GETPARAM_ATTR_VALUE = 1;

void store_u16(uint8_t *buf, size_t off, uint16_t v) { memcpy(buf + off, &v, sizeof v); }

/*
 * Writes the attribute stream of a get-parameter reply (one attribute
 * holding the value) into the context's reply buffer and points words 1
 * and 2 at it.
 */
int getparam_attrs(state *st, wifi_cmd_desc *desc, size_t value_len)
{
	size_t total = NLA_HDRLEN + NLA_ALIGN(value_len);
	if (total > UINT16_MAX)
		return -EMSGSIZE;
	uint8_t *buf = reply_space(st, total);
	if (!buf)
		return -ENOMEM;
	memset(buf, 0, total);
	store_u16(buf, 0, static_cast<uint16_t>(NLA_HDRLEN + value_len)); /* nla_len */
	store_u16(buf, 2, GETPARAM_ATTR_VALUE);                           /* nla_type */
	memcpy(buf + NLA_HDRLEN, desc->data, value_len);
	desc->vendor_attrs = buf;
	desc->vendor_attrs_len = total;
	return 0;
}

/* Common checks of the descriptor-based commands; `op` is the backend entry they need. */
template <class Fn>
int command_target(wifi_cmd_context *ctx, const char *ifname, const wifi_cmd_desc *desc,
		   Fn wifi_chan_backend::*op, state **st, backend_ref *b)
{
	if (!ctx || !ifname || !desc || !desc->data)
		return -EINVAL;
	*st = find_live(ctx);
	if (!*st)
		return -EBADF;
	*b = backend_snapshot();
	if (!b->ops)
		return -ENODEV;
	if (!(b->ops->*op))
		return -EOPNOTSUPP;
	return 0;
}

} /* namespace */
} /* namespace chan */

using namespace chan;

CHAN_EXPORT int wifi_reply_part(struct wifi_reply_sink *sink, const void *data, size_t len)
{
	if (!sink || !sink->desc || (!data && len))
		return -EINVAL;
	wifi_cmd_desc *desc = sink->desc;
	if (sink->kind == wifi_reply_sink::GENERIC) {
		/* Never more than the caller's word 3 as it stands now. */
		size_t n = min_size(len, desc->length);
		if (n)
			memmove(desc->data, data, n);
		desc->length = n;
	} else {
		uint8_t *buf = reply_space(sink->st, len);
		if (!buf)
			return -ENOMEM;
		if (len)
			memcpy(buf, data, len);
		desc->vendor_attrs = buf;
		desc->vendor_attrs_len = len;
		desc->length = len;
	}
	if (desc->reply_cb)
		desc->reply_cb(desc);
	return 0;
}

CHAN_EXPORT int wifi_cfg80211_send_generic_command(struct wifi_cmd_context *ctx, int vendor_cmd,
						   int sub_cmd, const char *ifname,
						   struct wifi_cmd_desc *desc, size_t len)
{
	state *st;
	backend_ref b;
	int rc = command_target(ctx, ifname, desc, &wifi_chan_backend::generic, &st, &b);
	if (rc < 0)
		return rc;
	wifi_reply_sink sink{wifi_reply_sink::GENERIC, desc, st};
	int32_t result = 0;
	/* The request is read from the caller's buffer, which is word 3 long. */
	size_t buf_len = desc->length;
	rc = b.ops->generic(b.user, ifname, vendor_cmd, sub_cmd, desc->data, min_size(len, buf_len),
			    buf_len, &sink, &result);
	if (rc < 0)
		return rc;
	desc->result = result;
	return 0;
}

CHAN_EXPORT int wifi_cfg80211_send_getparam_command(struct wifi_cmd_context *ctx, int cmd,
						    int param, const char *ifname,
						    struct wifi_cmd_desc *desc, size_t len)
{
	(void)len; /* the value is bounded by the buffer length, word 3 */
	state *st;
	backend_ref b;
	int rc = command_target(ctx, ifname, desc, &wifi_chan_backend::getparam, &st, &b);
	if (rc < 0)
		return rc;
	size_t cap = desc->length;
	int n = b.ops->getparam(b.user, ifname, cmd, param, desc->data, cap);
	if (n < 0)
		return n;
	size_t got = min_size(static_cast<size_t>(n), cap);
	rc = getparam_attrs(st, desc, got);
	if (rc < 0)
		return rc;
	desc->length = got;
	if (desc->reply_cb)
		desc->reply_cb(desc);
	return 0;
}

CHAN_EXPORT int wifi_cfg80211_send_setparam_command(struct wifi_cmd_context *ctx, int cmd,
						    int param, const char *ifname,
						    struct wifi_cmd_desc *desc, size_t len,
						    int flags)
{
	(void)flags;
	state *st;
	backend_ref b;
	int rc = command_target(ctx, ifname, desc, &wifi_chan_backend::setparam, &st, &b);
	if (rc < 0)
		return rc;
	rc = b.ops->setparam(b.user, ifname, cmd, param, desc->data, min_size(len, desc->length));
	return rc < 0 ? rc : 0;
}
