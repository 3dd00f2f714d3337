/*
 * wifi-stats: the rpcd exec plugin.  rpcd runs it as `wifi-stats list` and
 * `wifi-stats call METHOD` with the call's arguments as one JSON object on
 * standard input; each run prints one JSON object on standard output.
 */
#ifndef PLUGIN_HPP
#define PLUGIN_HPP

#include <stddef.h>
#include <stdint.h>

#include <json.h>

#include "common.hpp"

namespace wifi_stats {

/*
 * The answer of one call: a document, or the text of the error object
 * {"error": TEXT}.  The document belongs to the answer.
 */
struct answer {
	json_object *doc;
	bool as_parsed; /* a document read from elsewhere: json-c's printer, not ours */
	char error[160];
};

/* Sets the error text (printf format) and returns false. */
[[nodiscard]] bool fail(answer *a, const char *fmt, ...) __attribute__((format(printf, 2, 3)));

/* ---- arguments (arguments.cpp) ---- */

/* What a method takes: each argument's name and its example in `list`. */
enum class arg_kind { STRING, BOOLEAN };
struct arg_spec {
	const char *name;
	arg_kind kind;
	const char *example; /* strings; booleans are listed as false */
};

/*
 * `args` (the parsed call input) holds only arguments of `specs`, each of
 * its kind.  false, with the error set, otherwise.
 */
[[nodiscard]] bool check_args(json_object *args, const arg_spec *specs, size_t count, answer *a);
/* The string argument `name`, or nullptr when absent. */
const char *string_arg(json_object *args, const char *name);
/* The boolean argument `name`, or `fallback` when absent. */
bool bool_arg(json_object *args, const char *name, bool fallback);
/* A MAC address "aa:bb:cc:dd:ee:ff" (either case, NULL refused): the tools' own. */
using tools::parse_mac;
/* An interface name of 1 to 15 characters; false otherwise. */
[[nodiscard]] bool valid_ifname(const char *text);

/* ---- methods (ap.cpp, telemetry.cpp, roaming.cpp) ---- */

[[nodiscard]] bool method_ap(json_object *args, answer *a);
[[nodiscard]] bool method_station(json_object *args, answer *a);
[[nodiscard]] bool method_telemetry(json_object *args, answer *a);
[[nodiscard]] bool method_roaming(json_object *args, answer *a);

/* The method table: name, arguments, handler. */
struct method {
	const char *name;
	const arg_spec *args;
	size_t arg_count;
	bool (*run)(json_object *args, answer *a);
};
extern const method METHODS[];
extern const size_t METHOD_COUNT;

/* Where the roaming daemon keeps its status, and the variable that moves it. */
constexpr char STATUS_FILE[] = "/var/run/zurstaroam/status.json";
constexpr char STATUS_FILE_ENV[] = "WIFI_STATS_STATUS_FILE";

/*
 * Largest reply, in bytes of compact JSON.  ubus carries at most 1 MiB per
 * message, and its binary form of a document of many small numbers is
 * larger than the text; past this the call answers an error instead.
 */
constexpr size_t REPLY_MAX = 512 * 1024;
/* Largest call input: rpcd passes at most 64 KiB. */
constexpr size_t INPUT_MAX = 64 * 1024;
/* Largest status file read. */
constexpr size_t STATUS_MAX = 256 * 1024;

} /* namespace wifi_stats */

#endif /* PLUGIN_HPP */
