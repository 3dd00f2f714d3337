/*
 * Supplies three fake statistics modules, whose callbacks record what they see in one shared log
 * and take their behaviour from it, and the fixture that sends requests through them. SetUp
 * empties the log and refills the modules, so a test changes the log's settings and registers
 * modules after it. A request then runs on the synchronous host, and on_result keeps each result
 * until TearDown frees it.
 */
#include "drovik_test_support.hpp"

#include <stdlib.h>

namespace dt {

std::vector<drovik_result *> DrovikTest::results;
int DrovikTest::calls = 0;

ModuleLog &mlog()
{
	static ModuleLog log;
	return log;
}

namespace {

void t_usage(int, char **) { mlog().usages++; }

void *t_alloc(uint32_t *len)
{
	if (mlog().alloc_fails)
		return nullptr;
	/* Counted after the call, so that calloc is never reached by a tail
	 * call: its return address would then lie in the library, and the
	 * allocation would count as the library's own. */
	void *buf = calloc(1, mlog().alloc_len);
	if (buf) {
		mlog().allocs++;
		*len = mlog().alloc_len;
	}
	return buf;
}

int t_parse(void *buf, int argc, char **argv, uint32_t *len, int value)
{
	ModuleLog &l = mlog();
	l.parse_calls++;
	l.last_value = value;
	l.args.clear();
	l.arg_offsets.clear();
	for (int i = 0; i < argc; i++) {
		l.args.emplace_back(argv[i]);
		// Shows how the strings lie in memory: "ab" and "c" packed one after the other give 0 and
		// 3.
		l.arg_offsets.push_back(argv[i] - argv[0]);
	}
	/* The request carries the value so that the driver sees it. */
	auto *b = static_cast<uint8_t *>(buf);
	// The pattern 0xa0, 0xa1 and so on covers the whole buffer first; the value then replaces its
	// first four bytes, so alloc_len must be at least 4.
	for (uint32_t i = 0; i < l.alloc_len; i++)
		b[i] = static_cast<uint8_t>(0xa0 + i);
	memcpy(b, &value, 4);
	*len = l.parse_len;
	if (l.during_parse)
		l.during_parse();
	return l.parse_result;
}

void t_free(void *buf)
{
	mlog().frees++;
	free(buf);
}

int t_print_event(uint8_t *data, uint32_t len)
{
	mlog().events_printed.push_back(len - EVENT_HDR);
	return get_u32(data + 4) == 1;
}

int t_event_req_id(uint8_t *data, uint32_t len)
{
	// -1 equals none of the modules' identifiers, 0x700 to 0x702, so an event too short to hold
	// one matches no request.
	return len < 4 ? -1 : static_cast<int>(get_u32(data));
}

// Steps over the 8-byte event header and shortens the length to match: a 20-byte event leaves 12
// stream bytes. A payload_overrun of 4 would report 16, past the event's end.
void *t_payload(uint8_t *data, uint32_t *len, int *last)
{
	if (*len < EVENT_HDR) {
		*last = 0;
		*len = 0;
		return nullptr;
	}
	*last = get_u32(data + 4) == 1;
	*len = *len - EVENT_HDR + mlog().payload_overrun;
	return data + EVENT_HDR;
}

uint32_t t_tlv_len(void *tlv) { return get_u32(static_cast<uint8_t *>(tlv) + 4); }

drovik_module g_modules[3];

// The callback has no argument that tells which module is asked, so each module gets its own
// instance with its index built in.
template <int I> int t_req_id() { return req_id(static_cast<Idx>(I)); }
template <int I> int t_print_tlv(void *tlv)
{
	mlog().printed.push_back(get_u32(static_cast<uint8_t *>(tlv)));
	mlog().print_ctx_seen = g_modules[I].print_ctx;
	return 7;
}

void fill(int i, int (*rid)(), int (*ptlv)(void *))
{
	drovik_module &m = g_modules[i];
	// Also drops a print_ctx that an earlier test left behind.
	memset(&m, 0, sizeof(m));
	m.name = MODULE_NAMES[i];
	m.usage = t_usage;
	m.alloc_request = t_alloc;
	m.parse_args = t_parse;
	m.free_request = t_free;
	m.get_request_id = rid;
	m.print_event = t_print_event;
	m.get_event_request_id = t_event_req_id;
	m.print_tlv = ptlv;
	m.get_tlv_payload = t_payload;
	m.get_tlv_len = t_tlv_len;
	m.timeout_ms = 5000;
	m.tlv_hdr_len = TLV_HDR;
}

} /* namespace */

drovik_module &module(Idx i) { return g_modules[i]; }

void DrovikTest::SetUp()
{
	modulelist = nullptr;
	current_module = nullptr;
	memset(&drovik_api_ctx, 0, sizeof(drovik_api_ctx));
	mlog() = ModuleLog{};
	fill(HTT, t_req_id<HTT>, t_print_tlv<HTT>);
	fill(WMI, t_req_id<WMI>, t_print_tlv<WMI>);
	fill(HALPHY, t_req_id<HALPHY>, t_print_tlv<HALPHY>);
	results.clear();
	calls = 0;
	router.reset();
	sync_host = collector_create(1);
	ASSERT_NE(sync_host, nullptr);
}

void DrovikTest::TearDown()
{
	collector_destroy(sync_host);
	// A failed request leaves a null in results, which drovik_free would report as an error.
	for (auto *r : results)
		if (r)
			drovik_free(r);
	results.clear();
	modulelist = nullptr;
	current_module = nullptr;
	router.reset();
}

// A failed ASSERT returns from this function only; the calling test goes on.
void DrovikTest::register_modules(std::initializer_list<Idx> which, int timeout_ms)
{
	for (Idx i : which) {
		g_modules[i].timeout_ms = timeout_ms;
		ASSERT_EQ(drovik_module_register(&g_modules[i], sizeof(drovik_module)), 0);
	}
}

sim::Iface &DrovikTest::wifi0(uint32_t driver_value)
{
	sim::Iface &i = router.add_radio("wifi0", {0x00, 0x03, 0x7f, 0x01, 0x02, 0x03});
	i.set_param(FW_PARAM_CMD, PARAM_DRIVER_VALUE, driver_value);
	return i;
}

void DrovikTest::answer(Idx i, std::vector<sim::Event> events)
{
	// The handler holds its own copy of the events, so repeated requests get the same reply.
	router.on_generic(MODULE_SUBCMDS[i],
			  [events](const std::string &, const sim::Bytes &, size_t) {
				  sim::Reply rep;
				  rep.events = events;
				  return rep;
			  });
}

void DrovikTest::on_result(drovik_result *r)
{
	calls++;
	results.push_back(r);
}

int DrovikTest::run(std::vector<std::string> args, bool with_callback)
{
	// The pointers lead into args, this call's own copy, so the strings are writable and live
	// until the request call returns.
	std::vector<char *> argv;
	for (auto &a : args)
		argv.push_back(a.data());
	return drovik_get_with_text_args(sync_host, static_cast<int>(argv.size()), argv.data(),
					 with_callback ? on_result : nullptr);
}

std::vector<uint32_t> walk_tags(drovik_result *r)
{
	std::vector<uint32_t> tags;
	// The cap ends a walk that never reaches null; such a walk is not restarted.
	for (void *t = drovik_get_next_tlv(r); t && tags.size() < 100; t = drovik_get_next_tlv(r))
		tags.push_back(get_u32(static_cast<uint8_t *>(t)));
	return tags;
}

} /* namespace dt */
