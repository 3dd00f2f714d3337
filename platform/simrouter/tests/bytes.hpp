/* Byte-level builders for driver records in tests. */
#ifndef SIMROUTER_TEST_BYTES_HPP
#define SIMROUTER_TEST_BYTES_HPP

#include <string.h>

#include <array>

#include "simrouter.hpp"

namespace simtest {

/* Bytes whose value at each offset is a function of the offset and `seed`. */
inline sim::Bytes pattern(size_t n, uint8_t seed)
{
	sim::Bytes b(n);
	for (size_t k = 0; k < n; ++k)
		b[k] = static_cast<uint8_t>(k * 7 + seed);
	return b;
}

/*
 * A station-list entry: 16-bit length at 0, station MAC at 45 (when the
 * entry is long enough), the rest a pattern.
 */
inline sim::Bytes sta_entry(uint16_t len, uint8_t id)
{
	sim::Bytes e = pattern(len, id);
	const uint8_t mac[6] = {0x00, 0x11, 0x22, 0x33, 0x44, id};
	if (len >= 2)
		memcpy(e.data(), &len, 2);
	if (len >= 45 + 6)
		memcpy(e.data() + 45, mac, 6);
	return e;
}

inline void put_ptr(uint8_t *rec, size_t off, const void *p) { memcpy(rec + off, &p, sizeof p); }
inline void put_u16(uint8_t *rec, size_t off, uint16_t v) { memcpy(rec + off, &v, 2); }
inline void put_u32(uint8_t *rec, size_t off, uint32_t v) { memcpy(rec + off, &v, 4); }
inline uint16_t get_u16(const uint8_t *rec, size_t off)
{
	uint16_t v;
	memcpy(&v, rec + off, 2);
	return v;
}
inline uint32_t get_u32(const uint8_t *rec, size_t off)
{
	uint32_t v;
	memcpy(&v, rec + off, 4);
	return v;
}

/* Offsets of the driver's request records: the target's, or a 64-bit host's. */
constexpr bool TARGET_32BIT = sizeof(void *) == 4;
constexpr size_t PRIV_SIZE_OFF = TARGET_32BIT ? 20 : 24; /* private request: 16-bit size */
constexpr size_t IND_ADDR_OFF = TARGET_32BIT ? 4 : 8;    /* indirect request: buffer address */
constexpr size_t IND_RESULT_OFF = TARGET_32BIT ? 8 : 16; /* indirect request: result */
constexpr size_t IND_LEN = TARGET_32BIT ? 16 : 24;

/* 32-byte private request: name at 0, buffer at 16, 16-bit size after it. */
inline std::array<uint8_t, 32> priv_request(const char *name, void *buf, uint16_t size)
{
	std::array<uint8_t, 32> req{};
	memcpy(req.data(), name, strlen(name));
	put_ptr(req.data(), 16, buf);
	put_u16(req.data(), PRIV_SIZE_OFF, size);
	return req;
}

} /* namespace simtest */

#endif
