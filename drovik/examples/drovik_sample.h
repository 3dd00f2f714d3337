/*
 * Sample statistics module for drovik: one TLV format served under the
 * three module names the library chooses between.  Loading the shared
 * object registers the three modules; unloading unregisters them.
 *
 * Firmware request (the buffer sent with the generic command), 20 bytes,
 * host byte order:
 *   0  4  request identifier (DROVIK_SAMPLE_REQ_ID_* of the module)
 *   4  4  statistics identifier: argument 2, a number
 *   8  4  driver value handed to parse_args (0 for htt)
 *   12 6  MAC address: argument 3 when it is one (else zero)
 *   18 2  zero
 *
 * Reply event data (vendor attribute 19 of event 195):
 *   0  4  request identifier
 *   4  4  flags: bit 0 set on the last event of the reply
 *   8  .. TLV stream
 * TLV: 2-byte tag, 2-byte value length, then the value; the full length is
 * 4 + value length.
 *
 * print_tlv writes one line, "tag <tag> len <value length>:" followed by
 * " %02x" per value byte, to the FILE * in print_ctx (standard output when
 * it is NULL).  print_event prints every whole TLV of an event that way.
 */
#ifndef DROVIK_SAMPLE_H
#define DROVIK_SAMPLE_H

#define DROVIK_SAMPLE_REQ_ID_HTT 0x4854u
#define DROVIK_SAMPLE_REQ_ID_WMI 0x574du
#define DROVIK_SAMPLE_REQ_ID_HALPHY 0x4850u
#define DROVIK_SAMPLE_REQ_LEN 20u
#define DROVIK_SAMPLE_EVENT_HDR_LEN 8u
#define DROVIK_SAMPLE_FLAG_LAST 0x1u
#define DROVIK_SAMPLE_TLV_HDR_LEN 4u
#define DROVIK_SAMPLE_TIMEOUT_MS 2000

#endif /* DROVIK_SAMPLE_H */
