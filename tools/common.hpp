/*
 * Helpers shared by the host tools: exit codes, argument errors, MAC
 * addresses, hex dumps and a small streaming JSON writer.
 */
#ifndef TOOLS_COMMON_HPP
#define TOOLS_COMMON_HPP

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include <concepts>
#include <string>
#include <type_traits>
#include <string_view>
#include <vector>

namespace tools {

/* Exit statuses of every tool. */
constexpr int kExitOk = 0;
constexpr int kExitFailure = 1; /* the library reported a failure */
constexpr int kExitUsage = 2;   /* bad command line */

/*
 * Prints "<prog>: <message>" and a hint to --help on standard error and
 * returns kExitUsage, for `return usage_error(...)` in main.
 */
[[nodiscard]] int usage_error(const char *prog, const char *fmt, ...)
	__attribute__((format(printf, 2, 3)));

/* "aa:bb:cc:dd:ee:ff" (hex digits, either case); false for anything else. */
bool parse_mac(const char *text, uint8_t out[6]);
std::string format_mac(const uint8_t mac[6]);

/* One of `names` (exact match); its index, or -1. */
int pick(std::string_view word, const std::vector<std::string_view> &names);

/* Unsigned decimal or 0x-hex number that fits `max`; false otherwise. */
bool parse_uint(const char *text, unsigned long long max, unsigned long long *out);

/* Interface names are at most 15 characters (16 bytes with the NUL). */
constexpr size_t kIfnameMax = 15;

/*
 * Hex dump: lines of 16 bytes, "<indent><offset 4 hex digits>: xx xx ...".
 * Writes nothing for len 0.
 */
void hex_dump(FILE *out, const void *data, size_t len, const char *indent);
/* The bytes as one string of lower-case hex digit pairs. */
std::string hex_string(const void *data, size_t len);

/*
 * Streaming JSON writer.  Keys and values are written in call order;
 * commas and nesting are tracked.  Integers are written as decimal digits,
 * so 64-bit values stay exact.  Pretty prints with two-blank indentation
 * unless `compact`.
 */
class Json {
public:
	explicit Json(FILE *out, bool compact = false) : out_(out), compact_(compact) {}

	Json &key(std::string_view k);
	Json &begin_object();
	Json &end_object();
	Json &begin_array();
	Json &end_array();
	Json &value(std::string_view s);
	Json &value(const char *s) { return value(std::string_view(s ? s : "")); }
	template <std::integral T> Json &value(T v)
	{
		if constexpr (std::is_same_v<T, bool>)
			return boolean(v);
		else if constexpr (std::is_unsigned_v<T>)
			return number_u(static_cast<unsigned long long>(v));
		else
			return number_i(static_cast<long long>(v));
	}
	Json &null();
	/* Ends the document with a newline. */
	void finish();

	/* key + value shortcuts */
	template <typename T> Json &field(std::string_view k, T v)
	{
		key(k);
		return value(v);
	}
	Json &field_null(std::string_view k)
	{
		key(k);
		return null();
	}

private:
	Json &number_u(unsigned long long v);
	Json &number_i(long long v);
	Json &boolean(bool v);
	void before_value();
	void newline();
	void escaped(std::string_view s);

	FILE *out_;
	bool compact_;
	struct Level {
		bool array;
		bool empty;
	};
	std::vector<Level> stack_;
	bool after_key_ = false;
};

} // namespace tools

#endif /* TOOLS_COMMON_HPP */
