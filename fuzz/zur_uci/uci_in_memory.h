/* The zur_uci target's in-memory configuration file (uci_in_memory.c). */
#ifndef FUZZ_UCI_IN_MEMORY_H
#define FUZZ_UCI_IN_MEMORY_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* From now on a load of path reads these bytes (which must stay valid). */
void uci_in_memory_file(const char *path, const unsigned char *data, size_t size);

#ifdef __cplusplus
}
#endif

#endif
