/*
 * Gathers report text in a fixed buffer and writes it to a descriptor when the buffer is full or
 * flushed. The put functions all go through put_bytes, which drains a full buffer; the first write
 * error stays in err, so callers can keep putting text and check only what report_flush returns.
 * write_quoted walks a text one UTF-8 sequence at a time, and utf8_sequence decides which bytes
 * pass unchanged.
 */
#include "report.h"

#include "text.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace zur {

const char ACTIVITY_NAMES[ACTIVITY_NAME_COUNT][9] = {"disabled", "no-link", "good", "weak",
						     "scanning"};

namespace {

constexpr char HEX[] = "0123456789abcdef";

/* \u00XX, for a byte written as the code point of the same value. */
void put_escaped_byte(report_out &o, unsigned char c)
{
	const char text[] = {'\\', 'u', '0', '0', HEX[c >> 4], HEX[c & 15]};
	put_bytes(o, text, sizeof(text));
}

/* Writes the buffer out (nothing after a failure). */
void drain(report_out &o)
{
	// A short write resumes at done and EINTR is retried; a write of 0 bytes becomes EIO, since
	// retrying it could loop forever.
	for (size_t done = 0; done < o.len && !o.err;) {
		ssize_t n = write(o.fd, o.buf + done, o.len - done);
		if (n > 0)
			done += static_cast<size_t>(n);
		else if (n == 0 || errno != EINTR)
			o.err = n == 0 ? EIO : errno;
	}
	// Emptied even after a failure, so that put_bytes finds room again and its loop ends.
	o.len = 0;
}

} /* namespace */

void put_bytes(report_out &o, const char *bytes, size_t len)
{
	while (len > 0) {
		if (o.len == sizeof(o.buf))
			drain(o);
		size_t n = sizeof(o.buf) - o.len;
		if (n > len)
			n = len;
		memcpy(o.buf + o.len, bytes, n);
		o.len += n;
		bytes += n;
		len -= n;
	}
}

void put_text(report_out &o, const char *text) { put_bytes(o, text, strlen(text)); }

void put_char(report_out &o, char c) { put_bytes(o, &c, 1); }

void put_decimal(report_out &o, unsigned long long magnitude, bool negative)
{
	char text[24];
	put_bytes(o, text, format_decimal(text, magnitude, negative));
}

int report_flush(report_out &o)
{
	drain(o);
	return o.err;
}

void write_quoted(report_out &o, const char *text, size_t len, quoting how)
{
	const auto *p = reinterpret_cast<const unsigned char *>(text);
	const bool json = how == quoting::JSON;
	put_char(o, '"');
	for (size_t i = 0; i < len;) {
		unsigned char c = p[i];
		size_t n = 1;
		if (c == '"' || c == '\\') {
			const char escaped[] = {'\\', static_cast<char>(c)};
			put_bytes(o, escaped, 2);
		} else if (c < 0x20 && json) {
			put_escaped_byte(o, c);
		} else if (c == '\n') {
			put_bytes(o, "\\n", 2);
		} else if ((n = utf8_sequence(p + i, len - i)) == 0) {
			n = 1;
			if (json)
				put_escaped_byte(o, c);
			else
				put_bytes(o, "\xef\xbf\xbd", 3);
		} else {
			put_bytes(o, text + i, n);
		}
		i += n;
	}
	put_char(o, '"');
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
	// The length is tested first, so a cut-off sequence is not read past its end: e2 with len 1
	// gives 0.
	if (len < n || s[1] < lo || s[1] > hi)
		return 0;
	for (size_t i = 2; i < n; i++)
		if (s[i] < 0x80 || s[i] > 0xbf)
			return 0;
	return n;
}

} /* namespace zur */
