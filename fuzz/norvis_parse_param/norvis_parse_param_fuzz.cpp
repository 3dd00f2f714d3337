/*
 * norvis: the get-parameter reply callback on a reply's vendor attributes
 * (the whole input), as the channel calls it (words 0 to 3 and 5).
 */
#include <stdlib.h>

#include "fuzz_input.hpp"
#include "norvis_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	fuzz::Input in(data, size);
	fuzz::Bytes attrs = in.rest();
	uint8_t *copy = fuzz::exact_copy(attrs);
	int32_t value = 0;
	wifi_cmd_desc d{};
	d.data = &value;
	d.length = sizeof value;
	d.vendor_attrs = copy;
	d.vendor_attrs_len = attrs.size();
	d.want_attrs = 1;
	d.reply_cb = cfg80211_parse_param;
	cfg80211_parse_param(&d);
	free(copy);
	return 0;
}
