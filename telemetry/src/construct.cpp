/*
 * Request construction and sending: one statistics vendor command per
 * object of the request's subtree, or the EXT parameter switch.
 */
#include <netlink/attr.h>
#include <netlink/msg.h>

#include "marlet_fields.h"
#include "marlet_internal.h"

namespace marlet {
namespace {

/*
 * Feature groups each object reports, by level, object code and statistics
 * type: the groups of its record layout (0: no layout, nothing to ask for).
 */
struct feature_mask_table {
	uint64_t at[STATS_LVL_DEBUG + 1][STATS_OBJ_AP + 1][STATS_TYPE_CTRL + 1];
};
constexpr feature_mask_table make_feature_masks()
{
	feature_mask_table t{};
#define CONSTRUCT_GROUP_BIT(rec, field, group, size) | FEAT_##group
#define CONSTRUCT_MASK_ENTRY(level, obj, type, rec, SLOTS) \
	t.at[level][obj][type] = 0 SLOTS(CONSTRUCT_GROUP_BIT);
	MARLET_LAYOUTS(CONSTRUCT_MASK_ENTRY)
#undef CONSTRUCT_MASK_ENTRY
#undef CONSTRUCT_GROUP_BIT
	return t;
}
constexpr feature_mask_table FEATURE_MASKS = make_feature_masks();

/*
 * The MLD interface of an object of a request that named one: a VAP's own,
 * a station's through its VAP (stations have no MLD name of their own, and
 * the first object sent may be a station when the VAP's groups are not
 * asked for).
 */
const char *mld_ifname(const struct hier_object *o)
{
	if (o->type == STATS_OBJ_STA && o->parent)
		return o->parent->mld_name;
	return o->mld_name;
}

} /* namespace */

int is_feat_valid_for_obj(const struct marlet_request *req)
{
	assert(req);
	if (req->level > STATS_LVL_DEBUG) {
		MARLET_ERR("Invalid Level %d!\n", static_cast<int>(req->level));
		return 0;
	}
	if (req->obj != STATS_OBJ_STA && req->obj != STATS_OBJ_VAP && req->obj != STATS_OBJ_RADIO &&
	    req->obj != STATS_OBJ_AP) {
		MARLET_ERR("Invalid obj %d!\n", static_cast<int>(req->obj));
		return 0;
	}
	if (req->stats_type > STATS_TYPE_CTRL)
		return 0;
	const uint64_t mask = FEATURE_MASKS.at[req->level][req->obj][req->stats_type];
	return (req->feat_flags & mask) != 0;
}

int prepare_request(struct nl_msg *msg, const struct marlet_request *record)
{
	assert(msg && record);
	if (nla_put_u8(msg, ATTR_LEVEL, static_cast<uint8_t>(record->level)) < 0) {
		MARLET_ERR("failed to put stats level\n");
		return OTHER_FAILURE;
	}
	if (nla_put_u8(msg, ATTR_OBJECT, static_cast<uint8_t>(record->obj)) < 0) {
		MARLET_ERR("failed to put stats object\n");
		return OTHER_FAILURE;
	}
	if (nla_put_u8(msg, ATTR_TYPE, static_cast<uint8_t>(record->stats_type)) < 0) {
		MARLET_ERR("failed to put stats category type\n");
		return OTHER_FAILURE;
	}
	/* Not recursive: the driver aggregates the subtree itself. */
	if (!record->recursive && nla_put_flag(msg, ATTR_AGGREGATE) < 0) {
		MARLET_ERR("failed to put aggregate flag\n");
		return OTHER_FAILURE;
	}
	if (nla_put_u64(msg, ATTR_FEATURES, record->feat_flags) < 0) {
		MARLET_ERR("failed to put feature flag\n");
		return OTHER_FAILURE;
	}
	if (record->mld_link && nla_put_flag(msg, ATTR_MLD_LINK) < 0) {
		MARLET_ERR("failed to put mld link flag\n");
		return OTHER_FAILURE;
	}
	if (record->obj != STATS_OBJ_STA)
		return 0;
	if (nla_put(msg, ATTR_STA_MAC, sizeof record->sta_mac, record->sta_mac) < 0) {
		MARLET_ERR("failed to put sta MAC\n");
		return OTHER_FAILURE;
	}
	if (nla_put_u8(msg, ATTR_SERVICEID, record->serviceid) < 0) {
		MARLET_ERR("failed to put serviceid\n");
		return OTHER_FAILURE;
	}
	if (nla_put_u8(msg, ATTR_LINK_PEER, record->p_link_peer) < 0) {
		MARLET_ERR("failed to put p_link_peer flag\n");
		return OTHER_FAILURE;
	}
	return 0;
}

int send_nl_command(struct marlet_request *record, struct wifi_cmd_desc *desc, const char *ifname)
{
	struct wifi_cmd_context *ctx = &marlet_req_ctx()->cmd_ctx;
	struct nl_msg *msg = wifi_cfg80211_prepare_command(ctx, STATS_VENDOR_CMD, ifname);
	if (!msg) {
		MARLET_ERR("Unable to prepare NL command!\n");
		return -EINVAL;
	}
	/* Until send_nlmsg() takes it, the message is ours to free. */
	scope_exit free_msg([msg] { nlmsg_free(msg); });
	struct nlattr *nest = start_vendor_data(msg);
	if (!nest) {
		MARLET_ERR("failed to start vendor data\n");
		return -EIO;
	}
	if (prepare_request(msg, record) != 0) {
		MARLET_ERR("failed to prepare stats request\n");
		return -EINVAL;
	}
	end_vendor_data(msg, nest);
	free_msg.release();
	int ret = send_nlmsg(ctx, msg, desc);
	if (ret < 0)
		MARLET_ERR("Couldn't send NL command, ret = %d\n", ret);
	return ret;
}

namespace {

/* An EXT-only request sets the driver's switch on the head object and sends nothing else. */
int switch_ext_stats_on(struct hier_object *head)
{
	uint32_t on = 1;
	struct wifi_cmd_desc desc = {};
	desc.data = &on;
	desc.length = sizeof on;
	return wifi_cfg80211_send_setparam_command(&marlet_req_ctx()->cmd_ctx, PARAM_CMD,
						   PARAM_EXT_STATS, head->name, &desc, sizeof on,
						   0);
}

/*
 * The head object cannot be asked for what the request wants: -EINVAL,
 * else 0.  Its messages name the request's sender, as the caller's do.
 */
int refuse_head(const struct marlet_request *req, const struct hier_object *head)
{
	if (req->obj == STATS_OBJ_STA && req->stats_type == STATS_TYPE_CTRL && head->mld_matched) {
		MARLET_ERR_AS("send_request_per_object",
			      "MLD MAC! Control Stats needs Link MAC!\n");
		return -EINVAL;
	}
	if (req->mld_link && !head->has_mld) {
		MARLET_ERR_AS("send_request_per_object", "Link not part of MLD \n");
		return -EINVAL;
	}
	return 0;
}

/*
 * Sends the command for one object of the walk (once: it is marked
 * visited), unless the request's features do not apply to it; *result
 * takes each send's result.  The MLD interface is asked once, through its
 * first link.  Returns a failed send's result, else 0.
 */
int send_for_object(struct marlet_request *record, struct wifi_cmd_desc *desc,
		    struct hier_object *cur, uint8_t mld_flag, bool *mld_sent, int *result)
{
	if (cur->visited)
		return 0;
	cur->visited = 1;
	record->obj = cur->type;
	if (cur->type == STATS_OBJ_STA)
		memcpy(record->sta_mac, cur->mld_matched ? cur->mld_mac : cur->mac,
		       sizeof record->sta_mac);
	if (!is_feat_valid_for_obj(record))
		return 0;
	if (!*mld_sent && mld_flag == 1) {
		*result = send_nl_command(record, desc, mld_ifname(cur));
		if (*result < 0)
			return *result;
		*mld_sent = true;
		if (!record->recursive)
			return 0;
		record->mld_link = 1;
	}
	*result = send_nl_command(record, desc, cur->name);
	return *result < 0 ? *result : 0;
}

/*
 * The next object of a recursive walk: pre-order within the head's
 * subtree (the whole tree for an AP head), then, for an MLD, the next
 * link's head; NULL at the end.
 */
struct hier_object *next_in_walk(struct marlet_request *req, struct hier_object *list,
				 struct hier_object *head, struct hier_object *cur,
				 uint8_t *mld_flag)
{
	struct hier_object *next;
	if (cur->first_child && !cur->first_child->visited)
		next = cur->first_child;
	else if (cur->next_sibling)
		next = cur->next_sibling;
	else
		next = cur->parent;

	if (head->type == STATS_OBJ_AP)
		return next;
	if (next && next->type < head->type)
		return next;
	if (!*mld_flag)
		return nullptr;
	/* The head's subtree is done: on with the next link of the MLD. */
	struct hier_object *link = find_head_object(req, list, mld_flag);
	return link && link->visited ? nullptr : link;
}

} /* namespace */

int send_request_per_object(struct marlet_request *req, struct hier_object *list)
{
	assert(req);
	uint8_t mld_flag = 0;
	struct hier_object *head = find_head_object(req, list, &mld_flag);
	if (!head) {
		MARLET_ERR("No object found for %d obj type\n", static_cast<int>(req->obj));
		return OTHER_FAILURE;
	}
	if (req->feat_flags == FEAT_EXT)
		return switch_ext_stats_on(head);
	if (int refused = refuse_head(req, head))
		return refused;

	/* The walk changes the copy only; the reply handler sees it through word 0. */
	struct marlet_request record = *req;
	struct wifi_cmd_desc desc = {};
	desc.data = &record;
	desc.length = sizeof record;
	desc.want_attrs = 1;
	desc.reply_cb = stats_response_handler;

	bool mld_sent = false;
	int result = 0;
	for (struct hier_object *cur = head; cur;
	     cur = record.recursive ? next_in_walk(req, list, head, cur, &mld_flag) : nullptr) {
		if (int failed = send_for_object(&record, &desc, cur, mld_flag, &mld_sent, &result))
			return failed;
	}
	return result;
}

} /* namespace marlet */
