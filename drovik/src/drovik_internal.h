/*
 * Internals shared by the sources of the library.
 *
 * Clean-up style of this library: one exit label per function that holds
 * resources.
 */
#ifndef DROVIK_INTERNAL_H
#define DROVIK_INTERNAL_H

#include <atomic>
#include <stddef.h>
#include <stdint.h>

#include "drovik.h"

#define DROVIK_ERR_INVAL (-22)
#define DROVIK_ERR_NOMEM (-12)
#define DROVIK_ERR_IO (-5)
#define DROVIK_ERR_BUSY (-16)

namespace drovik {

/* Vendor numbers of the firmware statistics exchange. */
inline constexpr int CMD_SOCK_ID = 790;
inline constexpr int EVENT_SOCK_ID = 791;
inline constexpr int GENERIC_CMD = 74;
inline constexpr int GETPARAM_DRIVER_VALUE = 313;
inline constexpr uint32_t REPLY_EVENT_SUBCMD = 195;
inline constexpr int REPLY_ATTR_MAX = 90;
inline constexpr int REPLY_ATTR_DATA = 19;

/*
 * Copies at most size - 1 bytes of `src` and a NUL into `dst` (size > 0).
 * Returns strlen(src), like BSD strlcpy.
 */
size_t bounded_copy(char *dst, const char *src, size_t size);

/*
 * `done` of the reply context is the hand-over between the event thread
 * (stores with release once it is finished with an event) and the service
 * (loads with acquire before it reads the result).
 */
inline void done_store(int32_t v)
{
	std::atomic_ref<int32_t>(drovik_api_ctx.done).store(v, std::memory_order_release);
}
inline int32_t done_load()
{
	return std::atomic_ref<int32_t>(drovik_api_ctx.done).load(std::memory_order_acquire);
}

} // namespace drovik

/* Service run by the collector for each queued request. */
void drovik_api_service(void *request);
/* Event callback of the service's command context. */
void drovik_event_callback(char *ifname, uint32_t sub_cmd, uint8_t *data, size_t len);

#endif /* DROVIK_INTERNAL_H */
