/*
 * Helpers shared by the host tools: exit codes, argument errors, MAC
 * addresses and hex dumps.
 */
#ifndef TOOLS_COMMON_HPP
#define TOOLS_COMMON_HPP

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

namespace tools {

/* Exit statuses of every tool. */
constexpr int STATUS_OK = 0;
constexpr int STATUS_FAILURE = 1; /* the library reported a failure */
constexpr int STATUS_USAGE = 2;   /* bad command line */

/*
 * Prints "<prog>: <message>" and a hint to --help on standard error and
 * returns STATUS_USAGE, for `return usage_error(...)` in main.
 */
[[nodiscard]] int usage_error(const char *prog, const char *fmt, ...)
	__attribute__((format(printf, 2, 3)));

/* "aa:bb:cc:dd:ee:ff" (hex digits, either case); false for anything else. */
[[nodiscard]] bool parse_mac(const char *text, uint8_t out[6]);
/* "aa:bb:cc:dd:ee:ff" and its NUL. */
constexpr size_t MAC_TEXT = 18;
void format_mac(const uint8_t mac[6], char out[MAC_TEXT]);

/* One of the `n` `names` (exact match); its index, or -1. */
[[nodiscard]] int pick(const char *word, const char *const *names, size_t n);

/* Unsigned decimal or 0x-hex number that fits `max`; false otherwise. */
[[nodiscard]] bool parse_uint(const char *text, unsigned long long max, unsigned long long *out);

/* Interface names are at most 15 characters (16 bytes with the NUL). */
constexpr size_t IFNAME_MAX = 15;

/*
 * Hex dump: lines of 16 bytes, "<indent><offset 4 hex digits>: xx xx ...".
 * Writes nothing for len 0.
 */
void hex_dump(FILE *out, const void *data, size_t len, const char *indent);

} /* namespace tools */

#endif /* TOOLS_COMMON_HPP */
