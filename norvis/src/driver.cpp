/*
 * Driver queries: statistics requests and integer parameters, through vendor
 * commands of the driver command channel or through the driver's private
 * ioctls, as cfg80211_enabled selects for the service run.
 */
#include <err.h>
#include <errno.h>
#include <string.h>
#include <sys/ioctl.h>

#include <netlink/attr.h>

#include "norvis_internal.h"

extern "C" {
NORVIS_EXPORT struct nla_policy wlan_cfg80211_get_params_policy[2] = {
	{NLA_UNSPEC, 0, 0},
	{NLA_U32, 0, 0},
};
}

namespace norvis {

namespace {

int getparam_vendor(const char *ifname, int param)
{
	int32_t value = 0;
	wifi_cmd_desc desc = {};
	desc.data = &value;
	desc.length = sizeof value;
	if (wifi_cfg80211_send_getparam_command(&norvis_sock_ctx.cmd_ctx, PARAM_CMD, param, ifname,
						&desc, sizeof value) < 0) {
		fprintf(stderr, "Couldn't send NL command\n");
		return -EIO;
	}
	return value;
}

/*
 * A failing parameter ioctl (typically an interface that vanished since
 * discovery) is reported like errx() would and answered with -EIO, the
 * result of a failed vendor command, instead of ending the host process.
 */
int getparam_ioctl(const priv_request &name_req, int param)
{
	priv_request req = name_req;
	req.f.data.value = param;
	if (ioctl(norvis_sock_ctx.sock, IOCTL_GETPARAM, &req) < 0) {
		warnx("unable to send comamnd");
		return -EIO;
	}
	return load_s32(req.raw, offsetof(priv_request_fields, data));
}

} /* namespace */

int send_driver_command(const char *ifname, void *data, size_t len, int generic_cmd,
			unsigned long ioctl_cmd)
{
	if (cfg80211_enabled) {
		wifi_cmd_desc desc = {};
		desc.data = data;
		desc.length = len;
		if (wifi_cfg80211_send_generic_command(&norvis_sock_ctx.cmd_ctx, GENERIC_VENDOR_CMD,
						       generic_cmd, ifname, &desc, len) < 0) {
			fprintf(stderr, "Couldn't send NL command\n");
			return -EIO;
		}
		return desc.result;
	}
	priv_request req;
	memset(&req, 0, sizeof req);
	if (bounded_copy(req.f.name, ifname, sizeof req.f.name) >= sizeof req.f.name) {
		fprintf(stderr, "Error creating ifname \n");
		return OTHER_FAILURE;
	}
	req.f.data.addr = data;
	if (ioctl(norvis_sock_ctx.sock, ioctl_cmd, &req) < 0) {
		fprintf(stderr, "send command failed: %d \n", static_cast<int>(ioctl_cmd));
		return -EIO;
	}
	return 0;
}

int get_vap_priv_int_param(const char *ifname, int param)
{
	if (cfg80211_enabled)
		return getparam_vendor(ifname, param);
	priv_request req;
	memset(&req, 0, sizeof req);
	if (bounded_copy(req.f.name, ifname, sizeof req.f.name) >= sizeof req.f.name) {
		fprintf(stderr, NORVIS_IFNAME_ERR, "get_vap_priv_int_param", 1312);
		return OTHER_FAILURE;
	}
	return getparam_ioctl(req, param);
}

int get_radio_priv_int_param(const char *ifname, int param)
{
	param |= RADIO_PARAM_BIT;
	if (cfg80211_enabled)
		return getparam_vendor(ifname, param);
	priv_request req;
	memset(&req, 0, sizeof req);
	if (bounded_copy(req.f.name, ifname, sizeof req.f.name) >= sizeof req.f.name) {
		fprintf(stderr, "Error creating ifname \n");
		return OTHER_FAILURE;
	}
	return getparam_ioctl(req, param);
}

} /* namespace norvis */

NORVIS_EXPORT void cfg80211_parse_param(struct wifi_cmd_desc *desc)
{
	struct nlattr *tb[2] = {};
	nla_parse(tb, 1, static_cast<struct nlattr *>(desc->vendor_attrs),
		  static_cast<int>(desc->vendor_attrs_len), wlan_cfg80211_get_params_policy);
	int32_t value;
	if (tb[1]) {
		value = static_cast<int32_t>(nla_get_u32(tb[1]));
	} else {
		fprintf(stderr, "\n Invalid value. Failed to get the value form driver!");
		value = -EINVAL;
	}
	memcpy(desc->data, &value, sizeof value);
}
