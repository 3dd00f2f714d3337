/* Documents as the writer prints them, and the files they are compared with. */
#ifndef GOLDEN_HPP
#define GOLDEN_HPP

#include <string>

#include <json.h>

namespace golden {

/* `doc` as tools_json_write prints it (pretty), then frees it. */
std::string written(json_object *doc, bool compact = false);
/* The contents of golden/<name>. */
std::string file(const std::string &name);

} /* namespace golden */

#endif /* GOLDEN_HPP */
