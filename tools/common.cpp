#include "common.hpp"

#include <ctype.h>
#include <errno.h>
#include <stdarg.h>
#include <stdlib.h>

namespace tools {

int usage_error(const char *prog, const char *fmt, ...)
{
	va_list ap;
	fprintf(stderr, "%s: ", prog);
	va_start(ap, fmt);
	vfprintf(stderr, fmt, ap);
	va_end(ap);
	fprintf(stderr, "\nTry '%s --help' for more information.\n", prog);
	return kExitUsage;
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

std::string format_mac(const uint8_t mac[6])
{
	char buf[18];
	snprintf(buf, sizeof(buf), "%02x:%02x:%02x:%02x:%02x:%02x", mac[0], mac[1], mac[2], mac[3],
		 mac[4], mac[5]);
	return buf;
}

int pick(std::string_view word, const std::vector<std::string_view> &names)
{
	for (size_t i = 0; i < names.size(); ++i)
		if (names[i] == word)
			return static_cast<int>(i);
	return -1;
}

bool parse_uint(const char *text, unsigned long long max, unsigned long long *out)
{
	if (!text || !*text || !isdigit(static_cast<unsigned char>(*text)))
		return false;
	char *end = nullptr;
	errno = 0;
	unsigned long long v = strtoull(text, &end, 0);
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
		for (size_t i = off; i < len && i < off + 16; ++i)
			fprintf(out, " %02x", p[i]);
		fputc('\n', out);
	}
}

std::string hex_string(const void *data, size_t len)
{
	static const char digits[] = "0123456789abcdef";
	const uint8_t *p = static_cast<const uint8_t *>(data);
	std::string s;
	s.reserve(2 * len);
	for (size_t i = 0; i < len; ++i) {
		s += digits[p[i] >> 4];
		s += digits[p[i] & 0xf];
	}
	return s;
}

/* ---- JSON ---- */

void Json::newline()
{
	if (compact_)
		return;
	fputc('\n', out_);
	for (size_t i = 0; i < stack_.size(); ++i)
		fputs("  ", out_);
}

void Json::before_value()
{
	if (after_key_) {
		after_key_ = false;
		return;
	}
	if (stack_.empty())
		return;
	Level &l = stack_.back();
	if (!l.empty)
		fputc(',', out_);
	l.empty = false;
	newline();
}

Json &Json::key(std::string_view k)
{
	Level &l = stack_.back();
	if (!l.empty)
		fputc(',', out_);
	l.empty = false;
	newline();
	escaped(k);
	fputs(compact_ ? ":" : ": ", out_);
	after_key_ = true;
	return *this;
}

Json &Json::begin_object()
{
	before_value();
	fputc('{', out_);
	stack_.push_back({false, true});
	return *this;
}

Json &Json::end_object()
{
	bool empty = stack_.back().empty;
	stack_.pop_back();
	if (!empty)
		newline();
	fputc('}', out_);
	return *this;
}

Json &Json::begin_array()
{
	before_value();
	fputc('[', out_);
	stack_.push_back({true, true});
	return *this;
}

Json &Json::end_array()
{
	bool empty = stack_.back().empty;
	stack_.pop_back();
	if (!empty)
		newline();
	fputc(']', out_);
	return *this;
}

void Json::escaped(std::string_view s)
{
	fputc('"', out_);
	for (unsigned char c : s) {
		switch (c) {
		case '"':
			fputs("\\\"", out_);
			break;
		case '\\':
			fputs("\\\\", out_);
			break;
		case '\n':
			fputs("\\n", out_);
			break;
		case '\t':
			fputs("\\t", out_);
			break;
		case '\r':
			fputs("\\r", out_);
			break;
		default:
			/* Control bytes and bytes outside ASCII (names are the
			 * driver's bytes, not necessarily UTF-8) are escaped. */
			if (c < 0x20 || c >= 0x7f)
				fprintf(out_, "\\u%04x", c);
			else
				fputc(c, out_);
		}
	}
	fputc('"', out_);
}

Json &Json::value(std::string_view s)
{
	before_value();
	escaped(s);
	return *this;
}

Json &Json::number_u(unsigned long long v)
{
	before_value();
	fprintf(out_, "%llu", v);
	return *this;
}

Json &Json::number_i(long long v)
{
	before_value();
	fprintf(out_, "%lld", v);
	return *this;
}

Json &Json::boolean(bool v)
{
	before_value();
	fputs(v ? "true" : "false", out_);
	return *this;
}

Json &Json::null()
{
	before_value();
	fputs("null", out_);
	return *this;
}

void Json::finish()
{
	fputc('\n', out_);
	fflush(out_);
}

} // namespace tools
