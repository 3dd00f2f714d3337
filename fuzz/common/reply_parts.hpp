/* Reply parts handed to a reply callback as the driver command channel hands them. */
#ifndef FUZZ_REPLY_PARTS_HPP
#define FUZZ_REPLY_PARTS_HPP

#include "fuzz_input.hpp"
#include "wifi_channel.h"

namespace fuzz {

/*
 * Each remaining part of `in`, cut to the `offered` bytes of the request's
 * buffer, goes to `handler` with word 0 addressing the part and word 3
 * holding its length.
 */
inline void deliver_reply_parts(Input &in, size_t offered, wifi_reply_cb handler)
{
	each_part(in, offered, [handler](uint8_t *part, size_t len) {
		wifi_cmd_desc d{};
		d.data = part;
		d.length = len;
		d.reply_cb = handler;
		handler(&d);
	});
}

} /* namespace fuzz */

#endif /* FUZZ_REPLY_PARTS_HPP */
