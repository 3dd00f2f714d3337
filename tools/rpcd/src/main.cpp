/*
 * wifi-stats: Wi-Fi statistics on ubus, as an rpcd exec plugin.
 *
 *   wifi-stats list          the methods and their arguments
 *   wifi-stats call METHOD   one call; its arguments are a JSON object on
 *                            standard input
 *
 * Whatever happens, standard output carries exactly one JSON object: the
 * answer, or {"error": "..."}.  The libraries' own messages (some of them
 * on standard output) are sent to standard error, which rpcd discards.
 */
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "plugin.hpp"
#include "tools_json.h"

namespace wifi_stats {

namespace {

const arg_spec STATION_ARGS[] = {{"mac", arg_kind::STRING, "aa:bb:cc:dd:ee:ff"}};
const arg_spec TELEMETRY_ARGS[] = {
	{"object", arg_kind::STRING, "ap"},
	{"level", arg_kind::STRING, "basic"},
	{"type", arg_kind::STRING, "data"},
	{"features", arg_kind::STRING, "RX,TX"},
	{"recursive", arg_kind::BOOLEAN, ""},
	{"ifname", arg_kind::STRING, "wifi0"},
	{"mac", arg_kind::STRING, "aa:bb:cc:dd:ee:ff"},
};

template <size_t N> constexpr size_t count_of(const arg_spec (&)[N]) { return N; }

} /* namespace */

const method METHODS[] = {
	{"ap", nullptr, 0, method_ap},
	{"station", STATION_ARGS, count_of(STATION_ARGS), method_station},
	{"telemetry", TELEMETRY_ARGS, count_of(TELEMETRY_ARGS), method_telemetry},
	{"roaming", nullptr, 0, method_roaming},
};
const size_t METHOD_COUNT = sizeof(METHODS) / sizeof(METHODS[0]);

namespace {

constexpr char PROG[] = "wifi-stats";

/* {"error": text}; nullptr when memory runs out. */
json_object *error_doc(const char *text)
{
	json_object *doc = json_object_new_object();
	if (doc && tools_json_put(doc, "error", tools_json_cstr(text)) != 0) {
		json_object_put(doc);
		return nullptr;
	}
	return doc;
}

/* The methods, each with an example of every argument (rpcd reads the
 * types from them). */
json_object *list_doc()
{
	json_object *doc = json_object_new_object();
	bool ok = doc != nullptr;
	for (size_t k = 0; ok && k < METHOD_COUNT; ++k) {
		const method &m = METHODS[k];
		json_object *args = json_object_new_object();
		ok = tools_json_put(doc, m.name, args) == 0;
		for (size_t i = 0; ok && i < m.arg_count; ++i) {
			const arg_spec &s = m.args[i];
			ok = tools_json_put(args, s.name,
					    s.kind == arg_kind::STRING
						    ? tools_json_cstr(s.example)
						    : json_object_new_boolean(0)) == 0;
		}
	}
	if (!ok) {
		json_object_put(doc);
		return nullptr;
	}
	return doc;
}

/* Standard input, at most INPUT_MAX bytes, into `buf` (INPUT_MAX + 2
 * zeroed bytes: a NUL always follows); its length, or -EFBIG past the
 * limit, -EIO on a read error. */
long read_input(char *buf)
{
	size_t len = 0;
	for (;;) {
		if (len > INPUT_MAX)
			return -EFBIG;
		ssize_t n = read(STDIN_FILENO, buf + len, INPUT_MAX + 1 - len);
		if (n < 0 && errno == EINTR)
			continue;
		if (n < 0)
			return -EIO;
		if (n == 0)
			return static_cast<long>(len);
		len += static_cast<size_t>(n);
	}
}

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

/* The call's arguments: one JSON object, or nothing at all (no arguments). */
json_object *parse_input(const char *buf, size_t len, answer *a)
{
	size_t start = 0;
	while (start < len && blank(buf[start]))
		++start;
	if (start == len)
		return json_object_new_object();
	json_tokener *tok = json_tokener_new();
	if (!tok) {
		(void)fail(a, "out of memory");
		return nullptr;
	}
	/* The NUL after the input ends a number or literal at its end. */
	json_object *args =
		json_tokener_parse_ex(tok, buf + start, static_cast<int>(len - start + 1));
	bool complete = json_tokener_get_error(tok) == json_tokener_success;
	size_t end = start + json_tokener_get_parse_end(tok);
	json_tokener_free(tok);
	if (end > len)
		end = len;
	while (complete && end < len && blank(buf[end]))
		++end;
	if (!complete || end != len) {
		json_object_put(args);
		(void)fail(a, "the arguments are not valid JSON");
		return nullptr;
	}
	if (!json_object_is_type(args, json_type_object)) {
		json_object_put(args);
		(void)fail(a, "the arguments are not a JSON object");
		return nullptr;
	}
	return args;
}

const method *method_named(const char *name)
{
	for (const method &m : METHODS)
		if (!strcmp(m.name, name))
			return &m;
	return nullptr;
}

/* One call: the answer's document, or the error set. */
bool call(const char *name, answer *a)
{
	const method *m = method_named(name);
	if (!m)
		return fail(a, "unknown method '%.32s'", name);
	char *buf = static_cast<char *>(calloc(INPUT_MAX + 2, 1));
	if (!buf)
		return fail(a, "out of memory");
	long len = read_input(buf);
	if (len < 0) {
		free(buf);
		return len == -EFBIG ? fail(a, "the arguments are longer than %zu bytes", INPUT_MAX)
				     : fail(a, "cannot read the arguments");
	}
	json_object *args = parse_input(buf, static_cast<size_t>(len), a);
	free(buf);
	if (!args)
		return false;
	bool ok = check_args(args, m->args, m->arg_count, a) && m->run(args, a);
	json_object_put(args);
	return ok;
}

/* The document as it goes out, into a buffer the caller frees; nullptr when
 * memory runs out. */
char *format(json_object *doc, bool as_parsed, size_t *len)
{
	char *text = nullptr;
	*len = 0;
	FILE *mem = open_memstream(&text, len);
	if (!mem)
		return nullptr;
	int rc = 0;
	if (as_parsed) {
		const char *s = json_object_to_json_string_ext(
			doc, JSON_C_TO_STRING_PLAIN | JSON_C_TO_STRING_NOSLASHESCAPE);
		rc = s && fputs(s, mem) >= 0 && fputc('\n', mem) != EOF ? 0 : -ENOMEM;
	} else {
		rc = tools_json_write(mem, doc, 1);
	}
	if (fclose(mem) != 0 || rc != 0) {
		free(text);
		return nullptr;
	}
	return text;
}

/* Writes the whole of `text` to `fd`. */
bool write_all(int fd, const char *text, size_t len)
{
	while (len) {
		ssize_t n = write(fd, text, len);
		if (n < 0 && errno == EINTR)
			continue;
		if (n <= 0)
			return false;
		text += n;
		len -= static_cast<size_t>(n);
	}
	return true;
}

/* The answer on `fd`: the document if it fits, else the error object. */
bool reply(int fd, answer *a, bool ok)
{
	char *text = nullptr;
	size_t len = 0;
	if (ok) {
		text = format(a->doc, a->as_parsed, &len);
		if (!text) {
			ok = fail(a, "out of memory");
		} else if (len > REPLY_MAX) {
			ok = fail(a,
				  "the answer would be %zu bytes, more than the %zu that fit in "
				  "one message: ask for one station (method station)",
				  len, REPLY_MAX);
			free(text);
			text = nullptr;
		}
	}
	if (!ok) {
		json_object *err = error_doc(a->error);
		text = err ? format(err, false, &len) : nullptr;
		json_object_put(err);
	}
	/* Out of memory even for the error: a fixed answer. */
	static const char LAST_RESORT[] = "{\"error\":\"out of memory\"}\n";
	bool written = text ? write_all(fd, text, len)
			    : write_all(fd, LAST_RESORT, sizeof(LAST_RESORT) - 1);
	free(text);
	return ok && written;
}

} /* namespace */

} /* namespace wifi_stats */

using namespace wifi_stats;

int main(int argc, char **argv)
{
	/* From here on only the answer reaches standard output. */
	int out = dup(STDOUT_FILENO);
	if (out < 0 || dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
		fprintf(stderr, "%s: cannot set up standard output: %s\n", PROG, strerror(errno));
		return 1;
	}
	answer a = {};
	bool ok;
	if (argc == 2 && !strcmp(argv[1], "list")) {
		a.doc = list_doc();
		ok = a.doc || fail(&a, "out of memory");
	} else if (argc == 3 && !strcmp(argv[1], "call")) {
		ok = call(argv[2], &a);
	} else {
		ok = fail(&a, "usage: %s list | %s call METHOD (arguments on standard input)", PROG,
			  PROG);
		reply(out, &a, false);
		return 2;
	}
	ok = reply(out, &a, ok);
	json_object_put(a.doc);
	fflush(stdout);
	return ok ? 0 : 1;
}
