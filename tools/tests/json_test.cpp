/* The tools' JSON output: layout, escapes and exact 64-bit integers. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>

#include <gtest/gtest.h>

#include "common.hpp"

namespace {

std::string written(const tools::Json &doc, bool compact)
{
	char *buf = nullptr;
	size_t len = 0;
	FILE *f = open_memstream(&buf, &len);
	tools::write_json(f, doc, compact);
	fclose(f);
	std::string s(buf, len);
	free(buf);
	return s;
}

TEST(Json, PrettyAndCompactLayout)
{
	tools::Json doc = tools::Json::object();
	doc["z"] = UINT64_MAX;
	doc["a"] = INT64_MIN;
	doc["none"] = nullptr;
	doc["flag"] = false;
	doc["empty"] = tools::Json::array();
	doc["list"] = {1, tools::Json::object()};
	EXPECT_EQ(written(doc, false), "{\n"
				       "  \"z\": 18446744073709551615,\n"
				       "  \"a\": -9223372036854775808,\n"
				       "  \"none\": null,\n"
				       "  \"flag\": false,\n"
				       "  \"empty\": [],\n"
				       "  \"list\": [\n"
				       "    1,\n"
				       "    {}\n"
				       "  ]\n"
				       "}\n");
	EXPECT_EQ(written(doc, true),
		  "{\"z\":18446744073709551615,\"a\":-9223372036854775808,"
		  "\"none\":null,\"flag\":false,\"empty\":[],\"list\":[1,{}]}\n");
}

TEST(Json, DriverBytesAreEscapedOneByOne)
{
	/* Backspace and form feed get the same \u00xx form as every other
	 * control byte; an escaped backslash followed by "b" stays as it is;
	 * bytes from 0x7f up are not taken as UTF-8. */
	const char bytes[] = "\b\f\x01\t\n\r\"\\b\x7f\xe9\xff";
	tools::Json doc = {tools::json_text(std::string_view(bytes, sizeof(bytes) - 1)),
			   tools::json_text(std::string_view("a\0b", 3))};
	EXPECT_EQ(written(doc, true),
		  "[\"\\u0008\\u000c\\u0001\\t\\n\\r\\\"\\\\b\\u007f\\u00e9\\u00ff\","
		  "\"a\\u0000b\"]\n");
}

} // namespace
