// Bounded texts and numbers read from them.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdlib>
#include <cstring>

// Copies src into dst of size bytes, cut to size - 1 characters and always
// terminated (size > 0).  Returns the length of src.
inline size_t zur_strlcpy(char *dst, const char *src, size_t size)
{
	size_t len = strlen(src);
	if (size > 0) {
		size_t n = len < size ? len : size - 1;
		memcpy(dst, src, n);
		dst[n] = '\0';
	}
	return len;
}

// Appends src to the text in dst, cut to fit.  Returns false if it was cut.
inline bool zur_strlcat(char *dst, const char *src, size_t size)
{
	size_t used = strnlen(dst, size);
	if (used >= size)
		return false;
	return zur_strlcpy(dst + used, src, size - used) < size - used;
}

template <size_t N> inline size_t zur_strlcpy(char (&dst)[N], const char *src)
{
	return zur_strlcpy(dst, src, N);
}

// strtol(text, NULL, 10) held to the range of int, as on the 32-bit target
// where long and int are the same.
inline int parse_number(const char *text)
{
	long v = strtol(text, nullptr, 10);
	if (v > INT_MAX)
		return INT_MAX;
	if (v < INT_MIN)
		return INT_MIN;
	return static_cast<int>(v);
}
