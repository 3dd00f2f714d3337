/* The document layout: containers, integers, escapes, numbers, failures. */
#include <errno.h>
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <random>
#include <string>

#include <gtest/gtest.h>

#ifdef TOOLS_JSON_HAVE_NLOHMANN
#include <nlohmann/json.hpp>
#endif

#include "golden.hpp"
#include "tools_json.h"

namespace {

using golden::written;

/* `v` rounded to 1/`per` (the live view's rounding of its rates). */
double round(double v, double per) { return ::round(v * per) / per; }

TEST(JsonWrite, PrettyAndCompactLayout)
{
	// A fresh document for each call, so the pretty and the compact check start from the same
	// content. "z" goes in before "a", so sorted output would fail the comparison.
	auto make = [] {
		json_object *doc = json_object_new_object();
		json_object *list = json_object_new_array();
		EXPECT_EQ(tools_json_append(list, json_object_new_int64(1)), 0);
		EXPECT_EQ(tools_json_append(list, json_object_new_object()), 0);
		EXPECT_EQ(tools_json_append_null(list), 0);
		// The two ends of the 64-bit range: UINT64_MAX does not fit a signed integer and INT64_MIN
		// does not fit an unsigned one, so both signednesses must survive to the text.
		EXPECT_EQ(tools_json_put(doc, "z", json_object_new_uint64(UINT64_MAX)), 0);
		EXPECT_EQ(tools_json_put(doc, "a", json_object_new_int64(INT64_MIN)), 0);
		EXPECT_EQ(tools_json_put_null(doc, "none"), 0);
		EXPECT_EQ(tools_json_put(doc, "flag", json_object_new_boolean(0)), 0);
		EXPECT_EQ(tools_json_put(doc, "empty", json_object_new_array()), 0);
		EXPECT_EQ(tools_json_put(doc, "list", list), 0);
		return doc;
	};
	EXPECT_EQ(written(make()), "{\n"
				   "  \"z\": 18446744073709551615,\n"
				   "  \"a\": -9223372036854775808,\n"
				   "  \"none\": null,\n"
				   "  \"flag\": false,\n"
				   "  \"empty\": [],\n"
				   "  \"list\": [\n"
				   "    1,\n"
				   "    {},\n"
				   "    null\n"
				   "  ]\n"
				   "}\n");
	EXPECT_EQ(written(make(), true),
		  "{\"z\":18446744073709551615,\"a\":-9223372036854775808,"
		  "\"none\":null,\"flag\":false,\"empty\":[],\"list\":[1,{},null]}\n");
}

TEST(JsonWrite, DriverBytesAreEscapedOneByOne)
{
	/* Backspace and form feed get the same \u00xx form as every other
	 * control byte; an escaped backslash followed by "b" stays as it is;
	 * bytes from 0x7f up are not taken as UTF-8; a NUL byte is kept. */
	const char bytes[] = "\b\f\x01\t\n\r\"\\b/\x7f\xe9\xff";
	// The length is passed, so sizeof minus one leaves out the literal's own NUL.
	json_object *doc = json_object_new_array();
	ASSERT_EQ(tools_json_append(doc, tools_json_text(bytes, sizeof(bytes) - 1)), 0);
	// Three bytes with the NUL in the middle: code that measured the text with strlen would stop
	// after "a".
	ASSERT_EQ(tools_json_append(doc, tools_json_text("a\0b", 3)), 0);
	EXPECT_EQ(written(doc, true),
		  "[\"\\u0008\\u000c\\u0001\\t\\n\\r\\\"\\\\b/\\u007f\\u00e9\\u00ff\","
		  "\"a\\u0000b\"]\n");
}

TEST(JsonWrite, KeysAreEscapedAndKeepTheirOrder)
{
	json_object *doc = json_object_new_object();
	ASSERT_EQ(tools_json_put(doc, "b\"\x01", json_object_new_int64(1)), 0);
	ASSERT_EQ(tools_json_put(doc, "a", json_object_new_int64(2)), 0);
	EXPECT_EQ(written(doc, true), "{\"b\\\"\\u0001\":1,\"a\":2}\n");
}

TEST(JsonWrite, HexOfBytes)
{
	const unsigned char b[] = {0x00, 0x0f, 0xa5, 0xff};
	EXPECT_EQ(written(tools_json_hex(b, sizeof(b)), true), "\"000fa5ff\"\n");
	// No bytes give an empty string, not null.
	EXPECT_EQ(written(tools_json_hex(b, 0), true), "\"\"\n");
}

TEST(JsonWrite, DoublesInTheirShortestForm)
{
	// The text changes form between 1e14, written out with ".0", and 1e15, written with an
	// exponent; at the small end 0.0001 stays positional and 0.00001 becomes 1e-05.
	struct {
		double v;
		const char *text;
	} const CASES[] = {
		{3.0, "3.0"},
		{0.0, "0.0"},
		{-0.0, "-0.0"},
		{0.1, "0.1"},
		{-2.5, "-2.5"},
		{1234.567, "1234.567"},
		{1e14, "100000000000000.0"},
		{1e15, "1e+15"},
		{1.25e15, "1.25e+15"},
		{0.0001, "0.0001"},
		{0.00001, "1e-05"},
		{1.5e-300, "1.5e-300"},
		{1.0 / 3, "0.3333333333333333"},
	};
	for (const auto &c : CASES)
		EXPECT_EQ(written(tools_json_double(c.v), true), std::string(c.text) + "\n")
			<< c.text;
	// JSON has no notation for NaN or infinity. The nullptr looks like a failed allocation to
	// tools_json_put, which answers -ENOMEM, so callers must sort such values out first.
	EXPECT_EQ(tools_json_double(NAN), nullptr);
	EXPECT_EQ(tools_json_double(INFINITY), nullptr);
}

#ifdef TOOLS_JSON_HAVE_NLOHMANN
TEST(JsonWrite, DoublesAsThePreviousPrinterWroteThem)
{
	/* Rates per second rounded to 3 decimals, as the live view gives
	 * them, from below 1 to 2^40 (bytes per second of a fast radio). */
	std::mt19937_64 rng(7);
	for (int i = 0; i < 20000; ++i) {
		// The shift is 0 to 40, which spreads the values over all magnitudes; with shift 0 the
		// whole part is 0 and only the thousandths remain.
		uint64_t scale = 1ull << (rng() % 41);
		double v =
			round(static_cast<double>(rng() % scale) + (rng() % 1000) / 1000.0, 1000);
		std::string want = nlohmann::json(v).dump() + "\n";
		ASSERT_EQ(written(tools_json_double(v), true), want) << i;
	}
}
#endif

TEST(JsonWrite, FailedAllocationsAreOutOfMemory)
{
	json_object *o = json_object_new_object();
	json_object *a = json_object_new_array();
	// json-c constructors return NULL when memory runs out, so a null value stands for that
	// failure. Callers can nest the constructor in the call and check one result.
	EXPECT_EQ(tools_json_put(o, "k", nullptr), -ENOMEM);
	EXPECT_EQ(tools_json_append(a, nullptr), -ENOMEM);
	EXPECT_EQ(json_object_object_length(o), 0);
	EXPECT_EQ(json_object_array_length(a), 0u);
	json_object_put(o);
	json_object_put(a);
}

TEST(JsonWrite, WriteErrorIsReported)
{
	// On Linux this device opens normally but refuses written data with ENOSPC. The short document
	// fits stdio's buffer, so the failure appears only at the flush.
	FILE *full = fopen("/dev/full", "w");
	ASSERT_NE(full, nullptr);
	json_object *doc = tools_json_cstr("x");
	EXPECT_EQ(tools_json_write(full, doc, 0), -EIO);
	// Writing does not take the document over: the caller still releases it, even after an error.
	json_object_put(doc);
	fclose(full);
}

} /* namespace */
