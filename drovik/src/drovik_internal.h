/*
 * Internals shared by the sources of the library.
 *
 * Clean-up style of this library: one exit label per function that holds
 * resources.
 */
#ifndef DROVIK_INTERNAL_H
#define DROVIK_INTERNAL_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "driver_abi.h"
#include "drovik.h"

namespace drovik {

/*
 * Bounded copy: copies at most size - 1 bytes of `src` and a NUL into `dst`
 * (size > 0).  Returns strlen(src); a result >= size means it was cut.
 */
inline size_t bounded_copy(char *dst, const char *src, size_t size)
{
	size_t n = strlen(src);
	size_t k = n < size ? n : size - 1;
	memcpy(dst, src, k);
	dst[k] = '\0';
	return n;
}

/* A signed 32-bit value at byte `off` of `buf`, in host byte order. */
[[nodiscard]] inline int32_t load_s32(const uint8_t *buf, size_t off)
{
	int32_t v;
	memcpy(&v, buf + off, sizeof(v));
	return v;
}

/*
 * `done` of the reply context is the hand-over between the event thread
 * (stores with release once it is finished with an event) and the service
 * (loads with acquire before it reads the result).
 */
inline void done_store(int32_t v) { __atomic_store_n(&drovik_api_ctx.done, v, __ATOMIC_RELEASE); }
[[nodiscard]] inline int32_t done_load()
{
	return __atomic_load_n(&drovik_api_ctx.done, __ATOMIC_ACQUIRE);
}

} /* namespace drovik */

/* Service run by the collector for each queued request. */
void drovik_api_service(void *request);
/* Event callback of the service's command context. */
void drovik_event_callback(char *ifname, uint32_t sub_cmd, uint8_t *data, size_t len);

#endif /* DROVIK_INTERNAL_H */
