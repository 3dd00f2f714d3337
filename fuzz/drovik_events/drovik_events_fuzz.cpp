/*
 * drovik: reply events of one request, then the host's walk over the result.
 *
 * Input: a flag byte, then the events' vendor attribute streams as parts.
 *   flags % 3   module of the sample statistics module: htt, wmi, halphy
 *   bit 7       no host callback: the module prints each event
 * The reply context is set up as the request service leaves it before it
 * starts the event thread; each part is handed to the event callback as the
 * channel's event thread would, on interface wifi0, as the reply event.  Once
 * the last event has been seen and the reply is sound, the result is walked
 * twice (the walk restarts after its end) with every TLV printed, then freed.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "drovik_internal.h"
#include "fuzz_input.hpp"

namespace {

constexpr const char *MODULE_NAMES[3] = {"htt_fw_stats", "wmi_fw_stats", "wmi_halphy_stats"};
FILE *devnull;

void walk(drovik_result *r)
{
	for (int pass = 0; pass < 2; pass++)
		while (void *tlv = drovik_get_next_tlv(r))
			drovik_print(devnull, tlv);
}

} /* namespace */

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
	devnull = fopen("/dev/null", "w");
	return devnull ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	fuzz::Input in(data, size);
	uint8_t flags = in.byte();
	drovik_module *m = drovik_module_get(MODULE_NAMES[flags % 3]);
	if (!m)
		abort(); /* the sample module registers itself at load */
	current_module = m;
	memset(&drovik_api_ctx, 0, sizeof drovik_api_ctx);
	strncpy(drovik_api_ctx.ifname, "wifi0", sizeof drovik_api_ctx.ifname);
	drovik_api_ctx.request_id = m->get_request_id();
	if (!(flags & 0x80))
		drovik_api_ctx.result =
			static_cast<drovik_result *>(calloc(1, sizeof(drovik_result)));

	char ifname[16] = "wifi0";
	fuzz::each_part(in, SIZE_MAX, [&](uint8_t *ev, size_t len) {
		drovik_event_callback(ifname, drovik::FW_STATS_EVENT, ev, len);
	});

	drovik_result *r = drovik_api_ctx.result;
	drovik_api_ctx.result = nullptr;
	drovik_api_ctx.pending_tlv = nullptr;
	if (r) {
		if (drovik::done_load() == 1 && drovik_api_ctx.status == 0)
			walk(r);
		drovik_free(r);
	}
	return 0;
}
