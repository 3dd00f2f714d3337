/*
 * The norvis tree as JSON: requests through the collector and libnorvis to
 * the simulated router, written as the tools have printed them (golden/
 * holds what norvis-stats --json printed for the same requests).
 */
#include <string.h>

#include <string>

#include <gtest/gtest.h>

#ifdef TOOLS_JSON_HAVE_ALLOCFAIL
#include "allocfail.hpp"
#endif
#include "collector_host.h"
#include "golden.hpp"
#include "norvis_json.h"
#include "simrouter.hpp"

namespace {

struct outcome {
	stats_hdr *result = nullptr;
};

void on_result(stats_hdr *result, void *ctx, norvis_config *)
{
	static_cast<outcome *>(ctx)->result = result;
}

stats_hdr *request(uint32_t level, const char *ifname, const uint8_t *mac)
{
	outcome out;
	norvis_config cfg{};
	cfg.level = level;
	if (ifname)
		strncpy(cfg.ifname, ifname, sizeof(cfg.ifname) - 1);
	if (mac)
		memcpy(cfg.sta_macaddr, mac, 6);
	cfg.result_cb_ex = on_result;
	cfg.cb_ctx = &out;
	collector *coll = collector_create(0);
	EXPECT_EQ(norvis_get(coll, &cfg), 0);
	collector_drain(coll);
	collector_destroy(coll);
	return out.result;
}

class NorvisJson : public ::testing::Test {
protected:
	void SetUp() override
	{
		r.reset();
		std::string error;
		ASSERT_TRUE(r.load_scenario_file(TOOLS_TEST_DATA "/small.scn", &error)) << error;
	}
	void TearDown() override { r.reset(); }

	sim::Router &r = sim::Router::get();
};

TEST_F(NorvisJson, DocumentsAsTheToolPrintedThem)
{
	const uint8_t STA[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x02};
	struct {
		uint32_t level;
		const char *ifname;
		const uint8_t *mac;
		int recursive;
		const char *golden;
	} const CASES[] = {
		{STATS_LEVEL_AP, nullptr, nullptr, 1, "norvis_small_ap_r.json"},
		{STATS_LEVEL_AP, nullptr, nullptr, 0, "norvis_small_ap.json"},
		{STATS_LEVEL_VAP, "ath0", nullptr, 1, "norvis_small_vap_r.json"},
		{STATS_LEVEL_NODE, nullptr, STA, 0, "norvis_small_sta.json"},
	};
	for (const auto &c : CASES) {
		stats_hdr *tree = request(c.level, c.ifname, c.mac);
		ASSERT_NE(tree, nullptr) << c.golden;
		json_object *doc = tools_json_norvis(tree, c.recursive);
		norvis_destroy(tree);
		ASSERT_NE(doc, nullptr) << c.golden;
		EXPECT_EQ(golden::written(doc), golden::file(c.golden)) << c.golden;
	}
}

TEST_F(NorvisJson, ValuesFlaggedUnavailableAndEmptyChainsAreNull)
{
	/* A station record byte by byte: the PPDU rates without their flag, one
	 * chain without a value, another with -127. */
	alignas(8) uint8_t rec[sizeof(nodelevel_stats)] = {};
	stats_hdr hdr{};
	hdr.type = STATS_LEVEL_NODE;
	memcpy(rec, &hdr, sizeof(hdr));
	size_t n = 0;
	const tools_norvis_field *fields = tools_norvis_fields(STATS_LEVEL_NODE, &n);
	const tools_norvis_field *chain = nullptr, *ppdu = nullptr;
	for (size_t i = 0; i < n; ++i) {
		if (fields[i].chain)
			chain = &fields[i];
		if (!strcmp(fields[i].name, "avg_ppdu_tx_rate"))
			ppdu = &fields[i];
	}
	ASSERT_NE(chain, nullptr);
	ASSERT_NE(ppdu, nullptr);
	ASSERT_GE(chain->count, 2u);
	ASSERT_GE(ppdu->flag, 0);
	ASSERT_EQ(chain->width, 4u);
	const int32_t NONE = -128, WEAK = -127;
	memcpy(rec + chain->off, &NONE, 4);
	memcpy(rec + chain->off + 4, &WEAK, 4);
	memset(rec + ppdu->off, 0x11, ppdu->width);

	json_object *doc = tools_json_norvis(reinterpret_cast<stats_hdr *>(rec), 1);
	ASSERT_NE(doc, nullptr);
	json_object *v = nullptr;
	ASSERT_TRUE(json_object_object_get_ex(doc, ppdu->name, &v));
	EXPECT_EQ(v, nullptr);
	ASSERT_TRUE(json_object_object_get_ex(doc, chain->name, &v));
	EXPECT_EQ(json_object_array_get_idx(v, 0), nullptr);
	EXPECT_EQ(json_object_get_int64(json_object_array_get_idx(v, 1)), -127);
	/* A station has no children, even recursively. */
	EXPECT_FALSE(json_object_object_get_ex(doc, "children", nullptr));
	json_object_put(doc);

	rec[ppdu->flag] = 1;
	doc = tools_json_norvis(reinterpret_cast<stats_hdr *>(rec), 0);
	ASSERT_TRUE(json_object_object_get_ex(doc, ppdu->name, &v));
	EXPECT_EQ(json_object_get_uint64(v), 0x11111111u);
	json_object_put(doc);
}

} /* namespace */

#ifdef TOOLS_JSON_HAVE_ALLOCFAIL
TEST_F(NorvisJson, AllocationFailuresGiveNothingOrTheWholeDocument)
{
	/* Each allocation of building the document fails in turn: the writer
	 * returns NULL, having freed what it had built (LeakSanitizer checks in
	 * the sanitizer build), or the whole document when the failed call was
	 * not its own. */
	stats_hdr *tree = request(STATS_LEVEL_AP, nullptr, nullptr);
	ASSERT_NE(tree, nullptr);
	std::string whole = golden::written(tools_json_norvis(tree, 1));
	unsigned long failed_to_null = 0;
	for (unsigned long n = 1;; ++n) {
		json_object *doc;
		unsigned long failures;
		{
			allocfail::Guard guard;
			allocfail::fail_nth(n);
			doc = tools_json_norvis(tree, 1);
			failures = allocfail::failures();
		}
		if (!failures) {
			EXPECT_EQ(golden::written(doc), whole);
			break;
		}
		if (doc)
			EXPECT_EQ(golden::written(doc), whole) << "allocation " << n;
		else
			++failed_to_null;
	}
	norvis_destroy(tree);
	EXPECT_GT(failed_to_null, 0u);
	EXPECT_FALSE(allocfail::lsan_leaks());
}
#endif
