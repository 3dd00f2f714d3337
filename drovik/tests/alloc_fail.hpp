/*
 * Allocation failures on demand: the test executable interposes calloc
 * (the library's only allocator) and fails the calls of one size.  Not
 * available under the sanitizers, whose allocators own calloc.
 */
#ifndef DROVIK_ALLOC_FAIL_HPP
#define DROVIK_ALLOC_FAIL_HPP

#include <stddef.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define DT_ALLOC_FAIL 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define DT_ALLOC_FAIL 0
#endif
#endif
#ifndef DT_ALLOC_FAIL
#define DT_ALLOC_FAIL 1
#endif

namespace dt {

/* The next `times` calloc calls for `size` bytes in all fail; 0 disarms. */
void fail_calloc(size_t size, int times = 1);
/* calloc calls failed since the last fail_calloc(). */
int calloc_failures();

} // namespace dt

#endif /* DROVIK_ALLOC_FAIL_HPP */
