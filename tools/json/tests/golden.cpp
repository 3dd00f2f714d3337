/*
 * Prints documents through tools_json_write into memory and loads the expected files, so that
 * tests can compare both as strings.
 */
#include "golden.hpp"

#include <stdio.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>

#include "tools_json.h"

namespace golden {

std::string written(json_object *doc, bool compact)
{
	char *buf = nullptr;
	size_t len = 0;
	FILE *f = open_memstream(&buf, &len);
	int rc = tools_json_write(f, doc, compact ? 1 : 0);
	// buf and len are final once the stream is closed; buf is then ours to free.
	fclose(f);
	std::string s(buf, len);
	free(buf);
	json_object_put(doc);
	return rc == 0 ? s : "write failed";
}

std::string file(const std::string &name)
{
	std::ifstream in(std::string(TOOLS_JSON_GOLDEN) + "/" + name);
	std::stringstream ss;
	ss << in.rdbuf();
	return ss.str();
}

} /* namespace golden */
