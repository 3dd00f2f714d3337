/*
 * zurstaroam: any bytes (an SSID, an interface name) through the quoting of
 * the status document and of the metrics' label values.
 *
 * Each input is quoted both ways.  The JSON text must be one JSON string
 * (read back with json-c) holding the input's valid UTF-8 sequences as they
 * are and each other byte as the code point of its value; the label value
 * must be valid UTF-8 and, its three escapes undone, hold the input with
 * each such byte replaced by U+FFFD.  The C library's UTF-8 decoder, with
 * nothing above U+10FFFF (which it accepts), is the reference for what a
 * valid sequence is.
 */
#include "report.h"

#include <json-c/json.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

using namespace zur;

namespace {

void check(bool ok)
{
	if (!ok)
		abort();
}

/* Length of the valid sequence at s by the C library, 0 if none. */
size_t reference_sequence(const unsigned char *s, size_t len)
{
	if (s[0] == 0)
		return 1;
	mbstate_t state = {};
	wchar_t wc;
	size_t n = mbrtowc(&wc, reinterpret_cast<const char *>(s), len, &state);
	if (n == static_cast<size_t>(-1) || n == static_cast<size_t>(-2) || wc > 0x10ffff)
		return 0;
	return n;
}

/* The quoted text, as the daemon writes it onto a report file's
 * descriptor (here one file in memory, emptied for each text). */
std::string quoted(const char *text, size_t len, quoting how)
{
	static const int fd = memfd_create("zur_quote", MFD_CLOEXEC);
	check(fd >= 0 && ftruncate(fd, 0) == 0 && lseek(fd, 0, SEEK_SET) == 0);
	report_out o = {fd, 0, 0, {}};
	write_quoted(o, text, len, how);
	check(report_flush(o) == 0);
	std::string out(static_cast<size_t>(lseek(fd, 0, SEEK_CUR)), '\0');
	check(pread(fd, out.data(), out.size(), 0) == static_cast<ssize_t>(out.size()));
	return out;
}

bool valid_utf8(const std::string &s)
{
	const auto *p = reinterpret_cast<const unsigned char *>(s.data());
	for (size_t i = 0; i < s.size();) {
		size_t n = reference_sequence(p + i, s.size() - i);
		if (n == 0)
			return false;
		i += n;
	}
	return true;
}

} /* namespace */

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	static bool locale = setlocale(LC_CTYPE, "C.UTF-8") != nullptr;
	check(locale);
	const char *text = reinterpret_cast<const char *>(data);

	/* What each reading must give back. */
	std::string as_json, as_label;
	for (size_t i = 0; i < size;) {
		size_t n = reference_sequence(data + i, size - i);
		check(utf8_sequence(data + i, size - i) == n);
		if (n) {
			as_json.append(text + i, n);
			as_label.append(text + i, n);
			i += n;
			continue;
		}
		as_json += static_cast<char>(0xc0 | data[i] >> 6);
		as_json += static_cast<char>(0x80 | (data[i] & 0x3f));
		as_label += "\xef\xbf\xbd";
		i++;
	}

	const std::string json = quoted(text, size, quoting::JSON);
	check(valid_utf8(json));
	json_tokener *tok = json_tokener_new();
	check(tok != nullptr);
	json_object *doc = json_tokener_parse_ex(tok, json.data(), static_cast<int>(json.size()));
	check(json_tokener_get_error(tok) == json_tokener_success);
	check(json_tokener_get_parse_end(tok) == json.size());
	check(json_object_is_type(doc, json_type_string));
	check(std::string(json_object_get_string(doc),
			  static_cast<size_t>(json_object_get_string_len(doc))) == as_json);
	json_object_put(doc);
	json_tokener_free(tok);

	const std::string label = quoted(text, size, quoting::LABEL);
	check(valid_utf8(label));
	check(label.size() >= 2 && label.front() == '"' && label.back() == '"');
	std::string unescaped;
	for (size_t i = 1; i + 1 < label.size(); i++) {
		char c = label[i];
		check(c != '"' && c != '\n');
		if (c == '\\') {
			check(i + 2 < label.size());
			c = label[++i];
			check(c == '\\' || c == '"' || c == 'n');
			unescaped += c == 'n' ? '\n' : c;
		} else {
			unescaped += c;
		}
	}
	check(unescaped == as_label);
	return 0;
}
