/* drovik_events: reply events in the sample module's formats. */
#include "drovik_sample.h"
#include "drovik_test_support.hpp"
#include "seeds.hpp"

namespace {

using dt::Bytes;

/* Sample TLV: 2-byte tag, 2-byte value length, value bytes tag + i. */
Bytes sample_tlv(uint16_t tag, uint16_t value_len)
{
	Bytes b{uint8_t(tag), uint8_t(tag >> 8), uint8_t(value_len), uint8_t(value_len >> 8)};
	for (uint16_t i = 0; i < value_len; i++)
		b.push_back(static_cast<uint8_t>(tag + i));
	return b;
}
Bytes head(const Bytes &b, size_t n) { return Bytes(b.begin(), b.begin() + static_cast<long>(n)); }
Bytes tail(const Bytes &b, size_t n) { return Bytes(b.begin() + static_cast<long>(n), b.end()); }

/* Vendor attribute 19 holding the sample event: request id, last flag, stream. */
Bytes event(uint32_t req_id, bool last, const Bytes &stream)
{
	return dt::nl_attr(dt::REPLY_ATTR_DATA,
			   dt::event_data(static_cast<int>(req_id), last, stream));
}

} /* namespace */

void seeds::drovik()
{
	const uint32_t ids[3] = {DROVIK_SAMPLE_REQ_ID_HTT, DROVIK_SAMPLE_REQ_ID_WMI,
				 DROVIK_SAMPLE_REQ_ID_HALPHY};
	for (uint8_t kind = 0; kind < 3; kind++) {
		uint32_t id = ids[kind];
		std::string k = std::to_string(kind);
		/* Three events of whole TLVs. */
		put("drovik_events", "whole-" + k,
		    fuzz::frame({kind},
				{event(id, false, dt::cat({sample_tlv(1, 4), sample_tlv(2, 0)})),
				 event(id, false, sample_tlv(3, 13)),
				 event(id, true, dt::cat({sample_tlv(4, 1), sample_tlv(5, 2)}))}));
		/* A TLV cut across two events. */
		Bytes cut = sample_tlv(2, 20);
		put("drovik_events", "cut-" + k,
		    fuzz::frame({kind},
				{event(id, false, dt::cat({sample_tlv(1, 6), head(cut, 11)})),
				 event(id, false, dt::cat({tail(cut, 11), sample_tlv(3, 2)})),
				 event(id, true, sample_tlv(4, 0))}));
		/* The module prints each event (no host callback). */
		put("drovik_events", "print-" + k,
		    fuzz::frame({static_cast<uint8_t>(kind | 0x80)},
				{event(id, false, sample_tlv(1, 2)),
				 event(id, true, sample_tlv(2, 3))}));
	}
	uint32_t id = DROVIK_SAMPLE_REQ_ID_HTT;
	/* A TLV cut across three events cannot be joined. */
	Bytes big = sample_tlv(7, 40);
	put("drovik_events", "cut-three",
	    fuzz::frame({0}, {event(id, false, head(big, 10)),
			      event(id, false, Bytes(big.begin() + 10, big.begin() + 30)),
			      event(id, true, tail(big, 30))}));
	/* An event of another request, then the matching last one. */
	put("drovik_events", "stray-id",
	    fuzz::frame({0}, {event(id + 1, true, sample_tlv(1, 1)),
			      event(id, true, sample_tlv(2, 1))}));
	/* More events than the result has slots. */
	std::vector<Bytes> many;
	for (int i = 0; i < 12; i++)
		many.push_back(event(id, i == 11, sample_tlv(static_cast<uint16_t>(i), 3)));
	put("drovik_events", "eleven-slots", fuzz::frame({0}, many));
	/* The example scenario's reply: second TLV cut after 5 bytes. */
	Bytes s1 = dt::cat({sample_tlv(1, 2), head(sample_tlv(2, 6), 5)});
	Bytes s2 = dt::cat({tail(sample_tlv(2, 6), 5), sample_tlv(3, 0)});
	put("drovik_events", "scenario",
	    fuzz::frame({0}, {event(id, false, s1), event(id, true, s2)}));
}
