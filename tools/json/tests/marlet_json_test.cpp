/*
 * A marlet reply as JSON: requests through libmarlet to the simulated
 * router, written as the tools have printed them (golden/ holds what
 * marlet-stats --json printed for the same requests).
 */
#include <string.h>

#include <string>

#include <gtest/gtest.h>

#include "golden.hpp"
#include "marlet_json.h"
#include "simrouter.hpp"

namespace {

TEST(MarletJson, RepliesAsTheToolPrintedThem)
{
	const uint8_t STA[6] = {0x12, 0x3c, 0x22, 0x20, 0x00, 0x07};
	struct {
		const char *scenario;
		uint32_t level, obj, type;
		const char *ifname;
		const uint8_t *mac;
		uint8_t recursive;
		const char *golden;
	} const CASES[] = {
		{TOOLS_TEST_DATA "/small.scn", STATS_LVL_BASIC, STATS_OBJ_RADIO, STATS_TYPE_DATA,
		 "wifi0", nullptr, 0, "marlet_small_radio.json"},
		{TOOLS_TEST_DATA "/small.scn", STATS_LVL_ADVANCE, STATS_OBJ_AP, STATS_TYPE_DATA,
		 nullptr, nullptr, 1, "marlet_small_ap_adv_r.json"},
		{TOOLS_DEMO_DIR "/router.scn", STATS_LVL_ADVANCE, STATS_OBJ_STA, STATS_TYPE_DATA,
		 nullptr, STA, 0, "marlet_demo_sta.json"},
		/* The driver refuses control requests: a failure with no records. */
		{TOOLS_DEMO_DIR "/router.scn", STATS_LVL_ADVANCE, STATS_OBJ_VAP, STATS_TYPE_CTRL,
		 "ath0", nullptr, 0, "marlet_demo_ctrl.json"},
	};
	sim::Router &r = sim::Router::get();
	for (const auto &c : CASES) {
		r.reset();
		std::string error;
		ASSERT_TRUE(r.load_scenario_file(c.scenario, &error)) << error;
		marlet_reply_buffer reply{};
		marlet_request req;
		memset(&req, 0, sizeof(req));
		req.level = c.level;
		req.obj = c.obj;
		req.stats_type = c.type;
		req.recursive = c.recursive;
		if (c.ifname)
			strncpy(req.ifname, c.ifname, sizeof(req.ifname) - 1);
		if (c.mac)
			memcpy(req.sta_mac, c.mac, 6);
		char features[] = "RX,TX";
		req.feat_flags = marlet_get_feature_flag(features);
		req.reply = &reply;
		int32_t rc = marlet_request_handle(&req);
		json_object *doc = tools_json_marlet_reply(reply.head, rc);
		marlet_free_reply_buffer(&req);
		ASSERT_NE(doc, nullptr) << c.golden;
		EXPECT_EQ(golden::written(doc), golden::file(c.golden)) << c.golden;
	}
	r.reset();
}

} /* namespace */
