#include "report.h"

namespace zur {

const char SECTION_NAMES[][5] = {"sta0", "sta1"};
const char ACTIVITY_NAMES[ACTIVITY_NAME_COUNT][9] = {"disabled", "no-link", "good", "weak",
						     "scanning"};

namespace {

/* \u00XX, for a byte written as the code point of the same value. */
void write_escaped_byte(FILE *f, unsigned char c)
{
	constexpr char HEX[] = "0123456789abcdef";
	char text[] = {'\\', 'u', '0', '0', HEX[c >> 4], HEX[c & 15]};
	fwrite(text, 1, sizeof(text), f);
}

} /* namespace */

void write_decimal(FILE *f, unsigned long long magnitude, bool negative)
{
	char text[24];
	snprintf(text, sizeof(text), negative ? "-%llu" : "%llu", magnitude);
	fputs(text, f);
}

void write_quoted(FILE *f, const char *text, size_t len, quoting how)
{
	const auto *p = reinterpret_cast<const unsigned char *>(text);
	const bool json = how == quoting::JSON;
	fputc('"', f);
	for (size_t i = 0; i < len;) {
		unsigned char c = p[i];
		size_t n = 1;
		if (c == '"' || c == '\\') {
			fputc('\\', f);
			fputc(c, f);
		} else if (c < 0x20 && json) {
			write_escaped_byte(f, c);
		} else if (c == '\n') {
			fputs("\\n", f);
		} else if ((n = utf8_sequence(p + i, len - i)) == 0) {
			n = 1;
			if (json)
				write_escaped_byte(f, c);
			else
				fputs("\xef\xbf\xbd", f);
		} else {
			fwrite(p + i, 1, n, f);
		}
		i += n;
	}
	fputc('"', f);
}

size_t utf8_sequence(const unsigned char *s, size_t len)
{
	if (len == 0)
		return 0;
	unsigned char c = s[0];
	if (c < 0x80)
		return 1;
	size_t n;
	unsigned char lo = 0x80, hi = 0xbf; /* range of the second byte */
	if (c >= 0xc2 && c <= 0xdf) {
		n = 2;
	} else if (c >= 0xe0 && c <= 0xef) {
		n = 3;
		if (c == 0xe0)
			lo = 0xa0; /* no overlong forms */
		else if (c == 0xed)
			hi = 0x9f; /* no surrogates */
	} else if (c >= 0xf0 && c <= 0xf4) {
		n = 4;
		if (c == 0xf0)
			lo = 0x90;
		else if (c == 0xf4)
			hi = 0x8f; /* nothing above U+10FFFF */
	} else {
		return 0;
	}
	if (len < n || s[1] < lo || s[1] > hi)
		return 0;
	for (size_t i = 2; i < n; i++)
		if (s[i] < 0x80 || s[i] > 0xbf)
			return 0;
	return n;
}

} /* namespace zur */
