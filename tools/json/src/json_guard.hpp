/* Ownership of a json-c object under construction. */
#ifndef JSON_GUARD_HPP
#define JSON_GUARD_HPP

#include <json.h>

namespace tools {

/* Frees the object on every path that does not release it. */
class json_guard {
public:
	explicit json_guard(json_object *o) : o_(o) {}
	json_guard(const json_guard &) = delete;
	json_guard &operator=(const json_guard &) = delete;
	~json_guard() { json_object_put(o_); }

	operator json_object *() const { return o_; }
	/* The object, which the caller owns from now on. */
	[[nodiscard]] json_object *release()
	{
		json_object *o = o_;
		o_ = nullptr;
		return o;
	}

private:
	json_object *o_;
};

} /* namespace tools */

#endif /* JSON_GUARD_HPP */
