/*
 * Vendor nl80211 messages: built with libnl like the real channel builds
 * them, then decoded again on "send" and handed to the backend.
 */
#include <errno.h>
#include <linux/nl80211.h>
#include <netlink/attr.h>
#include <netlink/genl/genl.h>
#include <netlink/msg.h>
#include <string.h>

#include "chan_internal.h"

/* The automatic port of a message: NL_AUTO_PORT in libnl-3, NL_AUTO_PID in
 * libnl-tiny; the same value, 0, in both. */
#if !defined(NL_AUTO_PORT) && defined(NL_AUTO_PID)
#define NL_AUTO_PORT NL_AUTO_PID
#endif

namespace chan {
namespace {

/* There is no kernel: the nl80211 family gets a fixed id, the driver a fixed OUI. */
constexpr int NL80211_FAMILY_ID = 0x24;
constexpr uint32_t DRIVER_VENDOR_OUI = 0x02f1e0;

/* A string attribute whose payload ends in its NUL; nullptr otherwise. */
const char *attr_string(const nlattr *a)
{
	if (!a || nla_len(a) <= 0)
		return nullptr;
	const char *s = static_cast<const char *>(nla_data(a));
	return s[nla_len(a) - 1] == '\0' ? s : nullptr;
}

bool attr_u32(const nlattr *a, uint32_t *v)
{
	if (!a || nla_len(a) < static_cast<int>(sizeof(uint32_t)))
		return false;
	memcpy(v, nla_data(a), sizeof *v);
	return true;
}

} /* namespace */
} /* namespace chan */

using namespace chan;

CHAN_EXPORT struct nl_msg *wifi_cfg80211_prepare_command(struct wifi_cmd_context *ctx, int sub_cmd,
							 const char *ifname)
{
	if (!ctx || !ifname || !find_live(ctx))
		return nullptr;
	nl_msg *msg = nlmsg_alloc();
	if (!msg)
		return nullptr;
	scope_exit drop([msg] { nlmsg_free(msg); });
	if (!genlmsg_put(msg, NL_AUTO_PORT, NL_AUTO_SEQ, NL80211_FAMILY_ID, 0, 0,
			 NL80211_CMD_VENDOR, 0))
		return nullptr;
	if (nla_put_string(msg, NL80211_ATTR_IFNAME, ifname) < 0 ||
	    nla_put_u32(msg, NL80211_ATTR_VENDOR_ID, DRIVER_VENDOR_OUI) < 0 ||
	    nla_put_u32(msg, NL80211_ATTR_VENDOR_SUBCMD, static_cast<uint32_t>(sub_cmd)) < 0)
		return nullptr;
	drop.release();
	return msg;
}

CHAN_EXPORT struct nlattr *start_vendor_data(struct nl_msg *msg)
{
	return msg ? nla_nest_start(msg, NL80211_ATTR_VENDOR_DATA) : nullptr;
}

CHAN_EXPORT void end_vendor_data(struct nl_msg *msg, struct nlattr *nest)
{
	if (msg && nest)
		nla_nest_end(msg, nest);
}

CHAN_EXPORT int send_nlmsg(struct wifi_cmd_context *ctx, struct nl_msg *msg,
			   struct wifi_cmd_desc *desc)
{
	if (!msg)
		return -EINVAL;
	scope_exit drop([msg] { nlmsg_free(msg); });
	if (!ctx || !desc)
		return -EINVAL;
	state *st = find_live(ctx);
	if (!st)
		return -EBADF;
	backend_ref b = backend_snapshot();
	if (!b.ops)
		return -ENODEV;
	if (!b.ops->vendor)
		return -EOPNOTSUPP;

	nlmsghdr *nlh = nlmsg_hdr(msg);
	if (nlh->nlmsg_type != NL80211_FAMILY_ID || !genlmsg_valid_hdr(nlh, 0))
		return -EINVAL;
	auto *gnlh = static_cast<genlmsghdr *>(nlmsg_data(nlh));
	if (gnlh->cmd != NL80211_CMD_VENDOR)
		return -EINVAL;
	nlattr *tb[NL80211_ATTR_MAX + 1];
	int rc = genlmsg_parse(nlh, 0, tb, NL80211_ATTR_MAX, nullptr);
	if (rc < 0)
		return rc;
	const char *ifname = attr_string(tb[NL80211_ATTR_IFNAME]);
	uint32_t oui, sub_cmd;
	if (!ifname || !attr_u32(tb[NL80211_ATTR_VENDOR_ID], &oui) || oui != DRIVER_VENDOR_OUI ||
	    !attr_u32(tb[NL80211_ATTR_VENDOR_SUBCMD], &sub_cmd))
		return -EINVAL;
	const void *attrs = nullptr;
	size_t attrs_len = 0;
	if (const nlattr *data = tb[NL80211_ATTR_VENDOR_DATA]) {
		attrs = nla_data(data);
		attrs_len = static_cast<size_t>(nla_len(data));
	}
	wifi_reply_sink sink{wifi_reply_sink::VENDOR, desc, st};
	rc = b.ops->vendor(b.user, ifname, static_cast<int>(sub_cmd), attrs, attrs_len, &sink);
	return rc < 0 ? rc : 0;
}
