/* Bounded texts and numbers read from them. */
#ifndef ZURSTAROAM_TEXT_H
#define ZURSTAROAM_TEXT_H

#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace zur {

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

/* Appends src to the text in dst, cut to fit.  Returns false if it was cut. */
inline bool zur_strlcat(char *dst, const char *src, size_t size)
{
	size_t used = 0;
	while (used < size && dst[used])
		used++;
	if (used >= size)
		return false;
	return bounded_copy(dst + used, src, size - used) < size - used;
}

template <size_t N> inline size_t bounded_copy(char (&dst)[N], const char *src)
{
	return bounded_copy(dst, src, N);
}

/* Writes the magnitude in decimal, after a minus sign when negative, and a
 * NUL into out; returns the number of characters.  N of 22 holds any. */
template <size_t N>
inline size_t format_decimal(char (&out)[N], unsigned long long magnitude, bool negative = false)
{
	static_assert(N >= 22, "room for any 64-bit number");
	return static_cast<size_t>(snprintf(out, N, negative ? "-%llu" : "%llu", magnitude));
}

/* The same for an int. */
template <size_t N> inline size_t format_int(char (&out)[N], int value)
{
	unsigned long long magnitude = static_cast<unsigned long long>(value);
	return format_decimal(out, value < 0 ? 0 - magnitude : magnitude, value < 0);
}

/* strtol(text, NULL, 10) held to the range of int, as on the 32-bit target
 * where long and int are the same. */
inline int parse_number(const char *text)
{
	long v = strtol(text, nullptr, 10);
	if (v > INT_MAX)
		return INT_MAX;
	if (v < INT_MIN)
		return INT_MIN;
	return static_cast<int>(v);
}

} /* namespace zur */

#endif /* ZURSTAROAM_TEXT_H */
