/* The host's side of a result: walk, print and free. */
#include <assert.h>
#include <stdio.h>
#include <stdlib.h>

#include "drovik_internal.h"

namespace drovik {
namespace {

/* Moves the walk past slots that hold no complete TLV. */
void skip_empty_slots(drovik_result *r)
{
	assert(r);
	// A slot has length 0 when its event brought only the start of a cut TLV, or nothing after the
	// remainder of one.
	while (r->cur_buf < r->count && r->bufs[r->cur_buf].len <= 0) {
		r->cur_buf++;
		r->cur_off = 0;
	}
}

void walk_restart(drovik_result *r)
{
	assert(r);
	r->cur_buf = 0;
	r->cur_off = 0;
	r->end = 0;
}

} /* namespace */
} /* namespace drovik */

// The position is kept in the result itself, so two walks over one result disturb each other. The
// returned pointer lies inside a slot's data and is valid until drovik_free().
void *drovik_get_next_tlv(drovik_result *result)
{
	using namespace drovik;
	if (!result) {
		printf("ERROR!! %s:%d NULL pointer\n", "drovik_get_next_tlv", __LINE__);
		return nullptr;
	}
	// The previous call returned the last TLV: report the end once and rewind, so that a further
	// call starts again at the first.
	if (result->end) {
		walk_restart(result);
		return nullptr;
	}
	if (result->count <= 0 || result->count > DROVIK_MAX_BUFS || !current_module)
		return nullptr;
	skip_empty_slots(result);
	if (result->cur_buf < 0 || result->cur_buf >= result->count) {
		walk_restart(result);
		return nullptr;
	}
	drovik_buf &slot = result->bufs[result->cur_buf];
	uint8_t *tlv = slot.data + result->cur_off;
	// Summed in 64 bits so that a large TLV length cannot wrap. With len 20, an offset of 12 and a
	// TLV of 8 give 20, which moves on to the next slot.
	uint64_t next = static_cast<uint64_t>(result->cur_off) + current_module->get_tlv_len(tlv);
	if (next < static_cast<uint64_t>(slot.len)) {
		result->cur_off = static_cast<int32_t>(next);
	} else {
		result->cur_buf++;
		result->cur_off = 0;
		skip_empty_slots(result);
		if (result->cur_buf >= result->count)
			result->end = 1;
	}
	return tlv;
}

int drovik_print(void *context, void *tlv)
{
	if (!current_module)
		return DROVIK_ERR_FAIL;
	current_module->print_ctx = context;
	return current_module->print_tlv(tlv);
}

void drovik_free(drovik_result *result)
{
	if (!result) {
		printf("ERROR!! %s:%d\n", "drovik_free", __LINE__);
		return;
	}
	// Bounds the loop to the array whatever the count says; a negative count frees no slots.
	int32_t used = result->count < DROVIK_MAX_BUFS ? result->count : DROVIK_MAX_BUFS;
	for (int32_t i = 0; i < used; i++) {
		if (result->bufs[i].data)
			free(result->bufs[i].data);
		else
			printf("ERROR!! %s:%d unexpected NULL Pointer at %d\n", "drovik_free",
			       __LINE__, i);
	}
	free(result);
}
