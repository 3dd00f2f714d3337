/* Sums of VAP control counters into their radios, and the release of reply buffers. */
#include "reply_builder.hpp"

namespace mtest {
namespace {

constexpr Mac STA1 = {0x00, 0x11, 0x22, 0x33, 0x44, 0x01};
constexpr Mac STA2 = {0x00, 0x11, 0x22, 0x33, 0x44, 0x02};

/* A group payload of `n` bytes with the 32-bit `first` counter at byte 0. */
Bytes counter_payload(size_t n, uint32_t first)
{
	// The rest stays zero, so a sum can only come from the counters a test sets. n must be at
	// least 4, the size of the copied counter.
	Bytes b(n, 0);
	memcpy(b.data(), &first, 4);
	return b;
}
Bytes rx_tx(size_t rx_n, uint32_t rx, size_t tx_n, uint32_t tx)
{
	return cat(
		{nl_attr(RX, counter_payload(rx_n, rx)), nl_attr(TX, counter_payload(tx_n, tx))});
}

using AggregateTest = ReplyTest;

/* Control RX/TX sizes of radio and VAP records by level (the driver's layouts). */
struct LevelSizes {
	// Payloads of exactly these sizes fill the sub-records in one reply, with nothing cut by
	// copy_stats_attr() and no tail left unset.
	uint8_t level;
	size_t radio_rx, radio_tx, vap_rx, vap_tx;
};
constexpr LevelSizes LEVELS[] = {
	{0, 8, 20, 24, 48},
	{1, 16, 24, 96, 128},
	{2, 40, 64, 80, 240},
};

// At each level the radio's own value is kept and both VAPs are added: RX 5 + 10 + 20 = 35 and TX
// 1 + 100 + 200 = 301. Different values for RX and TX would show a mix-up of the two slots.
TEST_F(AggregateTest, VapCountersAddIntoTheirRadioAtEveryLevel)
{
	for (const auto &l : LEVELS) {
		SCOPED_TRACE(testing::Message() << "level " << int(l.level));
		deliver(record,
			iface_reply(l.level, 3, 1, "wifi0", rx_tx(l.radio_rx, 5, l.radio_tx, 1)));
		deliver(record, iface_reply(l.level, 1, 1, "ath0",
					    rx_tx(l.vap_rx, 10, l.vap_tx, 100), "wifi0"));
		deliver(record, iface_reply(l.level, 1, 1, "ath1",
					    rx_tx(l.vap_rx, 20, l.vap_tx, 200), "wifi0"));
		aggregate_reply_stats(&buf);
		stats_obj *radio = buf.head;
		EXPECT_EQ(rd32(slot(radio, 0), 0), 35u);
		EXPECT_EQ(rd32(slot(radio, 1), 0), 301u);
		/* the VAPs keep their own values */
		EXPECT_EQ(rd32(slot(radio->next, 0), 0), 10u);
		EXPECT_EQ(rd32(slot(radio->next->next, 0), 0), 20u);
		// The next level needs an empty buffer; otherwise buf.head would still be the radio of the
		// level before.
		marlet_free_reply_buffer(&record);
	}
}

// The VAP's counters at bytes 48 and 56 both go into the radio's one counter at byte 8: 1000 + 7 +
// 8 = 1015. The VAP's own byte 8 holds a value that would spoil the sum if the same offset were
// used on both sides.
TEST_F(AggregateTest, AdvanceRxAlsoSumsTheTwo64BitCounters)
{
	Bytes radio_rx(16, 0), vap_rx(96, 0);
	wr64(radio_rx.data(), 8, 1000);
	wr64(vap_rx.data(), 48, 7);
	wr64(vap_rx.data(), 56, 8);
	wr64(vap_rx.data(), 8, 0xdead); /* not a summed field */
	deliver(record, iface_reply(1, 3, 1, "wifi0", nl_attr(RX, radio_rx)));
	deliver(record, iface_reply(1, 1, 1, "ath0", nl_attr(RX, vap_rx), "wifi0"));
	aggregate_reply_stats(&buf);
	EXPECT_EQ(rd64(slot(buf.head, 0), 8), 1015u);
	EXPECT_EQ(buf.head->stats[1], nullptr) << "no TX reported: none made up";
}

// Overflow is modular, without saturation: 0xfffffffe + 3 gives 1 in 32 bits, and UINT64_MAX + 1 +
// 1 gives 1 in 64 bits.
TEST_F(AggregateTest, SumsWrapAtTheirWidth)
{
	Bytes radio_rx = counter_payload(16, 0xfffffffe), vap_rx = counter_payload(96, 3);
	wr64(radio_rx.data(), 8, UINT64_MAX);
	wr64(vap_rx.data(), 48, 1);
	wr64(vap_rx.data(), 56, 1);
	deliver(record, iface_reply(1, 3, 1, "wifi0", nl_attr(RX, radio_rx)));
	deliver(record, iface_reply(1, 1, 1, "ath0", nl_attr(RX, vap_rx), "wifi0"));
	aggregate_reply_stats(&buf);
	EXPECT_EQ(rd32(slot(buf.head, 0), 0), 1u);
	EXPECT_EQ(rd64(slot(buf.head, 0), 8), 1u);
}

// The objects arrive as wifi0, ath0, two stations, ath1, wifi1, ath2 and one station, so the
// radios are at index 0 and 5. Their sums are 5 + 10 + 20 = 35 and 1 + 2 = 3; a station added by
// mistake would show as an extra 1000.
TEST_F(AggregateTest, EachVapCountsOnceAfterItsStations)
{
	deliver(record, iface_reply(0, 3, 1, "wifi0", rx_tx(8, 5, 20, 0)));
	deliver(record, iface_reply(0, 1, 1, "ath0", rx_tx(24, 10, 48, 0), "wifi0"));
	deliver(record, sta_reply(0, 1, STA1, rx_tx(8, 1000, 12, 0), "ath0"));
	deliver(record, sta_reply(0, 1, STA2, rx_tx(8, 1000, 12, 0), "ath0"));
	// add_stats_obj() looks for the parent from the last object upwards: STA2, then ath0, then
	// wifi0, which matches. The stations in between do not hide the radio.
	deliver(record, iface_reply(0, 1, 1, "ath1", rx_tx(24, 20, 48, 0), "wifi0"));
	/* a second radio whose VAP has one station */
	deliver(record, iface_reply(0, 3, 1, "wifi1", rx_tx(8, 1, 20, 0)));
	deliver(record, iface_reply(0, 1, 1, "ath2", rx_tx(24, 2, 48, 0), "wifi1"));
	deliver(record, sta_reply(0, 1, STA1, rx_tx(8, 1000, 12, 0), "ath2"));
	aggregate_reply_stats(&buf);
	auto o = objects(buf);
	ASSERT_EQ(o.size(), 8u);
	EXPECT_EQ(rd32(slot(o[0], 0), 0), 35u) << "stations are not added, VAPs once";
	EXPECT_EQ(rd32(slot(o[5], 0), 0), 3u);
}

TEST_F(AggregateTest, NothingChangesWithoutAControlPair)
{
	struct Case {
		const char *what;
		std::vector<Reply> replies;
	};
	// The cases fail to pair in different ways. A VAP that comes first is stored before any parent
	// search; wifi9 matches no object; type 2 has no layout, so the parser leaves stats null. The
	// others do link to a parent, but differ from it in level or type, or are not a VAP below a
	// radio.
	std::vector<Case> cases = {
		{"data type",
		 {iface_reply(0, 3, 0, "wifi0", rx_tx(96, 5, 56, 0)),
		  iface_reply(0, 1, 0, "ath0", rx_tx(96, 10, 40, 0), "wifi0")}},
		{"VAP before its radio (no parent)",
		 {iface_reply(0, 1, 1, "ath0", rx_tx(24, 10, 48, 0), "wifi0"),
		  iface_reply(0, 3, 1, "wifi0", rx_tx(8, 5, 20, 0))}},
		{"VAP naming another radio",
		 {iface_reply(0, 3, 1, "wifi0", rx_tx(8, 5, 20, 0)),
		  iface_reply(0, 1, 1, "ath0", rx_tx(24, 10, 48, 0), "wifi9")}},
		{"VAP without record",
		 {iface_reply(0, 3, 1, "wifi0", rx_tx(8, 5, 20, 0)),
		  iface_reply(0, 1, 2, "ath0", rx_tx(24, 10, 48, 0), "wifi0")}},
		/* records of another level have other sizes: never mixed */
		{"advance VAP under a basic radio",
		 {iface_reply(0, 3, 1, "wifi0", rx_tx(8, 5, 20, 0)),
		  iface_reply(1, 1, 1, "ath0", rx_tx(96, 10, 128, 0), "wifi0")}},
		{"data VAP under a control radio",
		 {iface_reply(1, 3, 1, "wifi0", rx_tx(16, 5, 24, 0)),
		  iface_reply(1, 1, 0, "ath0",
			      cat({group(ME, 24, 0x77), nl_attr(RX, counter_payload(568, 10))}),
			      "wifi0")}},
		{"station under a station",
		 {iface_reply(0, 3, 1, "wifi0", rx_tx(8, 5, 20, 0)),
		  [] {
			  Reply r = sta_reply(0, 1, STA1, rx_tx(8, 10, 12, 0), "ath0");
			  r.id = Bytes{'w', 'i', 'f', 'i', '0', 0}; /* reads as the radio's name */
			  // This station hangs below the radio. The next one also names wifi0, but the search
			  // starts at the last object, whose id now reads the same, so it becomes a child of
			  // this station and not of the radio.
			  r.parent = text_nul("wifi0");
			  return r;
		  }(),
		  sta_reply(0, 1, STA2, rx_tx(8, 10, 12, 0), "wifi0")}},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.what);
		for (auto &r : c.replies)
			deliver(record, r);
		// Eight bytes are the smallest first sub-record among the cases, so the copy stays inside
		// each one. An empty entry stands for an object without a record or first group, which
		// must still have none afterwards.
		std::vector<Bytes> before;
		for (stats_obj *o : objects(buf))
			before.push_back(o->stats && o->stats[0] ? Bytes(slot(o, 0), slot(o, 0) + 8)
								 : Bytes{});
		Streams s = capture([&] { aggregate_reply_stats(&buf); });
		// Pairs that do not match are passed over silently; they are not reported as errors.
		EXPECT_EQ(s.err, "");
		size_t i = 0;
		for (stats_obj *o : objects(buf))
			EXPECT_EQ(o->stats && o->stats[0] ? Bytes(slot(o, 0), slot(o, 0) + 8)
							  : Bytes{},
				  before[i++]);
		marlet_free_reply_buffer(&record);
	}
}

TEST_F(AggregateTest, LevelsOutsideTheTablesAreReported)
{
	/* records built by hand: the parser gives no level 3 object a record */
	auto make = [](uint32_t level, uint32_t obj, uint32_t type) {
		stats_obj *o = static_cast<stats_obj *>(calloc(1, sizeof(stats_obj)));
		o->level = level;
		o->obj = obj;
		o->stats_type = type;
		return o;
	};
	stats_obj *radio = make(0, 3, 1);
	memcpy(radio->obj_id, "wifi0", 6);
	add_stats_obj(&buf, radio);
	stats_obj *vap = make(3, 1, 1);
	memcpy(vap->obj_id, "ath0", 5);
	strcpy(vap->parent_ifname, "wifi0");
	add_stats_obj(&buf, vap);
	stats_obj *sta = make(4, 0, 1);
	strcpy(sta->parent_ifname, "ath0");
	add_stats_obj(&buf, sta);
	// Both reports below depend on this chain of station, VAP and radio, which add_stats_obj()
	// builds from the parent names.
	ASSERT_EQ(sta->parent, vap);
	Streams s = capture([&] { aggregate_reply_stats(&buf); });
	EXPECT_EQ(count_matches(s.err, err_re("aggregate_sta_stats", "Unexpected Level 4!\n")), 1u);
	EXPECT_EQ(count_matches(s.err, err_re("aggregate_vap_stats", "Unexpected Level 3!\n")), 1u);

	// The second pass gives the VAP a valid level again and moves the bad values to the radio, so
	// that its type and its level are each reported once.
	radio->level = 5;
	radio->stats_type = 7;
	vap->level = 0;
	// The slots are all null: the records exist, but there are no counters in them to add.
	vap->stats = static_cast<void **>(calloc(3, sizeof(void *)));
	radio->stats = static_cast<void **>(calloc(3, sizeof(void *)));
	s = capture([&] { aggregate_reply_stats(&buf); });
	EXPECT_EQ(count_matches(s.err,
				err_re("update_basic_pdev_stats", "Unexpected stats type 7!\n")),
		  1u);
	EXPECT_EQ(count_matches(s.err, err_re("aggregate_radio_stats", "Unexpected Level 5!\n")),
		  1u);
	radio->level = 0; /* freed with its (empty) layout */
	radio->stats_type = 1;
}

/* --- marlet_free_reply_buffer ----------------------------------------- */

TEST_F(AggregateTest, FreeEmptiesTheBufferForEveryCombination)
{
	/* every level, object and type, each object with every group reported */
	Bytes all;
	for (uint16_t g = ME; g <= DETER; g++)
		all = cat({all, group(g, 16, 0x5a)});
	// The capture also covers the deliveries, so messages of the parser land in the same text. The
	// checks below therefore match on the name of the reporting function as well as on the
	// message.
	Streams s = capture([&] {
		// The reply handler adds a new object even after it reports an unsupported level or
		// object, so 4 levels, 6 objects and 3 types leave 72 objects in one buffer to be freed.
		for (uint8_t level = 0; level <= 3; level++)
			for (uint8_t obj = 0; obj <= 5; obj++)
				for (uint8_t type = 0; type <= 2; type++) {
					Reply r = iface_reply(level, obj, type, "wifi0", all);
					// A station is identified by its 6 byte MAC address, not by an interface name.
					if (obj == 0)
						r.id = Bytes(STA1.begin(), STA1.end());
					deliver(record, r);
				}
		marlet_free_reply_buffer(&record);
	});
	/* leaks show under the sanitizer build */
	EXPECT_EQ(buf.head, nullptr);
	EXPECT_EQ(buf.tail, nullptr);
	/* level 3: one report per object type of the table, per type */
	EXPECT_EQ(count_matches(s.err, err_re("free_sta", "Unexpected Level 3!\n")), 3u);
	EXPECT_EQ(count_matches(s.err, err_re("free_vap", "Unexpected Level 3!\n")), 3u);
	EXPECT_EQ(count_matches(s.err, err_re("free_radio", "Unexpected Level 3!\n")), 3u);
	EXPECT_EQ(count_matches(s.err, err_re("free_ap", "Unexpected Level 3!\n")), 3u);
	// Type 2 occurs once for each pair of level and object, hence one report from each function.
	for (const char *fn : {"free_basic_sta", "free_advance_sta", "free_debug_sta",
			       "free_basic_vap", "free_advance_vap", "free_debug_vap",
			       "free_basic_radio", "free_advance_radio", "free_debug_radio"})
		EXPECT_EQ(count_matches(s.err, err_re(fn, "Unexpected Type 2!\n")), 1u) << fn;
	// Access points have no unexpected type here: find_stats_layout() gives them the data layout
	// for every type but control.
	EXPECT_EQ(count_matches(s.err, "free_(basic|advance|debug)_ap"), 0u);
}

// Three kinds of nothing are released without a message: no request, a request without a reply
// buffer, and a buffer that is already empty.
TEST_F(AggregateTest, FreeOfNothing)
{
	Streams s = capture([&] {
		marlet_free_reply_buffer(nullptr);
		marlet_request no_buf{};
		marlet_free_reply_buffer(&no_buf);
		marlet_free_reply_buffer(&record);
	});
	EXPECT_EQ(s.err, "");
	EXPECT_EQ(buf.head, nullptr);

	/* an emptied buffer takes the next request's records */
	deliver(record, iface_reply(0, 3, 1, "wifi0", rx_tx(8, 5, 20, 0)));
	marlet_free_reply_buffer(&record);
	deliver(record, iface_reply(0, 3, 1, "wifi1", rx_tx(8, 5, 20, 0)));
	ASSERT_NE(buf.head, nullptr);
	// A head left over from the first request would make add_stats_obj() append behind a freed
	// object instead of starting a new list.
	EXPECT_EQ(buf.head, buf.tail);
	EXPECT_EQ(buf.head->parent, nullptr);
}

} /* namespace */
} /* namespace mtest */

namespace mtest {
namespace {

/* --- end to end: the driver answers the statistics commands ----------- */

class AggregateRequestTest : public DeviceTest {
protected:
	void SetUp() override
	{
		DeviceTest::SetUp();
		r.add_radio("wifi0", RADIO0);
		r.add_soc("soc0", {"wifi0"});
		vap("ath0", "wifi0", {0x02, 0x03, 0x7f, 0x00, 0x00, 0x10});
		vap("ath1", "wifi0", {0x06, 0x03, 0x7f, 0x00, 0x00, 0x10});
		/*
		 * Control counters per interface; a command without the aggregate
		 * flag (attribute 4) is answered with one reply for its object, one
		 * with it with the radio and its VAPs, the radio's RX split over a
		 * continuation.
		 */
		r.on_vendor(334, [](const std::string &ifname, const Bytes &attrs) {
			sim::Reply rep;
			// The first part puts 5 at byte 0 of RX and leaves copy_offset at 4. The second part
			// finds the RX slot in place, so its 9 goes to byte 4; TX is new there and starts
			// again at 0.
			auto radio = [&] {
				Reply first = iface_reply(0, 3, 1, "wifi0",
							  nl_attr(RX, Bytes{5, 0, 0, 0}));
				Reply rest =
					iface_reply(0, 3, 1, "wifi0",
						    cat({nl_attr(RX, Bytes{9, 0, 0, 0}),
							 nl_attr(TX, counter_payload(20, 1))}));
				// Without the flag the handler would allocate a second wifi0 object instead of
				// going on with the last one.
				rest.continued = true;
				rep.parts.push_back(first.encode());
				rep.parts.push_back(rest.encode());
			};
			auto vap = [&](const std::string &name, uint32_t rx) {
				rep.parts.push_back(
					iface_reply(0, 1, 1, name, rx_tx(24, rx, 48, rx), "wifi0")
						.encode());
			};
			bool aggregate = attr_payload(attrs, 4).has_value();
			if (ifname == "wifi0") {
				radio();
				if (aggregate) {
					vap("ath0", 10);
					vap("ath1", 20);
				}
			} else {
				vap(ifname, ifname == "ath0" ? 10 : 20);
			}
			return rep;
		});
	}
};

// A recursive request sends one command for each interface, without the aggregate flag; with it,
// the answer for wifi0 would bring the VAPs a second time. The library then does the sums itself:
// RX 5 + 10 + 20 = 35 and TX 1 + 10 + 20 = 31.
TEST_F(AggregateRequestTest, RecursiveControlRequestSumsTheVapsIntoTheRadio)
{
	marlet_request q = request(0, 3, 1, "wifi0", 0x3);
	q.recursive = 1;
	ASSERT_EQ(marlet_request_handle(&q), 0);
	EXPECT_EQ(stats_ifnames(), (std::vector<std::string>{"wifi0", "ath0", "ath1"}));
	auto o = objects(reply);
	ASSERT_EQ(o.size(), 3u);
	EXPECT_EQ(o[1]->parent, o[0]);
	EXPECT_EQ(o[2]->parent, o[0]);
	EXPECT_EQ(rd32(slot(o[0], 0), 0), 35u);
	EXPECT_EQ(rd32(slot(o[0], 1), 0), 31u);
	EXPECT_EQ(rd32(slot(o[0], 0), 4), 9u) << "continuation at the running offset";
}

// One command with the aggregate flag brings all three objects. The VAPs are linked below the
// radio here too, but marlet_request_handle() adds them up only for a recursive request, so the
// radio keeps 5 and 1.
TEST_F(AggregateRequestTest, NonRecursiveRequestKeepsTheDriversValues)
{
	marlet_request q = request(0, 3, 1, "wifi0", 0x3);
	ASSERT_EQ(marlet_request_handle(&q), 0);
	EXPECT_EQ(stats_ifnames(), (std::vector<std::string>{"wifi0"}));
	auto o = objects(reply);
	ASSERT_EQ(o.size(), 3u);
	EXPECT_EQ(rd32(slot(o[0], 0), 0), 5u);
	EXPECT_EQ(rd32(slot(o[0], 1), 0), 1u);
}

} /* namespace */
} /* namespace mtest */
