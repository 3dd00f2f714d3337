/*
 * norvis: the station list of one VAP, by both driver paths.
 *
 * Input: a flag byte, then parts.
 *   bit 0 clear  vendor commands: each part is one station-list reply part,
 *                cut to the 3072 bytes the request offers per part, handed to
 *                the reply callback as the channel hands it (word 0: the
 *                data, word 3: its length)
 *   bit 0 set    private ioctl: the parts joined are the buffer the ioctl
 *                filled (cut to the 22000-byte station-list buffer), walked
 *                as the ioctl path walks it
 */
#include <stdlib.h>

#include "reply_parts.hpp"
#include "norvis_internal.h"

namespace {

void free_nodes(vaplevel_stats *vap)
{
	stats_hdr *n = vap->hdr.child;
	while (n) {
		stats_hdr *next = n->next;
		free(n);
		n = next;
	}
	vap->hdr.child = nullptr;
}

} /* namespace */

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	using namespace norvis;
	fuzz::Input in(data, size);
	uint8_t flags = in.byte();
	auto *vap = static_cast<vaplevel_stats *>(calloc(1, sizeof(vaplevel_stats)));
	if (!vap)
		return 0;
	vap->hdr.type = STATS_LEVEL_VAP;
	strcpy(vap->ifname, "ath0");

	if (!(flags & 1)) {
		set_enum_target(vap);
		fuzz::deliver_reply_parts(in, STA_LIST_REPLY_LEN, station_list_reply_handler);
		set_enum_target(nullptr);
	} else {
		fuzz::Bytes part, filled;
		while (in.part(part))
			filled.insert(filled.end(), part.begin(), part.end());
		if (filled.size() > STA_LIST_LEN)
			filled.resize(STA_LIST_LEN);
		uint8_t *copy = fuzz::exact_copy(filled);
		station_list_walk(vap, copy, filled.size());
		free(copy);
	}
	free_nodes(vap);
	free(vap);
	return 0;
}
