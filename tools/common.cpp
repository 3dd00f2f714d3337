/*
 * Turns command-line words into checked values and formats bytes for output; the parsers report a
 * refusal only by their result and leave the message to the caller.
 */
#include "common.hpp"

#include <ctype.h>
#include <errno.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>

namespace tools {

int usage_error(const char *prog, const char *fmt, ...)
{
	va_list ap;
	fprintf(stderr, "%s: ", prog);
	va_start(ap, fmt);
	vfprintf(stderr, fmt, ap);
	va_end(ap);
	fprintf(stderr, "\nTry '%s --help' for more information.\n", prog);
	return STATUS_USAGE;
}

static int hex_digit(char c)
{
	if (c >= '0' && c <= '9')
		return c - '0';
	if (c >= 'a' && c <= 'f')
		return c - 'a' + 10;
	if (c >= 'A' && c <= 'F')
		return c - 'A' + 10;
	return -1;
}

bool parse_mac(const char *text, uint8_t out[6])
{
	if (!text)
		return false;
	for (int i = 0; i < 6; ++i) {
		int hi = hex_digit(text[0]);
		// The second digit is read only after a good first one, so a text that ends early is never
		// read past its NUL.
		int lo = hi < 0 ? -1 : hex_digit(text[1]);
		if (lo < 0)
			return false;
		out[i] = static_cast<uint8_t>(hi << 4 | lo);
		text += 2;
		if (i < 5 && *text++ != ':')
			return false;
	}
	return *text == '\0';
}

void format_mac(const uint8_t mac[6], char out[MAC_TEXT])
{
	snprintf(out, MAC_TEXT, "%02x:%02x:%02x:%02x:%02x:%02x", mac[0], mac[1], mac[2], mac[3],
		 mac[4], mac[5]);
}

int pick(const char *word, const char *const *names, size_t n)
{
	for (size_t i = 0; i < n; ++i)
		if (strcmp(names[i], word) == 0)
			return static_cast<int>(i);
	return -1;
}

bool parse_uint(const char *text, unsigned long long max, unsigned long long *out)
{
	// strtoull would skip blanks and accept a sign, turning "-1" into a huge number, so the first
	// character must be a digit.
	if (!text || !*text || !isdigit(static_cast<unsigned char>(*text)))
		return false;
	char *end = nullptr;
	errno = 0;
	unsigned long long v = strtoull(text, &end, 0);
	// Overflow sets errno, and *end is not NUL when characters follow the number, as in "12x".
	if (errno || *end || v > max)
		return false;
	*out = v;
	return true;
}

void hex_dump(FILE *out, const void *data, size_t len, const char *indent)
{
	const uint8_t *p = static_cast<const uint8_t *>(data);
	for (size_t off = 0; off < len; off += 16) {
		fprintf(out, "%s%04zx:", indent, off);
		// The last line may be short: 20 bytes give 16 at 0000 and 4 at 0010.
		for (size_t i = off; i < len && i < off + 16; ++i)
			fprintf(out, " %02x", p[i]);
		fputc('\n', out);
	}
}

} /* namespace tools */
