/*
 * After a recursive request the driver has reported every object on its
 * own; the VAPs' control counters are added into their radio here.  Also
 * the release of a reply buffer.
 */
#include <stdlib.h>

#include "marlet_internal.h"

namespace marlet {
namespace {

void add_u32(void *radio_rec, size_t roff, const void *vap_rec, size_t voff)
{
	store_u32(radio_rec, roff, load_u32(radio_rec, roff) + load_u32(vap_rec, voff));
}

/*
 * The radio's and the VAP's control records at `level`, or false.  A
 * record is only read at the sizes of its own layout: parent links come
 * from names the driver reports, so both objects must really be what the
 * sums expect.
 */
template <class RadioRec, class VapRec>
bool control_records(const struct stats_obj *radio, const struct stats_obj *vap, uint32_t level,
		     RadioRec **r, VapRec **v)
{
	if (radio->obj != STATS_OBJ_RADIO || vap->obj != STATS_OBJ_VAP || radio->level != level ||
	    vap->level != level || vap->stats_type != STATS_TYPE_CTRL)
		return false;
	*r = reinterpret_cast<RadioRec *>(radio->stats);
	*v = reinterpret_cast<VapRec *>(vap->stats);
	return true;
}

/* Radio's stats type: true to add, false for data (and others, reported). */
bool adds_counters(const struct stats_obj *radio, const struct stats_obj *vap, const char *fn)
{
	if (!radio->stats || !vap->stats)
		return false;
	switch (radio->stats_type) {
	case STATS_TYPE_DATA:
		return false;
	case STATS_TYPE_CTRL:
		return true;
	default:
		MARLET_ERR_AS(fn, "Unexpected stats type %d!\n",
			      static_cast<int>(radio->stats_type));
		return false;
	}
}

void update_basic_pdev_stats(struct stats_obj *radio, struct stats_obj *vap)
{
	basic_radio_ctrl_stats *r;
	basic_vap_ctrl_stats *v;
	if (!adds_counters(radio, vap, __func__) ||
	    !control_records(radio, vap, STATS_LVL_BASIC, &r, &v))
		return;
	if (r->rx && v->rx)
		add_u32(r->rx, CTRL_COUNT, v->rx, CTRL_COUNT);
	if (r->tx && v->tx)
		add_u32(r->tx, CTRL_COUNT, v->tx, CTRL_COUNT);
}

void update_advance_pdev_stats(struct stats_obj *radio, struct stats_obj *vap)
{
	advance_radio_ctrl_stats *r;
	advance_vap_ctrl_stats *v;
	if (!adds_counters(radio, vap, __func__) ||
	    !control_records(radio, vap, STATS_LVL_ADVANCE, &r, &v))
		return;
	if (r->rx && v->rx) {
		add_u32(r->rx, CTRL_COUNT, v->rx, CTRL_COUNT);
		store_u64(r->rx, RADIO_ADV_CTRL_RX_SUM,
			  load_u64(r->rx, RADIO_ADV_CTRL_RX_SUM) +
				  load_u64(v->rx, VAP_ADV_CTRL_RX_PART_A) +
				  load_u64(v->rx, VAP_ADV_CTRL_RX_PART_B));
	}
	if (r->tx && v->tx)
		add_u32(r->tx, CTRL_COUNT, v->tx, CTRL_COUNT);
}

void update_debug_pdev_stats(struct stats_obj *radio, struct stats_obj *vap)
{
	debug_radio_ctrl_stats *r;
	debug_vap_ctrl_stats *v;
	if (!adds_counters(radio, vap, __func__) ||
	    !control_records(radio, vap, STATS_LVL_DEBUG, &r, &v))
		return;
	if (r->rx && v->rx)
		add_u32(r->rx, CTRL_COUNT, v->rx, CTRL_COUNT);
	if (r->tx && v->tx)
		add_u32(r->tx, CTRL_COUNT, v->tx, CTRL_COUNT);
}

void aggregate_radio_stats(struct stats_obj *radio)
{
	if (radio && radio->level > STATS_LVL_DEBUG)
		MARLET_ERR("Unexpected Level %d!\n", static_cast<int>(radio->level));
}

void aggregate_vap_stats(struct stats_obj *vap)
{
	if (!vap || !vap->parent)
		return;
	switch (vap->level) {
	case STATS_LVL_BASIC:
		update_basic_pdev_stats(vap->parent, vap);
		break;
	case STATS_LVL_ADVANCE:
		update_advance_pdev_stats(vap->parent, vap);
		break;
	case STATS_LVL_DEBUG:
		update_debug_pdev_stats(vap->parent, vap);
		break;
	default:
		MARLET_ERR("Unexpected Level %d!\n", static_cast<int>(vap->level));
		break;
	}
	if (vap->next && vap->next->obj == STATS_OBJ_VAP)
		return;
	aggregate_radio_stats(vap->parent);
}

void aggregate_sta_stats(struct stats_obj *sta)
{
	if (sta->level > STATS_LVL_DEBUG)
		MARLET_ERR("Unexpected Level %d!\n", static_cast<int>(sta->level));
	/* the last station of its run finishes the VAP */
	if (sta->next && sta->next->obj == STATS_OBJ_STA)
		return;
	aggregate_vap_stats(sta->parent);
}

bool next_is(const struct stats_obj *o, uint32_t type) { return o->next && o->next->obj == type; }

/* Frees the sub-records of `layout` in `o`'s record, the record and `o`. */
void free_with_layout(struct stats_obj *o, const struct stats_layout *layout)
{
	if (o->stats && layout)
		for (size_t i = 0; i < layout->nslots; i++)
			free(o->stats[i]);
	free(o->stats);
	free(o);
}

constexpr const char *FREE_NAMES[3][3] = {
	{"free_basic_sta", "free_advance_sta", "free_debug_sta"},
	{"free_basic_vap", "free_advance_vap", "free_debug_vap"},
	{"free_basic_radio", "free_advance_radio", "free_debug_radio"},
};
constexpr const char *FREE_BY_OBJECT[4] = {"free_sta", "free_vap", "free_radio", "free_ap"};

void free_stats_obj(struct stats_obj *o)
{
	int col;
	switch (o->obj) {
	case STATS_OBJ_STA:
		col = 0;
		break;
	case STATS_OBJ_VAP:
		col = 1;
		break;
	case STATS_OBJ_RADIO:
		col = 2;
		break;
	case STATS_OBJ_AP:
		col = 3;
		break;
	default:
		free(o->stats);
		free(o);
		return;
	}
	if (o->level > STATS_LVL_DEBUG) {
		MARLET_ERR_AS(FREE_BY_OBJECT[col], "Unexpected Level %d!\n",
			      static_cast<int>(o->level));
		free(o);
		return;
	}
	if (col == 3) {
		/* access points have one layout per level, whatever the type */
		free_with_layout(o, find_stats_layout(o->level, o->obj, STATS_TYPE_DATA));
		return;
	}
	if (o->stats_type > STATS_TYPE_CTRL) {
		MARLET_ERR_AS(FREE_NAMES[col][o->level], "Unexpected Type %d!\n",
			      static_cast<int>(o->stats_type));
		free_with_layout(o, nullptr);
		return;
	}
	free_with_layout(o, find_stats_layout(o->level, o->obj, o->stats_type));
}

} /* namespace */

void aggregate_reply_stats(struct marlet_reply_buffer *reply)
{
	assert(reply);
	for (struct stats_obj *o = reply->head; o; o = o->next) {
		switch (o->obj) {
		case STATS_OBJ_STA:
			if (o->parent)
				aggregate_sta_stats(o);
			break;
		case STATS_OBJ_VAP:
			if (!next_is(o, STATS_OBJ_STA))
				aggregate_vap_stats(o);
			break;
		case STATS_OBJ_RADIO:
			if (!next_is(o, STATS_OBJ_VAP))
				aggregate_radio_stats(o);
			break;
		default:
			break;
		}
	}
}

} /* namespace marlet */

using namespace marlet;

extern "C" void marlet_free_reply_buffer(struct marlet_request *req)
{
	if (!req || !req->reply || !req->reply->head)
		return;
	struct marlet_reply_buffer *reply = req->reply;
	while (reply->head) {
		struct stats_obj *o = reply->head;
		reply->head = o->next;
		free_stats_obj(o);
	}
	reply->tail = nullptr;
}
