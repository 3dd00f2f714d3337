/*
 * The documents' layout.  json-c holds the document; its own printer is not
 * used for containers and strings, because its pretty layout of empty
 * containers, its escapes and its handling of bytes from 0x7f up differ
 * between releases and from what the tools have always printed.
 */
#include <errno.h>
#include <math.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "tools_json.h"

namespace {

constexpr char HEX_DIGITS[] = "0123456789abcdef";

/* Bytes to the stream; remembers a short write. */
struct sink {
	FILE *out;
	bool failed;

	void bytes(const char *p, size_t n)
	{
		// The flag stays set once raised and later writes are still tried, so the writers below
		// need no checks; tools_json_write reads it at the end.
		if (n && fwrite(p, 1, n, out) != n)
			failed = true;
	}
	void text(const char *s) { bytes(s, strlen(s)); }
	void ch(char c)
	{
		if (fputc(c, out) == EOF)
			failed = true;
	}
	void indent(unsigned depth)
	{
		for (unsigned i = 0; i < depth; ++i)
			bytes("  ", 2);
	}
};

// Plain bytes go out in runs. A byte that needs an escape first flushes the run before it, then
// moves `plain` past itself: for a"b the run a is written, then the escape, and the final call
// writes b.
void write_string(sink &s, const char *p, size_t n)
{
	s.ch('"');
	size_t plain = 0; /* start of the bytes not yet written */
	for (size_t i = 0; i < n; ++i) {
		unsigned char c = static_cast<unsigned char>(p[i]);
		const char *esc = nullptr;
		switch (c) {
		case '"':
			esc = "\\\"";
			break;
		case '\\':
			esc = "\\\\";
			break;
		case '\t':
			esc = "\\t";
			break;
		case '\n':
			esc = "\\n";
			break;
		case '\r':
			esc = "\\r";
			break;
		default:
			// Continues the loop, not the switch, so the byte simply joins the pending run.
			if (c >= 0x20 && c < 0x7f)
				continue;
		}
		s.bytes(p + plain, i - plain);
		plain = i + 1;
		if (esc) {
			s.text(esc);
		} else {
			char u[7] = {'\\', 'u', '0', '0', HEX_DIGITS[c >> 4], HEX_DIGITS[c & 0xf],
				     0};
			s.bytes(u, 6);
		}
	}
	s.bytes(p + plain, n - plain);
	s.ch('"');
}

void write_value(sink &s, json_object *v, bool compact, unsigned depth);

void write_object(sink &s, json_object *o, bool compact, unsigned depth)
{
	json_object_iter it;
	bool first = true;
	s.ch('{');
	json_object_object_foreachC(o, it)
	{
		if (!first)
			s.ch(',');
		first = false;
		if (!compact) {
			s.ch('\n');
			s.indent(depth + 1);
		}
		write_string(s, it.key, strlen(it.key));
		s.text(compact ? ":" : ": ");
		write_value(s, it.val, compact, depth + 1);
	}
	// `first` is still true for an empty object, which therefore stays {} with no line break.
	if (!first && !compact) {
		s.ch('\n');
		s.indent(depth);
	}
	s.ch('}');
}

void write_array(sink &s, json_object *a, bool compact, unsigned depth)
{
	size_t n = json_object_array_length(a);
	s.ch('[');
	for (size_t i = 0; i < n; ++i) {
		if (i)
			s.ch(',');
		if (!compact) {
			s.ch('\n');
			s.indent(depth + 1);
		}
		write_value(s, json_object_array_get_idx(a, i), compact, depth + 1);
	}
	if (n && !compact) {
		s.ch('\n');
		s.indent(depth);
	}
	s.ch(']');
}

void write_value(sink &s, json_object *v, bool compact, unsigned depth)
{
	// Holds 20 digits, or a sign and 19 digits, with the terminator.
	char num[24];
	// json-c represents JSON null as a NULL pointer and reports json_type_null for it, so
	// containers pass their members on untested.
	switch (json_object_get_type(v)) {
	case json_type_null:
		s.text("null");
		break;
	case json_type_boolean:
		s.text(json_object_get_boolean(v) ? "true" : "false");
		break;
	case json_type_int: {
		/* json-c keeps signed and unsigned 64-bit values apart; a value
		 * above INT64_MAX reads as INT64_MAX signed. */
		int64_t i = json_object_get_int64(v);
		if (i < 0)
			snprintf(num, sizeof(num), "%lld", static_cast<long long>(i));
		else
			snprintf(num, sizeof(num), "%llu",
				 static_cast<unsigned long long>(json_object_get_uint64(v)));
		s.text(num);
		break;
	}
	case json_type_double:
		/* The text tools_json_double gave it, or json-c's own. */
		s.text(json_object_to_json_string_ext(v, JSON_C_TO_STRING_PLAIN));
		break;
	case json_type_string:
		write_string(s, json_object_get_string(v),
			     static_cast<size_t>(json_object_get_string_len(v)));
		break;
	case json_type_object:
		write_object(s, v, compact, depth);
		break;
	case json_type_array:
		write_array(s, v, compact, depth);
		break;
	}
}

/*
 * `digits` significant digits with the decimal exponent `exp10` of the
 * first one, laid out as the tools print doubles: positional from 1e-4 up
 * to below 1e15 (".0" when there is no fraction), else d.ddde+XX.
 */
void layout_double(char *out, size_t size, bool negative, const char *digits, int exp10)
{
	int k = static_cast<int>(strlen(digits));
	int n = exp10 + 1; /* digits before the decimal point */
	char *p = out;
	char *end = out + size - 1;
	// Drops characters that do not fit; `end` reserves the last byte for the terminator.
	auto put = [&](char c) {
		if (p < end)
			*p++ = c;
	};
	if (negative)
		put('-');
	// No digit falls behind the point: 1500 has digits 15 and n 4, so two zeros and .0 follow.
	if (k <= n && n <= 15) {
		for (int i = 0; i < k; ++i)
			put(digits[i]);
		for (int i = k; i < n; ++i)
			put('0');
		put('.');
		put('0');
	} else if (0 < n && n <= 15) {
		// The point falls among the digits: 125 with n 2 gives 12.5.
		for (int i = 0; i < k; ++i) {
			if (i == n)
				put('.');
			put(digits[i]);
		}
	} else if (-4 < n && n <= 0) {
		put('0');
		put('.');
		// One zero for each step n lies below 0: digits 25 with n -3 give 0.00025.
		for (int i = n; i < 0; ++i)
			put('0');
		for (int i = 0; i < k; ++i)
			put(digits[i]);
	} else {
		put(digits[0]);
		if (k > 1)
			put('.');
		for (int i = 1; i < k; ++i)
			put(digits[i]);
		// Back to the exponent of the first digit, printed with at least two digits: 1e-07.
		int e = n - 1;
		put('e');
		put(e < 0 ? '-' : '+');
		if (e < 0)
			e = -e;
		char buf[16];
		snprintf(buf, sizeof(buf), "%02d", e);
		for (char *q = buf; *q; ++q)
			put(*q);
	}
	*p = '\0';
}

} /* namespace */

extern "C" {

struct json_object *tools_json_text(const char *bytes, size_t len)
{
	// json-c takes the length as an int, so a longer text is refused rather than cut by the cast.
	if (len > INT32_MAX)
		return nullptr;
	return json_object_new_string_len(bytes, static_cast<int>(len));
}

struct json_object *tools_json_cstr(const char *text)
{
	return tools_json_text(text, strlen(text));
}

struct json_object *tools_json_hex(const void *data, size_t len)
{
	if (len > INT32_MAX / 2)
		return nullptr;
	// The extra byte also keeps the size above zero for len 0, where calloc might return NULL and
	// look like a failure.
	char *buf = static_cast<char *>(calloc(2 * len + 1, 1));
	if (!buf)
		return nullptr;
	const unsigned char *p = static_cast<const unsigned char *>(data);
	for (size_t i = 0; i < len; ++i) {
		buf[2 * i] = HEX_DIGITS[p[i] >> 4];
		buf[2 * i + 1] = HEX_DIGITS[p[i] & 0xf];
	}
	json_object *s = json_object_new_string_len(buf, static_cast<int>(2 * len));
	free(buf);
	return s;
}

struct json_object *tools_json_double(double value)
{
	if (!isfinite(value))
		return nullptr;
	// Unlike a comparison with 0, signbit also sees the sign of negative zero, which prints as
	// -0.0.
	bool negative = signbit(value);
	double mag = fabs(value);
	char digits[24] = "0";
	int exp10 = 0;
	if (mag != 0) {
		/* The fewest significant digits that read back as the same value. */
		char sci[40];
		// Seventeen digits identify any double, so the last round matches at the latest; 0.1 stops
		// after one digit, 0.25 after two.
		for (int prec = 1; prec <= 17; ++prec) {
			snprintf(sci, sizeof(sci), "%.*e", prec - 1, mag);
			if (strtod(sci, nullptr) == mag)
				break;
		}
		char *e = strchr(sci, 'e');
		exp10 = atoi(e + 1);
		size_t k = 0;
		// Copies the digits without the point: 1500 arrives as 1.5e+03 and leaves 15, with exp10
		// 3.
		for (const char *q = sci; q < e && k + 1 < sizeof(digits); ++q)
			if (*q != '.')
				digits[k++] = *q;
		while (k > 1 && digits[k - 1] == '0')
			--k;
		digits[k] = '\0';
	}
	char text[48];
	layout_double(text, sizeof(text), negative, digits, exp10);
	// json-c keeps its own copy of the text, so the local buffer may go; write_value prints that
	// copy.
	return json_object_new_double_s(value, text);
}

int tools_json_put(struct json_object *object, const char *key, struct json_object *value)
{
	if (!value)
		return -ENOMEM;
	// KEY_IS_NEW skips the search for an existing key, so adding a key twice would give the object
	// two members of that name.
	if (json_object_object_add_ex(object, key, value,
				      JSON_C_OBJECT_ADD_KEY_IS_NEW |
					      JSON_C_OBJECT_ADD_CONSTANT_KEY) != 0) {
		// json-c takes ownership only on success. Freeing here lets callers pass new or released
		// objects straight in.
		json_object_put(value);
		return -ENOMEM;
	}
	return 0;
}

int tools_json_put_null(struct json_object *object, const char *key)
{
	return json_object_object_add_ex(object, key, nullptr,
					 JSON_C_OBJECT_ADD_KEY_IS_NEW |
						 JSON_C_OBJECT_ADD_CONSTANT_KEY) == 0
		       ? 0
		       : -ENOMEM;
}

int tools_json_append(struct json_object *array, struct json_object *value)
{
	if (!value)
		return -ENOMEM;
	if (json_object_array_add(array, value) != 0) {
		json_object_put(value);
		return -ENOMEM;
	}
	return 0;
}

int tools_json_append_null(struct json_object *array)
{
	return json_object_array_add(array, nullptr) == 0 ? 0 : -ENOMEM;
}

int tools_json_write(FILE *out, struct json_object *doc, int compact)
{
	sink s{out, false};
	write_value(s, doc, compact != 0, 0);
	s.ch('\n');
	// Buffered bytes may fail only when flushed, so the flush comes before the verdict.
	if (fflush(out) != 0 || ferror(out))
		s.failed = true;
	return s.failed ? -EIO : 0;
}

} /* extern "C" */
