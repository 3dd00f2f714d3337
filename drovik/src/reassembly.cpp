/*
 * Reply events: the TLV stream of the firmware's reply arrives in several
 * vendor events and is copied slot by slot into the result, joining a TLV
 * cut across two events.  Runs on the channel's event thread.
 */
#include <netlink/attr.h>
#include <assert.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "drovik_internal.h"

namespace drovik {
namespace {

/* Marks the reply as broken; later events only update `done`. */
void fail_reassembly() { drovik_api_ctx.status = DROVIK_ERR_INVAL; }

/* The next free slot of the result, or NULL (the reply is then broken). */
[[nodiscard]] drovik_buf *next_slot(const char *fn, int line)
{
	drovik_result *res = drovik_api_ctx.result;
	assert(fn && res);
	if (res->count < 0 || res->count >= DROVIK_MAX_BUFS) {
		printf("ERROR!! %s:%d no free result slot\n", fn, line);
		fail_reassembly();
		return nullptr;
	}
	return &res->bufs[res->count];
}

/*
 * Completes the pending TLV with the start of the stream; on success the
 * stream is advanced past the bytes used.  Returns false on an error.
 */
[[nodiscard]] bool copy_remainder_of_tlv(const uint8_t **stream, uint32_t *len)
{
	struct drovik_api_ctx &c = drovik_api_ctx;
	assert(stream && len && c.pending_tlv && c.result);
	if (*len < static_cast<uint32_t>(c.remaining_len)) {
		printf("ERROR!! %s:%d The remainder of the TLV does not fit in the next buffer. "
		       "This case cannot be handled\n",
		       "copy_remainder_of_tlv", __LINE__);
		fail_reassembly();
		return false;
	}
	drovik_buf *slot = next_slot("copy_remainder_of_tlv", __LINE__);
	if (!slot)
		return false;
	size_t total = static_cast<size_t>(c.pending_len) + static_cast<size_t>(c.remaining_len);
	auto *joined = static_cast<uint8_t *>(calloc(1, total ? total : 1));
	if (!joined) {
		printf("ERROR!! %s:%d FAILED TO GET MEM\n", "copy_remainder_of_tlv", __LINE__);
		fail_reassembly();
		return false;
	}
	memcpy(joined, c.pending_tlv, static_cast<size_t>(c.pending_len));
	memcpy(joined + c.pending_len, *stream, static_cast<size_t>(c.remaining_len));
	slot->data = joined;
	slot->len = static_cast<int32_t>(total);
	c.result->count++;
	c.pending_tlv = nullptr;
	*stream += c.remaining_len;
	*len -= static_cast<uint32_t>(c.remaining_len);
	return true;
}

/* Where a walk over a stream's TLVs ended. */
struct tlv_walk {
	enum { WHOLE, CUT, SHORT_HEADER, ZERO_LENGTH } end;
	uint32_t whole;   /* bytes of the complete TLVs at the start */
	uint32_t cut_len; /* CUT: full length of the TLV cut at the end */
};

/* Walks the TLVs of a stream by the module's format; reads only headers. */
[[nodiscard]] tlv_walk walk_tlvs(const uint8_t *stream, uint32_t len)
{
	assert((stream || len == 0) && current_module);
	/* The module's format, read once for the whole walk. */
	uint32_t (*const tlv_len_of)(void *) = current_module->get_tlv_len;
	const uint32_t hdr_len = current_module->tlv_hdr_len;
	uint32_t whole = 0;
	while (whole < len) {
		uint32_t left = len - whole;
		if (left < hdr_len)
			return {tlv_walk::SHORT_HEADER, whole, 0};
		uint32_t tlv_len = tlv_len_of(const_cast<uint8_t *>(stream) + whole);
		/* A length of 0 would never move the walk forward. */
		if (tlv_len == 0)
			return {tlv_walk::ZERO_LENGTH, whole, 0};
		if (tlv_len > left)
			return {tlv_walk::CUT, whole, tlv_len};
		whole += tlv_len;
	}
	return {tlv_walk::WHOLE, whole, 0};
}

/*
 * Copies the stream into the next slot and counts its complete TLVs; a TLV
 * cut at the end becomes the pending one.  Returns false on an error.
 *
 * The headers are walked in the event, which the copy has just read: a
 * large copy may leave its destination out of the cache.  The walk sees
 * the same bytes as in the copy.
 */
[[nodiscard]] bool parse_buffer(const uint8_t *stream, uint32_t len)
{
	struct drovik_api_ctx &c = drovik_api_ctx;
	assert((stream || len == 0) && c.result && current_module);
	/* A full result loses nothing to an event with no bytes left. */
	if (len == 0 && c.result->count >= DROVIK_MAX_BUFS)
		return true;
	drovik_buf *slot = next_slot("parse_buffer", __LINE__);
	if (!slot)
		return false;
	/*
	 * The copy writes every byte, so the block is not zeroed first.  It
	 * comes from realloc of the free slot's data, which is null: a block
	 * as malloc gives it, while the library's allocations stay with
	 * calloc and realloc, the two that its tests can make fail.
	 */
	auto *copy = static_cast<uint8_t *>(realloc(slot->data, len ? len : 1));
	if (!copy) {
		printf("ERROR!! %s:%d FAILED TO ALLOCATE MEMORY\n", "parse_buffer", __LINE__);
		fail_reassembly();
		return false;
	}
	if (len)
		memcpy(copy, stream, len);

	const tlv_walk w = walk_tlvs(stream, len);
	switch (w.end) {
	case tlv_walk::SHORT_HEADER:
		printf("ERROR!! %s:%d TLV header not complete\n", "parse_buffer", __LINE__);
		goto broken;
	case tlv_walk::ZERO_LENGTH:
		printf("ERROR!! %s:%d TLV of length 0\n", "parse_buffer", __LINE__);
		goto broken;
	case tlv_walk::CUT: {
		uint32_t left = len - w.whole;
		c.pending_tlv = copy + w.whole;
		c.pending_len = static_cast<int32_t>(left);
		/* A remainder beyond any event's size fails with the next event
		 * all the same; keep it representable. */
		uint32_t missing = w.cut_len - left;
		c.remaining_len = missing > INT32_MAX ? INT32_MAX : static_cast<int32_t>(missing);
		break;
	}
	case tlv_walk::WHOLE:
		break;
	}
	slot->data = copy;
	slot->len = static_cast<int32_t>(w.whole);
	c.result->count++;
	return true;

broken:
	/* The slot is not counted: its copy would otherwise be lost. */
	free(copy);
	fail_reassembly();
	return false;
}

/* The stream located by the module must lie inside the event. */
[[nodiscard]] bool stream_inside(const uint8_t *data, uint32_t len, const uint8_t *stream,
				 uint32_t stream_len)
{
	if (!stream)
		return stream_len == 0;
	if (stream < data || stream > data + len)
		return false;
	return stream_len <= static_cast<uint32_t>((data + len) - stream);
}

void collect_tlvs(uint8_t *data, uint32_t len)
{
	assert(data && current_module && drovik_api_ctx.result);
	struct drovik_api_ctx &c = drovik_api_ctx;
	uint32_t stream_len = len;
	int last = 0;
	auto *stream = static_cast<const uint8_t *>(
		current_module->get_tlv_payload(data, &stream_len, &last));

	if (c.status != 0) {
		done_store(last);
		return;
	}
	if (!stream_inside(data, len, stream, stream_len)) {
		printf("ERROR!! %s:%d TLV stream outside the event\n", "drovik_event_callback",
		       __LINE__);
		fail_reassembly();
		done_store(last);
		return;
	}
	bool ok = true;
	if (c.pending_tlv)
		ok = copy_remainder_of_tlv(&stream, &stream_len);
	if (ok)
		ok = parse_buffer(stream, stream_len);
	if (ok && last == 1 && c.pending_tlv) {
		/* The reply ended inside a TLV: it is not complete. */
		printf("ERROR!! %s:%d last TLV of the reply not complete\n",
		       "drovik_event_callback", __LINE__);
		fail_reassembly();
	}
	done_store(last);
}

} /* namespace */
} /* namespace drovik */

void drovik_event_callback(char *ifname, uint32_t sub_cmd, uint8_t *data, size_t len)
{
	using namespace drovik;
	struct drovik_api_ctx &c = drovik_api_ctx;
	if (sub_cmd != FW_STATS_EVENT || !ifname ||
	    strncmp(ifname, c.ifname, sizeof(c.ifname)) != 0)
		return;
	/* The service may already be reading the result: a late event must
	 * not touch it. */
	if (done_load() == 1 || !current_module)
		return;

	nlattr *tb[REPLY_ATTR_MAX + 1];
	if (len > INT32_MAX || nla_parse(tb, REPLY_ATTR_MAX, reinterpret_cast<nlattr *>(data),
					 static_cast<int>(len), nullptr) != 0) {
		printf("INVALID EVENT\n");
		return;
	}
	if (!tb[REPLY_ATTR_DATA]) {
		printf("ERROR!! %s:%d tb is NULL\n", "drovik_event_callback", __LINE__);
		return;
	}
	auto *payload = static_cast<uint8_t *>(nla_data(tb[REPLY_ATTR_DATA]));
	auto payload_len = static_cast<uint32_t>(nla_len(tb[REPLY_ATTR_DATA]));
	if (!payload) {
		printf("ERROR!! drovik received with NULL data\n");
		return;
	}
	if (current_module->get_event_request_id(payload, payload_len) != c.request_id)
		return;

	if (!c.result) {
		done_store(current_module->print_event(payload, payload_len));
		return;
	}
	collect_tlvs(payload, payload_len);
}
