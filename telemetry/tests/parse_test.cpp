/* Statistics replies into stats_obj records: identity, parents, layouts, copies. */
#include <random>

#include "reply_builder.hpp"

namespace mtest {
namespace {

// Hands encoded vendor replies to the statistics response handler and checks the stats_obj records
// that end up in the reply buffer buf. A test describes a reply as a Reply, changes or drops
// single attributes, and passes it to deliver() with the request record. Replies delivered in one
// test append to the same list, so their order matters: a new object looks for its parent from the
// current tail, and a continuation writes into a record made earlier. The later tests cover the
// record layouts, the copy offset of continuations and damaged input.
constexpr Mac STA = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};

using ParseTest = ReplyTest;

/* --- identity -------------------------------------------------------- */

struct IdentityCase {
	const char *what;
	uint8_t obj;
	Bytes id;
	// Value of attribute 4; without a value the attribute is left out.
	std::optional<uint8_t> extra;
	Bytes want_id; /* 16 bytes */
	uint8_t want_extra;
};

TEST_F(ParseTest, IdentityForms)
{
	auto pad16 = [](Bytes b) {
		b.resize(16, 0);
		return b;
	};
	const Bytes name16 = text("ath0-long-name16"); /* exactly 16 bytes, no NUL */
	const IdentityCase cases[] = {
		{"station MAC then zeros", 0, Bytes(STA.begin(), STA.end()), 9,
		 pad16(Bytes(STA.begin(), STA.end())), 9},
		{"station without attribute 4", 0, Bytes(STA.begin(), STA.end()), std::nullopt,
		 pad16(Bytes(STA.begin(), STA.end())), 0},
		{"station identity longer than a MAC", 0, filled(16, 0xab), std::nullopt,
		 pad16(filled(6, 0xab)), 0},
		{"station identity shorter than a MAC", 0, filled(3, 0xab), std::nullopt,
		 pad16(filled(3, 0xab)), 0},
		{"VAP name shorter than 16", 1, text_nul("ath0"), 7, pad16(text_nul("ath0")), 0},
		{"VAP name of 16 bytes", 1, name16, std::nullopt, name16, 0},
		{"radio name longer than 16", 3, text("wifi0-and-then-more"), std::nullopt,
		 text("wifi0-and-then-m"), 0},
	};
	// All replies go into one buffer, so the tail is the object just added. A station identity
	// takes at most 6 bytes: 16 bytes of 0xab leave 6 of them and 10 zeros. The other objects take
	// up to 16. The VAP sends 7 in attribute 4 and still ends with 0, as sta_extra is filled for
	// stations only.
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		Reply r = iface_reply(0, c.obj, 0, "", cat({group(RX, 4, 1)}));
		r.id = c.id;
		r.extra = c.extra;
		deliver(record, r);
		ASSERT_NE(buf.tail, nullptr);
		EXPECT_EQ(Bytes(buf.tail->obj_id, buf.tail->obj_id + 16), c.want_id);
		EXPECT_EQ(buf.tail->sta_extra, c.want_extra);
		EXPECT_EQ(buf.tail->obj, c.obj);
	}
	EXPECT_EQ(objects(buf).size(), std::size(cases));
}

TEST_F(ParseTest, LevelObjectTypeAndParentNameAreTaken)
{
	Reply r = iface_reply(2, 1, 1, "ath3", cat({}), "wifi0-parent-name-too-long");
	deliver(record, r);
	ASSERT_NE(buf.head, nullptr);
	EXPECT_EQ(buf.head->level, 2u);
	EXPECT_EQ(buf.head->obj, 1u);
	EXPECT_EQ(buf.head->stats_type, 1u);
	EXPECT_STREQ(buf.head->parent_ifname, "wifi0-parent-na"); /* 15 characters and a NUL */

	/* a parent attribute without terminating NUL */
	Reply r2 = iface_reply(0, 1, 0, "ath4", cat({}));
	r2.parent = text("wifi1");
	deliver(record, r2);
	EXPECT_STREQ(buf.tail->parent_ifname, "wifi1");
}

/* --- parent linking -------------------------------------------------- */

TEST_F(ParseTest, ParentsAreFoundAlongTheTailsAncestors)
{
	const Mac sta2 = {0x00, 0x11, 0x22, 0x33, 0x44, 0x66};
	deliver(record,
		iface_reply(0, 4, 0, "wifi0", cat({}), "wifi0"));        /* first: never a parent */
	deliver(record, iface_reply(0, 3, 0, "wifi0", cat({}), "soc0")); /* no such object */
	deliver(record, iface_reply(0, 1, 0, "ath0", cat({}), "wifi0"));
	deliver(record, sta_reply(0, 0, STA, cat({}), "ath0"));
	deliver(record,
		sta_reply(0, 0, sta2, cat({}), "ath0")); /* tail is a station: via its parent */
	deliver(record, iface_reply(0, 1, 0, "ath1", cat({}), "wifi0")); /* two levels up */
	deliver(record, iface_reply(0, 1, 0, "ath2", cat({}), ""));      /* empty: no search */

	// o[0] is named wifi0 as well, but ath0 and ath1 are linked to o[1]: the search starts at the
	// tail and follows parent links, and o[0] is on no such path. For ath1 it goes from the second
	// station over ath0 to the radio.
	auto o = objects(buf);
	ASSERT_EQ(o.size(), 7u);
	EXPECT_EQ(o[0]->parent, nullptr);
	EXPECT_EQ(o[1]->parent, nullptr);
	EXPECT_EQ(o[2]->parent, o[1]);
	EXPECT_EQ(o[3]->parent, o[2]);
	EXPECT_EQ(o[4]->parent, o[2]);
	EXPECT_EQ(o[5]->parent, o[1]);
	EXPECT_EQ(o[6]->parent, nullptr);
	EXPECT_EQ(buf.head, o[0]);
	EXPECT_EQ(buf.tail, o[6]);
	EXPECT_EQ(o[6]->next, nullptr);
}

TEST_F(ParseTest, ParentNameMatchesAnIdentityOfSixteenBytesWithoutNul)
{
	Reply radio = iface_reply(0, 3, 0, "", cat({}));
	radio.id = text("wifi0123456789ab"); /* 16 bytes */
	deliver(record, radio);
	/* parent names hold 15 characters: they cannot name this radio */
	deliver(record, iface_reply(0, 1, 0, "ath0", cat({}), "wifi0123456789ab"));
	EXPECT_EQ(buf.tail->parent, nullptr);
}

/* --- required attributes and refusals -------------------------------- */

TEST_F(ParseTest, MissingRequiredAttributeAddsNothing)
{
	struct Case {
		const char *what;
		void (*drop)(Reply &);
		const char *msg;
	} cases[] = {
		{"level", [](Reply &r) { r.level.reset(); },
		 "NLA Parsing failed for Stats Object\n"},
		{"object", [](Reply &r) { r.obj.reset(); },
		 "NLA Parsing failed for Stats Object\n"},
		{"identity", [](Reply &r) { r.id.reset(); },
		 "NLA Parsing failed for Stats Object ID\n"},
		{"type", [](Reply &r) { r.type.reset(); }, "NLA Parsing failed for Stats Type\n"},
		{"statistics", [](Reply &r) { r.groups.reset(); },
		 "NLA Parsing failed for Stats Recursive\n"},
		/* the first missing one is reported */
		{"identity and type",
		 [](Reply &r) {
			 r.id.reset();
			 r.type.reset();
		 },
		 "NLA Parsing failed for Stats Object ID\n"},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.what);
		Reply r = iface_reply(0, 3, 0, "wifi0", cat({group(RX, 8, 1)}));
		c.drop(r);
		Streams s = capture([&] { deliver(record, r); });
		// The match must cover the whole of standard error, so a second report after the first
		// missing attribute would fail here.
		EXPECT_TRUE(std::regex_match(s.err,
					     std::regex(err_re("stats_response_handler", c.msg))))
			<< s.err;
		EXPECT_EQ(count_matches(s.err, err_re("stats_response_handler", c.msg)), 1u);
		EXPECT_EQ(buf.head, nullptr);
	}
}

TEST_F(ParseTest, ZeroLengthByteAttributeFailsTheParse)
{
	// Encoded by hand, since attribute 1 has to be present with an empty payload. That fails the
	// parse as a whole, with the general message and not the one for a missing attribute.
	Bytes b = cat({nl_attr(1, {}), nl_attr(2, {3}), nl_attr(3, text_nul("wifi0")),
		       nl_attr(6, {0}), nl_attr(7, {})});
	Streams s = capture([&] { deliver(record, b); });
	EXPECT_EQ(count_matches(s.err, err_re("stats_response_handler", "NLA Parsing failed\n")),
		  1u);
	EXPECT_EQ(buf.head, nullptr);
}

TEST_F(ParseTest, RefusedDescriptors)
{
	// The descriptor only points at these bytes, so they have to live until the last call below.
	Bytes attrs = iface_reply(0, 3, 0, "wifi0", cat({})).encode();
	Streams s = capture([&] { stats_response_handler(nullptr); });
	EXPECT_EQ(count_matches(s.err, err_re("stats_response_handler", "Buffer not valid\n")), 1u);

	// The descriptor is completed step by step, so each call passes the checks before and stops at
	// the next one: attributes, then user data, then the reply buffer of the request.
	wifi_cmd_desc d{};
	d.data = &record;
	s = capture([&] { stats_response_handler(&d); });
	EXPECT_EQ(count_matches(s.err, err_re("stats_response_handler", "Vendor Data is null\n")),
		  1u);

	d.vendor_attrs = attrs.data();
	d.vendor_attrs_len = attrs.size();
	d.data = nullptr;
	s = capture([&] { stats_response_handler(&d); });
	EXPECT_EQ(count_matches(s.err, err_re("stats_response_handler", "User Data is null\n")),
		  1u);

	marlet_request no_reply{};
	d.data = &no_reply;
	s = capture([&] { stats_response_handler(&d); });
	EXPECT_EQ(count_matches(s.err,
				err_re("stats_response_handler", "User reply buffer in null\n")),
		  1u);
	EXPECT_EQ(buf.head, nullptr);
}

/* --- layouts ---------------------------------------------------------- */

struct LayoutCase {
	// Together they select the layout; obj 0 is the station, 1 the VAP, 3 the radio and 4 the
	// access point.
	uint8_t level, obj, type;
	std::vector<std::pair<uint16_t, size_t>> slots; /* group and size, slot order */
};

/* The driver's record layouts, slot by slot. */
const std::vector<LayoutCase> &layouts()
{
	// The position in slots is the index into stats. The order changes between layouts: level 1
	// VAP data starts with ME, level 2 VAP data has ME third. Group 0 stands for a slot that no
	// reply fills.
	static const std::vector<LayoutCase> l = {
		{0, 0, 0, {{RX, 48}, {TX, 40}, {LINK, 8}, {RATE, 16}}},
		{0, 0, 1, {{RX, 8}, {TX, 12}, {LINK, 1}, {RATE, 4}}},
		{0, 1, 0, {{RX, 96}, {TX, 40}}},
		{0, 1, 1, {{RX, 24}, {TX, 48}, {LINK, 2}}},
		{0, 3, 0, {{RX, 96}, {TX, 56}}},
		{0, 3, 1, {{RX, 8}, {TX, 20}, {LINK, 12}}},
		{0, 4, 0, {{RX, 16}, {TX, 16}}},
		{0, 4, 2, {{RX, 16}, {TX, 16}}},
		{1,
		 0,
		 0,
		 {{RX, 480},
		  {TX, 648},
		  {FWD, 40},
		  {RAW, 16},
		  {0, 3848},
		  {TWT, 32},
		  {LINK, 12},
		  {RATE, 24},
		  {NAWDS, 24},
		  {DELAY, 3600},
		  {JITTER, 288},
		  {SAWFDELAY, 2568},
		  {SAWFTX, 1928}}},
		{1, 0, 1, {{RX, 16}, {TX, 12}, {TWT, 24}, {LINK, 1}, {RATE, 4}}},
		{1,
		 1,
		 0,
		 {{ME, 24},
		  {RX, 568},
		  {TX, 648},
		  {RAW, 40},
		  {TSO, 48},
		  {IGMP, 8},
		  {MESH, 8},
		  {NAWDS, 24}}},
		{1, 1, 1, {{RX, 96}, {TX, 128}, {LINK, 2}}},
		{1,
		 3,
		 0,
		 {{ME, 24},
		  {RX, 600},
		  {TX, 696},
		  {RAW, 40},
		  {TSO, 104},
		  {VOW, 10240},
		  {IGMP, 8},
		  {MESH, 8},
		  {NAWDS, 24}}},
		{1, 3, 1, {{RX, 16}, {TX, 24}, {LINK, 24}}},
		{1, 4, 0, {{RX, 16}, {TX, 40}}},
		{2,
		 0,
		 0,
		 {{RX, 1400}, {TX, 896}, {LINK, 12}, {RATE, 28}, {TXCAP, 456}, {DETER, 3392}}},
		{2, 0, 1, {{RX, 40}, {TX, 40}, {LINK, 1}, {RATE, 4}}},
		{2, 1, 0, {{RX, 1520}, {TX, 880}, {ME, 20}, {RAW, 12}, {TSO, 24}}},
		{2, 1, 1, {{RX, 80}, {TX, 240}, {WMI, 32}, {LINK, 2}}},
		{2,
		 3,
		 0,
		 {{RX, 1416},
		  {TX, 992},
		  {ME, 20},
		  {RAW, 12},
		  {TSO, 40},
		  {CFR, 104},
		  {WDI, 164},
		  {MESH, 4},
		  {TXCAP, 1056},
		  {MONITOR, 1408},
		  {DETER, 1312}}},
		{2, 3, 1, {{RX, 40}, {TX, 64}, {WMI, 24}, {LINK, 12}}},
		{2, 4, 0, {{RX, 120}, {TX, 1000}, {AST, 28}}},
	};
	return l;
}

/*
 * Every group 1..24 is sent, each filled with its id: each slot of the
 * layout holds its own group's bytes.  Then each group alone with a
 * payload longer than its sub-record: exactly the sub-record's size is
 * written, nothing past it.
 */
TEST_F(ParseTest, EveryLayoutFillsItsSlotsFromTheirGroups)
{
	for (const auto &c : layouts()) {
		SCOPED_TRACE(testing::Message() << "level " << int(c.level) << " obj " << int(c.obj)
						<< " type " << int(c.type));
		Bytes groups;
		// 64 bytes per group, each equal to the group's id, so a payload copied to the wrong slot
		// shows by its value.
		for (uint16_t g = ME; g <= DETER; g++)
			groups = cat({groups, group(g, 64, static_cast<uint8_t>(g))});
		Reply r = iface_reply(c.level, c.obj, c.type, "x", groups);
		if (c.obj == 0)
			r.id = Bytes(STA.begin(), STA.end());
		deliver(record, r);
		stats_obj *o = buf.tail;
		ASSERT_NE(o, nullptr);
		ASSERT_NE(o->stats, nullptr);
		EXPECT_GE(malloc_usable_size(o->stats), c.slots.size() * sizeof(void *));
		for (size_t i = 0; i < c.slots.size(); i++) {
			auto [g, size] = c.slots[i];
			SCOPED_TRACE(testing::Message() << "slot " << i);
			if (g == 0) { /* the peer cache: never from a reply */
				EXPECT_EQ(o->stats[i], nullptr);
				continue;
			}
			ASSERT_NE(o->stats[i], nullptr);
			EXPECT_GE(malloc_usable_size(o->stats[i]), size);
			// Compares what both sides have: 1 byte for a LINK of size 1, 64 for an RX of 600.
			size_t n = std::min<size_t>(size, 64);
			EXPECT_EQ(Bytes(slot(o, i), slot(o, i) + n),
				  filled(n, static_cast<uint8_t>(g)));
		}
		/* a payload bigger than the sub-record is cut at its end */
		for (size_t i = 0; i < c.slots.size(); i++) {
			auto [g, size] = c.slots[i];
			if (g == 0)
				continue;
			// A buffer of its own for each slot: the outer list is left alone, and since the
			// fixture does not know this one, it is freed at the end of the round.
			marlet_reply_buffer one{};
			marlet_request rec{};
			rec.reply = &one;
			Reply big = r;
			big.groups = group(g, size + 1000, 0xee);
			deliver(rec, big);
			ASSERT_NE(one.head, nullptr);
			stats_obj *b = one.head;
			// The allocation can be larger than the record. The bytes up to size must be 0xee and
			// those behind it must not be, which catches a copy bounded by the allocation or not
			// at all.
			size_t have = malloc_usable_size(b->stats[i]);
			ASSERT_GE(have, size);
			EXPECT_EQ(Bytes(slot(b, i), slot(b, i) + size), filled(size, 0xee));
			/* the allocator's slack past the record is never written */
			for (size_t k = size; k < have; k++)
				EXPECT_NE(slot(b, i)[k], 0xee)
					<< "byte " << k << " past the sub-record";
			marlet_free_reply_buffer(&rec);
		}
	}
}

TEST_F(ParseTest, OnlyReportedGroupsGetSubRecords)
{
	// RX is slot 0 of level 0 station data. The array has all four slots, but TX, LINK and RATE
	// stay null because the reply has no such groups, so readers have to test each slot.
	deliver(record, sta_reply(0, 0, STA, cat({group(RX, 48, 0x11)}), "ath0"));
	stats_obj *o = buf.head;
	ASSERT_NE(o, nullptr);
	ASSERT_NE(o->stats, nullptr);
	EXPECT_NE(o->stats[0], nullptr);
	EXPECT_EQ(o->stats[1], nullptr);
	EXPECT_EQ(o->stats[2], nullptr);
	EXPECT_EQ(o->stats[3], nullptr);
}

TEST_F(ParseTest, ObjectsWithoutLayoutHaveNoStatistics)
{
	struct Case {
		const char *what;
		uint8_t level, obj, type;
		const char *msg; /* report, or nullptr */
	} cases[] = {
		{"access point, control", 0, 4, 1, nullptr},
		{"station, type 2", 1, 0, 2, nullptr},
		{"object 2", 0, 2, 0, "Unexpected Object\n"},
		{"object 5", 1, 5, 0, "Unexpected Object\n"},
		{"level 3", 3, 3, 0, "Level Not Supported!\n"},
	};
	// An object is added in each case, only its stats is null. A known object whose type has no
	// layout is passed silently; an unknown object or level is reported.
	for (auto &c : cases) {
		SCOPED_TRACE(c.what);
		Streams s = capture([&] {
			deliver(record,
				iface_reply(c.level, c.obj, c.type, "wifi0", group(RX, 8, 1)));
		});
		ASSERT_NE(buf.tail, nullptr);
		EXPECT_EQ(buf.tail->stats, nullptr);
		EXPECT_EQ(buf.tail->obj, c.obj);
		if (c.msg)
			EXPECT_EQ(count_matches(s.err, err_re("stats_response_handler", c.msg)),
				  1u);
		else
			EXPECT_EQ(s.err, "");
	}
	EXPECT_EQ(objects(buf).size(), std::size(cases));
}

/* --- continuation and the running copy offset ------------------------ */

TEST_F(ParseTest, ContinuationPayloadGoesBackToBackIntoOneSubRecord)
{
	/* advance radio data, RX (600 bytes) in two replies */
	deliver(record, iface_reply(1, 3, 0, "wifi0", group(RX, 400, 0xa1)));
	// The second reply names the same object and is marked as a continuation, so no object is
	// added and the copying goes on at byte 400: 400 + 200 fills the 600 bytes.
	Reply more = iface_reply(1, 3, 0, "wifi0", group(RX, 200, 0xb2));
	more.continued = true;
	deliver(record, more);

	auto o = objects(buf);
	ASSERT_EQ(o.size(), 1u);
	// RX is slot 1, as ME comes first in this layout. The pointer is used again after the next
	// reply, so a continuation must not move the sub-record.
	const uint8_t *rx = slot(o[0], 1);
	EXPECT_EQ(Bytes(rx, rx + 400), filled(400, 0xa1));
	EXPECT_EQ(Bytes(rx + 400, rx + 600), filled(200, 0xb2));

	/* past the end: cut, nothing beyond the 600 bytes */
	more.groups = group(RX, 50, 0xc3);
	deliver(record, more);
	EXPECT_EQ(Bytes(rx + 400, rx + 600), filled(200, 0xb2));
}

TEST_F(ParseTest, OneOffsetRunsAcrossGroupsInCopyOrder)
{
	/*
	 * Advance VAP data copies RX before ME: after the first reply the
	 * offset is the ME payload's length, so the continuation of RX lands
	 * there.
	 */
	deliver(record,
		iface_reply(1, 1, 0, "ath0", cat({group(ME, 10, 0x01), group(RX, 100, 0x02)})));
	// Lands at offset 10, the length of ME, and not at 100 behind the earlier RX bytes: 10 to 17
	// are overwritten and 18 to 99 keep the first payload.
	Reply more = iface_reply(1, 1, 0, "ath0", group(RX, 8, 0x03));
	more.continued = true;
	deliver(record, more);
	ASSERT_EQ(objects(buf).size(), 1u);
	const uint8_t *rx = slot(buf.head, 1);
	EXPECT_EQ(Bytes(rx, rx + 10), filled(10, 0x02));
	EXPECT_EQ(Bytes(rx + 10, rx + 18), filled(8, 0x03));
	EXPECT_EQ(Bytes(rx + 18, rx + 100), filled(82, 0x02));
}

TEST_F(ParseTest, ContinuationRules)
{
	Reply more = iface_reply(1, 3, 0, "wifi0", group(RX, 8, 0x44));
	more.continued = true;
	Streams s = capture([&] { deliver(record, more); });
	EXPECT_EQ(buf.head, nullptr) << "dropped: no object to continue";
	EXPECT_EQ(s.err, "");

	/* without attribute 8 a repeated object is a new one */
	deliver(record, iface_reply(1, 3, 0, "wifi0", group(RX, 8, 0x01)));
	deliver(record, iface_reply(1, 3, 0, "wifi0", group(RX, 8, 0x02)));
	EXPECT_EQ(objects(buf).size(), 2u);

	/* a continuation naming another layout cannot go into the record */
	Reply other = iface_reply(0, 3, 1, "wifi0", group(TX, 200, 0x55));
	// The tail is level 1, type 0, where TX is slot 2 with 696 bytes; this reply is level 0, type
	// 1, where TX is slot 1 with 20. It is dropped: no third object, and the tail keeps its level,
	// type and empty TX slot.
	other.continued = true;
	deliver(record, other);
	EXPECT_EQ(objects(buf).size(), 2u);
	EXPECT_EQ(buf.tail->level, 1u);
	EXPECT_EQ(buf.tail->stats_type, 0u);
	EXPECT_EQ(buf.tail->stats[2], nullptr);
}

/* --- replies of any content ------------------------------------------ */

/*
 * Valid replies with bytes changed and cut at random (fixed seed): the
 * buffer stays a well-formed list; the sanitizer build checks that nothing
 * is read or written out of bounds and nothing leaks.
 */
TEST_F(ParseTest, DamagedRepliesKeepTheBufferWellFormed)
{
	// The C++ standard fixes the output of mt19937 for a given seed, so a failing round comes back
	// on each run.
	std::mt19937 rng(20261220);
	const Bytes seeds[] = {
		iface_reply(1, 3, 0, "wifi0",
			    cat({group(RX, 300, 1), group(VOW, 2000, 2), group(ME, 24, 3)}))
			.encode(),
		sta_reply(1, 0, STA, cat({group(RX, 480, 4), group(DELAY, 3600, 5)}), "ath0")
			.encode(),
		[] {
			Reply r = iface_reply(2, 1, 1, "ath0",
					      cat({group(WMI, 40, 6), group(TX, 240, 7)}), "wifi0");
			// Marked as a continuation, so that damaged replies also reach the continuation
			// handling.
			r.continued = true;
			return r.encode();
		}(),
	};
	testing::internal::CaptureStderr();
	for (int i = 0; i < 3000; i++) {
		Bytes b = seeds[i % std::size(seeds)];
		// One to eight bytes are overwritten, and about one reply in three is also cut, to
		// anything from empty to one byte short.
		int changes = 1 + static_cast<int>(rng() % 8);
		for (int k = 0; k < changes; k++)
			b[rng() % b.size()] = static_cast<uint8_t>(rng());
		if (rng() % 3 == 0)
			b.resize(rng() % b.size());
		deliver(record, b);
		// Up to 100 replies pile up before the list is freed, so the damage also meets lists that
		// have grown.
		if (i % 100 == 99)
			marlet_free_reply_buffer(&record);
	}
	testing::internal::GetCapturedStderr();
	size_t n = 0;
	stats_obj *last = nullptr;
	for (stats_obj *o = buf.head; o; o = o->next, n++)
		last = o;
	EXPECT_EQ(last, buf.tail);
	EXPECT_LE(n, 100u);
}

} /* namespace */
} /* namespace mtest */
