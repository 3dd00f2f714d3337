/*
 * marlet: a sequence of statistics replies (fresh objects and continuations)
 * through the reply callback of the statistics command, then the
 * aggregation pass of a recursive request and the free of the reply buffer.
 *
 * Input: a flag byte (bit 0: run the aggregation pass), then each reply's
 * vendor attribute stream as a part, delivered as the channel delivers it
 * (descriptor words 0, 1, 2, 3, 5 and 6).
 */
#include "fuzz_input.hpp"
#include "marlet_internal.h"

using namespace marlet;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	fuzz::Input in(data, size);
	uint8_t flags = in.byte();
	marlet_reply_buffer buf{};
	marlet_request record{};
	record.reply = &buf;
	copy_offset = 0;

	fuzz::each_part(in, SIZE_MAX, [&](uint8_t *attrs, size_t len) {
		wifi_cmd_desc d{};
		d.data = &record;
		d.vendor_attrs = attrs;
		d.vendor_attrs_len = len;
		d.length = sizeof record;
		d.want_attrs = 1;
		d.reply_cb = stats_response_handler;
		stats_response_handler(&d);
	});
	if (flags & 1)
		aggregate_reply_stats(&buf);
	marlet_free_reply_buffer(&record);
	return 0;
}
