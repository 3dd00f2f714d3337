/*
 * Station listing: the associated stations of a VAP, read from the driver's
 * station list when the VAP's station-list mode says it can be read, and
 * attached below the VAP in the driver's order.
 */
#include <stdlib.h>

#include "marlet_internal.h"

// sta_list_handler() receives only the descriptor, so these two globals carry the VAP being listed
// and the station attached last; only one listing at a time can use them.
marlet::hier_object *sta_list_vap;
marlet::hier_object *sta_list_last;

namespace marlet {

int build_child_sta_list(struct hier_object *vap)
{
	uint32_t mode = 0;
	struct wifi_cmd_desc desc = {};
	desc.data = &mode;
	desc.length = sizeof mode;
	int ret = wifi_cfg80211_send_getparam_command(&marlet_req_ctx()->cmd_ctx, PARAM_CMD,
						      PARAM_STA_LIST_MODE, vap->name, &desc,
						      sizeof mode);
	if (ret < 0) {
		MARLET_ERR("Couldn't send NL command; %d\n", ret);
		return OTHER_FAILURE;
	}
	// In any other mode the VAP gets no stations, and the caller still sees success.
	if (!desc.data || load_u32(desc.data, 0) != STA_LIST_MODE_PRIMARY)
		return 0;
	void *buf = calloc(1, STA_LIST_LEN);
	if (!buf) {
		MARLET_ERR("Unable to allocate Memory!\n");
		return OTHER_FAILURE;
	}
	scope_exit free_buf([buf] { free(buf); });
	// Both are set before the command goes out, as the handler reads them; a stale sta_list_last
	// would hand append_child() a station of another VAP.
	sta_list_vap = vap;
	sta_list_last = nullptr;
	struct wifi_cmd_desc list_desc = {};
	list_desc.data = buf;
	list_desc.length = STA_LIST_REPLY_LEN;
	list_desc.reply_cb = sta_list_handler;
	(void)wifi_cfg80211_send_generic_command(&marlet_req_ctx()->cmd_ctx, GENERIC_VENDOR_CMD,
						 GENERIC_STA_LIST, vap->name, &list_desc,
						 STA_LIST_REPLY_LEN);
	return 0;
}

void sta_list_handler(struct wifi_cmd_desc *desc)
{
	assert(desc);
	struct hier_object *vap = sta_list_vap;
	const auto *data = static_cast<const uint8_t *>(desc->data);
	const size_t len = data ? desc->length : 0;
	size_t off = 0;
	// No data counts as length 0. off never passes len, because an entry longer than the rest ends
	// the loop, so the unsigned difference cannot wrap.
	while (vap && len - off >= STA_INFO_LEN) {
		const size_t entry_len = load_u16(data, off + STA_INFO_ENTRY_LEN);
		// A zero length would leave off in place and repeat the same entry forever.
		if (entry_len == 0 || entry_len > len - off)
			break;
		struct hier_object *sta = alloc_object(STATS_OBJ_STA, vap->name);
		if (!sta)
			break;
		append_child(vap, sta, sta_list_last);
		sta_list_last = sta;
		memcpy(sta->mac, data + off + STA_INFO_MAC, sizeof sta->mac);
		if (load_u8(data, off + STA_INFO_IS_MLD)) {
			sta->is_mld_peer = 1;
			memcpy(sta->mld_mac, data + off + STA_INFO_MLD_MAC, sizeof sta->mld_mac);
		}
		off += entry_len;
	}
	desc->length = STA_LIST_REPLY_LEN;
}

} /* namespace marlet */
