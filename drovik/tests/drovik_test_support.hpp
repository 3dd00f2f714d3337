/*
 * Test support: a statistics module with a TLV format of its own, reply
 * events built byte by byte, and the simulated router answering the
 * firmware requests.
 *
 * Test TLV format: 8-byte header, 32-bit tag at 0 and 32-bit full length
 * (header included) at 4.  Test event data (vendor attribute 19): 32-bit
 * request identifier at 0, 32-bit last flag at 4, then the TLV stream.
 */
#ifndef DROVIK_TEST_SUPPORT_HPP
#define DROVIK_TEST_SUPPORT_HPP

#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "collector_host.h"
#include "drovik.h"
#include "simrouter.hpp"

namespace dt {

using Bytes = std::vector<uint8_t>;

inline constexpr uint32_t TLV_HDR = 8;
inline constexpr uint32_t EVENT_HDR = 8;
inline constexpr int GENERIC_VENDOR_CMD = 74;
inline constexpr uint32_t FW_STATS_EVENT = 195;
inline constexpr uint16_t REPLY_ATTR_DATA = 19;
/* Get-parameter command and parameter of the driver value (wmi, halphy). */
inline constexpr int FW_PARAM_CMD = 313;
inline constexpr int PARAM_DRIVER_VALUE = 0;
inline constexpr int REQ_ID_BASE = 0x700;

inline void put_u32(Bytes &b, uint32_t v)
{
	uint8_t raw[4];
	memcpy(raw, &v, 4);
	b.insert(b.end(), raw, raw + 4);
}
inline uint32_t get_u32(const uint8_t *p)
{
	uint32_t v;
	memcpy(&v, p, 4);
	return v;
}

/* One TLV: tag, full length, then `value_len` bytes tag + i. */
inline Bytes tlv(uint32_t tag, uint32_t value_len)
{
	Bytes b;
	put_u32(b, tag);
	put_u32(b, TLV_HDR + value_len);
	for (uint32_t i = 0; i < value_len; i++)
		b.push_back(static_cast<uint8_t>(tag + i));
	return b;
}

inline Bytes cat(std::initializer_list<Bytes> parts)
{
	Bytes out;
	for (const auto &p : parts)
		out.insert(out.end(), p.begin(), p.end());
	return out;
}

/* Test event data: request identifier, last flag, stream. */
inline Bytes event_data(int req_id, bool last, const Bytes &stream)
{
	Bytes b;
	put_u32(b, static_cast<uint32_t>(req_id));
	put_u32(b, last ? 1 : 0);
	b.insert(b.end(), stream.begin(), stream.end());
	return b;
}

/* A netlink attribute: 16-bit length (header included), 16-bit type, data, padding. */
inline Bytes nl_attr(uint16_t type, const Bytes &data)
{
	uint16_t len = static_cast<uint16_t>(4 + data.size());
	Bytes b;
	b.reserve(len + 3u);
	b.resize(4);
	memcpy(b.data(), &len, 2);
	memcpy(b.data() + 2, &type, 2);
	b.insert(b.end(), data.begin(), data.end());
	while (b.size() % 4)
		b.push_back(0);
	return b;
}

/* A reply event of the firmware on `ifname`. */
inline sim::Event reply_event(int req_id, bool last, const Bytes &stream,
			      const std::string &ifname = "wifi0")
{
	return sim::Event{ifname, FW_STATS_EVENT,
			  nl_attr(REPLY_ATTR_DATA, event_data(req_id, last, stream))};
}

enum Idx { HTT = 0, WMI = 1, HALPHY = 2 };
inline const char *const MODULE_NAMES[3] = {"htt_fw_stats", "wmi_fw_stats", "wmi_halphy_stats"};
/* Generic commands of the three modules. */
inline constexpr int MODULE_SUBCMDS[3] = {250, 312, 431};

/* What the test modules saw and what they are to do. */
struct ModuleLog {
	int allocs = 0;
	int frees = 0;
	int usages = 0;
	int parse_calls = 0;
	int last_value = 0;
	std::vector<std::string> args;      /* as parse_args saw them */
	std::vector<long> arg_offsets;      /* argv[i] - argv[0] */
	std::vector<uint32_t> printed;      /* tags given to print_tlv */
	std::vector<size_t> events_printed; /* stream lengths given to print_event */
	void *print_ctx_seen = nullptr;
	/* Behaviour. */
	bool alloc_fails = false;
	int parse_result = 0;
	uint32_t alloc_len = 24;
	uint32_t parse_len = 12;
	/* Extra stream length reported by get_tlv_payload (past the event). */
	uint32_t payload_overrun = 0;
	/* Run by parse_args (on the service's thread) before it returns. */
	std::function<void()> during_parse;
};

ModuleLog &mlog();
/* The three test modules (not registered by themselves). */
drovik_module &module(Idx i);

/* Clears the registry, the module log and the simulated router. */
class DrovikTest : public ::testing::Test {
public:
	void SetUp() override;
	void TearDown() override;

	/* Registers the test modules of the given types. */
	void register_modules(std::initializer_list<Idx> which, int timeout_ms = 5000);
	/* The wireless interface wifi0 with the driver value of get-parameter
	 * FW_PARAM_CMD/PARAM_DRIVER_VALUE. */
	sim::Iface &wifi0(uint32_t driver_value = 0x1234);
	/* Generic command of type `i` answers with `events`. */
	void answer(Idx i, std::vector<sim::Event> events);

	/* Runs one request synchronously; results land in `results` and `calls`. */
	int run(std::vector<std::string> args, bool with_callback = true);
	static void on_result(drovik_result *r);

	sim::Router &router = sim::Router::get();
	struct collector *sync_host = nullptr;
	static std::vector<drovik_result *> results;
	static int calls;
};

inline int req_id(Idx i) { return REQ_ID_BASE + i; }

/* The whole of `text` matches the regular expression `re`. */
inline ::testing::AssertionResult matches(const std::string &text, const std::string &re)
{
	if (std::regex_match(text, std::regex(re)))
		return ::testing::AssertionSuccess();
	return ::testing::AssertionFailure()
	       << "\"" << text << "\" does not match \"" << re << "\"";
}

/* Tags of the TLVs of a walk until the first null. */
std::vector<uint32_t> walk_tags(drovik_result *r);

} /* namespace dt */

#endif /* DROVIK_TEST_SUPPORT_HPP */
