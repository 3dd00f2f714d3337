/*
 * marlet: peer statistics events of the asynchronous mode through the event
 * handler, with the host's callback reading what it is given.
 *
 * Input: a flag byte, then each event's vendor attribute stream as a part.
 *   bits 0-2    SKIP_RX_RATE_STATS, SKIP_TX_RATE_STATS, SKIP_AVG_RATE_STATS set
 *   bit 3       the event arrives with no interface name
 *   bit 7       parts whose length is a multiple of 5 come as sub-command 177
 *               (not a peer statistics event)
 * The running request is of level advance and type data, as hosts register
 * it (the delivered records have that layout whatever the request says).
 */
#include <stdlib.h>

#include "fuzz_input.hpp"
#include "marlet_internal.h"

using namespace marlet;

namespace {

constexpr const char *SKIPS[3] = {"SKIP_RX_RATE_STATS", "SKIP_TX_RATE_STATS",
				  "SKIP_AVG_RATE_STATS"};
volatile uint64_t sink;

/* Reads every byte the host is given, as a host copying it would. */
void host_cb(marlet_request *req, const char *ifname)
{
	uint64_t sum = ifname ? strlen(ifname) : 0;
	for (stats_obj *o = req->reply->head; o; o = o->next) {
		sum += o->obj_id[0] + o->parent_ifname[0];
		auto *rec = reinterpret_cast<advance_sta_data_stats *>(o->stats);
		if (rec && rec->peer_cache) {
			const auto *p = reinterpret_cast<const uint8_t *>(rec->peer_cache);
			for (size_t i = 0; i < sizeof(peer_stats_cache); i++)
				sum += p[i];
		}
	}
	sink = sink + sum;
}

} /* namespace */

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	fuzz::Input in(data, size);
	uint8_t flags = in.byte();
	for (int i = 0; i < 3; i++) {
		if (flags & (1u << i))
			setenv(SKIPS[i], "1", 1);
		else
			unsetenv(SKIPS[i]);
	}
	marlet_reply_buffer buf{};
	marlet_request req{};
	req.reply = &buf;
	req.level = STATS_LVL_ADVANCE;
	req.stats_type = STATS_TYPE_DATA;
	req.async_cb = host_cb;
	async_request.store(&req);

	char ifname[16] = "ath0";
	fuzz::each_part(in, SIZE_MAX, [&](uint8_t *ev, size_t len) {
		uint32_t id =
			(flags & 0x80) && len % 5 == 0 ? PEER_STATS_EVENT - 1 : PEER_STATS_EVENT;
		parse_advance_sta_rdk((flags & 8) ? nullptr : ifname, id, ev, len);
	});
	async_request.store(nullptr);
	marlet_free_reply_buffer(&req);
	return 0;
}
