/*
 * marlet: the station-list reply parts of one VAP through the reply
 * callback that builds the VAP's station objects.
 *
 * Input: the reply parts, each cut to the 3500 bytes the request offers
 * per part, handed over as the channel does (word 0: the data, word 3: its
 * length).
 */
#include "reply_parts.hpp"
#include "marlet_internal.h"

using namespace marlet;

namespace {
constexpr size_t OFFERED_PER_PART = STA_LIST_REPLY_LEN;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	fuzz::Input in(data, size);
	hier_object *vap = alloc_object(STATS_OBJ_VAP, "ath0");
	if (!vap)
		return 0;
	sta_list_vap = vap;
	sta_list_last = nullptr;

	fuzz::deliver_reply_parts(in, OFFERED_PER_PART, sta_list_handler);
	sta_list_vap = nullptr;
	sta_list_last = nullptr;
	free_object_list(vap);
	return 0;
}
