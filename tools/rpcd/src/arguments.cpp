/* The call's arguments: only the declared ones, each of its kind. */
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "plugin.hpp"

namespace wifi_stats {

// Always returns false, so a caller can set the error and return in one statement. Text too long
// for the buffer is cut.
bool fail(answer *a, const char *fmt, ...)
{
	va_list ap;
	va_start(ap, fmt);
	vsnprintf(a->error, sizeof(a->error), fmt, ap);
	va_end(ap);
	return false;
}

namespace {

// With a count of 0 the loop never reads `specs`, so a method declared with nullptr rejects every
// argument as unknown.
const arg_spec *spec_named(const char *name, const arg_spec *specs, size_t count)
{
	for (size_t i = 0; i < count; ++i)
		if (!strcmp(specs[i].name, name))
			return &specs[i];
	return nullptr;
}

} /* namespace */

bool check_args(json_object *args, const arg_spec *specs, size_t count, answer *a)
{
	json_object_iter it;
	json_object_object_foreachC(args, it)
	{
		const arg_spec *s = spec_named(it.key, specs, count);
		/* Names come from the caller: only a short, printable excerpt
		 * goes into the answer. */
		if (!s)
			return fail(a, "unknown argument '%.32s'", it.key);
		// A JSON null is neither type and is refused. Declared arguments that are absent are not
		// reported here.
		json_type want = s->kind == arg_kind::STRING ? json_type_string : json_type_boolean;
		if (!json_object_is_type(it.val, want))
			return fail(a, "argument '%s' must be a %s", s->name,
				    s->kind == arg_kind::STRING ? "string" : "boolean");
		if (s->kind == arg_kind::STRING &&
		    strlen(json_object_get_string(it.val)) !=
			    static_cast<size_t>(json_object_get_string_len(it.val)))
			return fail(a, "argument '%s' holds a NUL character", s->name);
	}
	return true;
}

// The text belongs to `args` and must not be used after that object is released.
const char *string_arg(json_object *args, const char *name)
{
	json_object *v = nullptr;
	if (!json_object_object_get_ex(args, name, &v) || !json_object_is_type(v, json_type_string))
		return nullptr;
	return json_object_get_string(v);
}

bool bool_arg(json_object *args, const char *name, bool fallback)
{
	json_object *v = nullptr;
	if (!json_object_object_get_ex(args, name, &v) ||
	    !json_object_is_type(v, json_type_boolean))
		return fallback;
	return json_object_get_boolean(v) != 0;
}

bool valid_ifname(const char *text)
{
	// Only the length counts: "wifi0" gives 5 and passes, while an empty text or one of 16 bytes
	// does not.
	size_t n = strlen(text);
	return n >= 1 && n <= 15;
}

} /* namespace wifi_stats */
