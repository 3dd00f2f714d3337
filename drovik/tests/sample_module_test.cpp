/* The sample module, registered by loading it, end to end on the simulated router. */
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "collector_host.h"
#include "drovik.h"
#include "simrouter.hpp"

namespace {

using Bytes = std::vector<uint8_t>;

/* Driver numbers of the firmware statistics exchange. */
constexpr uint32_t FW_STATS_EVENT = 195; /* vendor event of a reply */
constexpr uint16_t REPLY_ATTR_DATA = 19; /* its attribute holding the data */
constexpr int GENERIC_HTT_STATS = 250;   /* generic command of "htt_fw_stats" */
constexpr int GENERIC_WMI_STATS = 312;   /* generic command of "wmi_fw_stats" */
constexpr int FW_PARAM_CMD = 313;        /* get-parameter command of the driver value */
constexpr int PARAM_DRIVER_VALUE = 0;    /* its parameter */

void put_u32(Bytes &b, uint32_t v)
{
	// Grows the buffer first, then copies into the new tail. memcpy is used because that position
	// need not be aligned for the integer; the bytes keep the machine's own order.
	b.resize(b.size() + 4);
	memcpy(b.data() + b.size() - 4, &v, 4);
}
void put_u16(Bytes &b, uint16_t v)
{
	b.resize(b.size() + 2);
	memcpy(b.data() + b.size() - 2, &v, 2);
}

/* Sample TLV: 2-byte tag, 2-byte value length, value. */
Bytes sample_tlv(uint16_t tag, Bytes value)
{
	Bytes b;
	put_u16(b, tag);
	// The length counts the value alone: two value bytes give length 2 and a TLV of 6 bytes.
	put_u16(b, static_cast<uint16_t>(value.size()));
	b.insert(b.end(), value.begin(), value.end());
	return b;
}

/* Reply event with its data attribute: request id, flags, stream. */
sim::Event sample_event(uint32_t req_id, bool last, const Bytes &stream)
{
	Bytes data;
	put_u32(data, req_id);
	// Bit 0 of the flags word marks the last event of a reply.
	put_u32(data, last ? 1 : 0);
	data.insert(data.end(), stream.begin(), stream.end());
	Bytes attr;
	// The length covers the 4-byte attribute header and the data, but not the padding. A stream of
	// 5 bytes gives 13 bytes of data and length 17, padded to 20.
	put_u16(attr, static_cast<uint16_t>(4 + data.size()));
	put_u16(attr, REPLY_ATTR_DATA);
	attr.insert(attr.end(), data.begin(), data.end());
	// Netlink attributes are aligned to 4 bytes.
	while (attr.size() % 4)
		attr.push_back(0);
	return sim::Event{"wifi0", FW_STATS_EVENT, attr};
}

// The plain host callback has no token, so its findings go into globals, which SetUp clears.
std::string g_printed;
int g_calls;

/* A host: walks the result and prints every TLV into a text. */
void host_print(drovik_result *r)
{
	g_calls++;
	// A failed request still counts as a call but leaves the printed text as it was.
	if (!r)
		return;
	char *text = nullptr;
	size_t len = 0;
	FILE *f = open_memstream(&text, &len);
	// Each call moves on to the next TLV in `r`, and null ends the walk.
	for (void *t = drovik_get_next_tlv(r); t; t = drovik_get_next_tlv(r))
		drovik_print(f, t);
	// The stream must be closed before `text` and `len` are read, as closing flushes it and
	// settles both. The buffer then belongs to the caller, hence the free().
	fclose(f);
	g_printed.assign(text, len);
	free(text);
	drovik_free(r);
}

class SampleModule : public ::testing::Test {
protected:
	void SetUp() override
	{
		// The router is one object shared by the whole process, so settings from an earlier test
		// are dropped first.
		r.reset();
		r.add_radio("wifi0", {0, 1, 2, 3, 4, 5})
			.set_param(FW_PARAM_CMD, PARAM_DRIVER_VALUE, 77);
		host = collector_create(1);
		g_printed.clear();
		g_calls = 0;
		// Loading the library is what registers its modules; there is no other call for it.
		// RTLD_NOW resolves its functions here, so a missing one fails at this point and not in
		// the middle of a request.
		sample = dlopen(DROVIK_SAMPLE_SO, RTLD_NOW);
		ASSERT_NE(sample, nullptr) << dlerror();
	}
	void TearDown() override
	{
		// The collector goes while the module code is still loaded.
		collector_destroy(host);
		// Null if loading failed or the test has already unloaded the library.
		if (sample)
			dlclose(sample);
	}
	// Takes the arguments by value: `argv` points into these strings, which live until the call
	// returns.
	int request(std::vector<std::string> args, drovik_result_cb cb)
	{
		std::vector<char *> argv;
		for (auto &a : args)
			argv.push_back(a.data());
		return drovik_get_with_text_args(host, static_cast<int>(argv.size()), argv.data(),
						 cb);
	}
	sim::Router &r = sim::Router::get();
	struct collector *host = nullptr;
	void *sample = nullptr;
};

TEST_F(SampleModule, LoadingRegistersItsModulesUnloadingUnregistersThem)
{
	const char *names[] = {"htt_fw_stats", "wmi_fw_stats", "wmi_halphy_stats"};
	for (const char *name : names) {
		drovik_module *m = drovik_module_get(name);
		ASSERT_NE(m, nullptr) << name;
		// Two bytes of tag and two of length.
		EXPECT_EQ(m->tlv_hdr_len, 4u);
	}
	ASSERT_EQ(dlclose(sample), 0);
	// Keeps TearDown from closing the handle a second time.
	sample = nullptr;
	for (const char *name : names)
		EXPECT_EQ(drovik_module_get(name), nullptr) << name;
	EXPECT_EQ(modulelist, nullptr);
}

TEST_F(SampleModule, ReplyWithACutTlvIsWalkedAndPrinted)
{
	Bytes a = sample_tlv(1, {0x0a, 0x0b});
	// 10 bytes in all. The second event carries the first 5, which are the header and one value
	// byte; the third event brings the rest.
	Bytes cut = sample_tlv(2, {1, 2, 3, 4, 5, 6});
	Bytes c = sample_tlv(3, {});
	Bytes seen;
	// Keeps the request bytes for the comparison at the end and answers with three events, of
	// which only the last has the final flag.
	r.on_generic(GENERIC_WMI_STATS, [&](const std::string &, const sim::Bytes &req, size_t) {
		seen = req;
		sim::Reply rep;
		rep.events = {sample_event(0x574d, false, Bytes(a.begin(), a.end())),
			      sample_event(0x574d, false, Bytes(cut.begin(), cut.begin() + 5)),
			      sample_event(0x574d, true, [&] {
				      Bytes s(cut.begin() + 5, cut.end());
				      // The empty TLV follows directly, so a TLV boundary falls inside an event as
				      // well as between events.
				      s.insert(s.end(), c.begin(), c.end());
				      return s;
			      }())};
		return rep;
	});
	ASSERT_EQ(request({"drovik-stats", "wifi0", "9", "00:11:22:33:44:55", "--wmi"}, host_print),
		  0);
	ASSERT_EQ(g_calls, 1);
	EXPECT_EQ(g_printed, "tag 1 len 2: 0a 0b\n"
			     "tag 2 len 6: 01 02 03 04 05 06\n"
			     "tag 3 len 0:\n");
	/* The request as the module lays it out: id, stats id, driver value, MAC. */
	Bytes want;
	put_u32(want, 0x574d);
	put_u32(want, 9);
	// The driver value that SetUp gave the router.
	put_u32(want, 77);
	// The six address bytes are filled up with two zeros, which makes the request 20 bytes long.
	want.insert(want.end(), {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0, 0});
	EXPECT_EQ(seen, want);
}

TEST_F(SampleModule, WithoutHostCallbackEventsArePrinted)
{
	r.on_generic(GENERIC_HTT_STATS, [&](const std::string &, const sim::Bytes &, size_t) {
		sim::Reply rep;
		// Without a callback each event is printed on its own as it arrives, so each holds whole
		// TLVs here.
		rep.events = {sample_event(0x4854, false, sample_tlv(5, {0xff})),
			      sample_event(0x4854, true, sample_tlv(6, {0x01, 0x02}))};
		return rep;
	});
	testing::internal::CaptureStdout();
	ASSERT_EQ(request({"drovik-stats", "wifi0", "1"}, nullptr), 0);
	EXPECT_EQ(testing::internal::GetCapturedStdout(), "tag 5 len 1: ff\ntag 6 len 2: 01 02\n");
}

/* The demo's scenario: every request kind gets its reply, cut TLV included. */
TEST_F(SampleModule, DemoScenarioAnswersEveryRequestKind)
{
	std::string error;
	ASSERT_TRUE(r.load_scenario_file(DROVIK_SCENARIO, &error)) << error;
	const std::vector<std::vector<std::string>> requests = {
		{"drovik-stats", "wifi0", "1"},
		{"drovik-stats", "wifi0", "2", "--wmi"},
		{"drovik-stats", "wifi0", "3", "--halphy_subid", "4"},
	};
	for (const auto &args : requests) {
		// Names the failing round by its last argument.
		SCOPED_TRACE(args.back());
		// The rounds share the globals, so text or a count from the previous one must not satisfy
		// the checks.
		g_printed.clear();
		g_calls = 0;
		ASSERT_EQ(request(args, host_print), 0);
		EXPECT_EQ(g_calls, 1);
		EXPECT_EQ(g_printed, "tag 1 len 2: 0a 0b\n"
				     "tag 2 len 6: 01 02 03 04 05 06\n"
				     "tag 3 len 0:\n");
	}
}

} /* namespace */
