/*
 * Station listing: one node per station-information entry of a VAP's
 * station list, asked for by a vendor command (the reply comes in parts,
 * through station_list_reply_handler) or by the private ioctl.
 *
 * Nodes are appended at the tail the walk keeps, so a list costs the same
 * per station however many parts or stations it has.
 */
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>

#include "norvis_internal.h"

namespace norvis {

vaplevel_stats *enum_target_vap;

namespace {

/* Tail of enum_target_vap's node list between reply parts. */
node_tail enum_target_tail;

stats_hdr *last_child(stats_hdr *parent)
{
	stats_hdr *last = parent->child;
	while (last && last->next)
		last = last->next;
	return last;
}

/* Station list through the private ioctl, growing the buffer while it comes back full. */
int list_stations_ioctl(vaplevel_stats *vap, int sock, uint8_t **bufp)
{
	size_t size = STA_LIST_LEN;
	priv_request req;
	for (;;) {
		memset(&req, 0, sizeof req);
		bounded_copy(req.f.name, vap->ifname, sizeof req.f.name);
		req.f.data.addr = *bufp;
		req.f.size = static_cast<uint16_t>(size);
		if (ioctl(sock, IOCTL_STA_LIST, &req) < 0) {
			perror("IEEE80211_IOCTL_STA_INFO");
			return 1;
		}
		if (req.f.size != size)
			break;
		/* The list may not have fit: offer a little more, within the 16-bit size. */
		if (size + STA_LIST_GROW > UINT16_MAX) {
			errno = EOVERFLOW;
			perror("IEEE80211_IOCTL_STA_INFO");
			return 1;
		}
		size += STA_LIST_GROW;
		auto *grown = static_cast<uint8_t *>(realloc(*bufp, size));
		if (!grown) {
			fprintf(stderr,
				"norvis: Error - Unable to allocate memory for node information\n");
			return OTHER_FAILURE;
		}
		*bufp = grown;
	}
	size_t filled = req.f.size < size ? req.f.size : size;
	return station_list_walk(vap, *bufp, filled) < 0 ? OTHER_FAILURE : 0;
}

} /* namespace */

void set_enum_target(vaplevel_stats *vap)
{
	enum_target_vap = vap;
	enum_target_tail = {vap, vap ? last_child(&vap->hdr) : nullptr};
}

int nodestats_hierarchy_init(vaplevel_stats *vap, int sock)
{
	auto *buf = static_cast<uint8_t *>(calloc(1, STA_LIST_LEN));
	if (!buf) {
		fprintf(stderr, "norvis: Error - Unable to allocate memory for node information\n");
		return OTHER_FAILURE;
	}
	scope_exit free_buf([&buf] { free(buf); });

	if (!cfg80211_enabled)
		return list_stations_ioctl(vap, sock, &buf);

	int mode = get_vap_priv_int_param(vap->ifname, PARAM_STA_LIST_MODE);
	int cmd = mode == STA_LIST_MODE_PRIMARY ? GENERIC_STA_LIST
		  : mode == STA_LIST_MODE_ALT   ? GENERIC_STA_LIST_ALT
						: 0;
	if (cmd) {
		wifi_cmd_desc desc = {};
		desc.data = buf;
		desc.length = STA_LIST_REPLY_LEN;
		desc.reply_cb = station_list_reply_handler;
		set_enum_target(vap);
		wifi_cfg80211_send_generic_command(&norvis_sock_ctx.cmd_ctx, GENERIC_VENDOR_CMD,
						   cmd, vap->ifname, &desc, STA_LIST_REPLY_LEN);
		set_enum_target(nullptr);
	}
	return 0;
}

int station_list_walk(node_tail *to, const uint8_t *buf, size_t len)
{
	int made = 0;
	size_t pos = 0;
	while (len - pos >= STA_INFO_LEN) {
		uint16_t entry_len = load_u16(buf, pos + STA_INFO_ENTRY_LEN);
		if (entry_len == 0 || entry_len > len - pos)
			break;
		auto *node = static_cast<nodelevel_stats *>(calloc(1, sizeof(nodelevel_stats)));
		if (!node) {
			fprintf(stderr,
				"norvis: Error - Unable to allocate memory for node stats\n");
			return OTHER_FAILURE;
		}
		node->hdr.type = STATS_LEVEL_NODE;
		node->hdr.gathered = 0;
		memcpy(node->macaddr, buf + pos + STA_INFO_MAC, 6);
		memcpy(node->sta_info, buf + pos, STA_INFO_LEN);
		node->hdr.parent = &to->vap->hdr;
		node->hdr.prev = to->last;
		if (to->last)
			to->last->next = &node->hdr;
		else
			to->vap->hdr.child = &node->hdr;
		to->last = &node->hdr;
		made++;
		pos += entry_len;
	}
	return made;
}

int station_list_walk(vaplevel_stats *vap, const uint8_t *buf, size_t len)
{
	node_tail to = {vap, last_child(&vap->hdr)};
	return station_list_walk(&to, buf, len);
}

void station_list_reply_handler(wifi_cmd_desc *desc)
{
	if (!desc || !desc->data || desc->length < STA_INFO_LEN)
		return;
	if (enum_target_vap) {
		if (enum_target_tail.vap != enum_target_vap)
			set_enum_target(enum_target_vap);
		/* The reply lands in the station-list buffer; never walk past it. */
		size_t len = desc->length < STA_LIST_LEN ? desc->length : STA_LIST_LEN;
		station_list_walk(&enum_target_tail, static_cast<const uint8_t *>(desc->data), len);
	}
	desc->length = STA_LIST_REPLY_LEN;
}

} /* namespace norvis */
