/*
 * Driver data of any length and content: station lists and records that are
 * short, cut, zero-length or claim more than they hold.  The sanitizer build
 * checks that nothing is read or written past a buffer and nothing leaks.
 */
#include <random>

#include "fixture.hpp"
#include "norvis_internal.h"

using namespace nvt;

namespace {

/*
 * Arbitrary bytes with plausible and implausible entry lengths: the walk only
 * ever makes nodes of whole entries inside the buffer.
 */
TEST(BadInput, StationListWalkOnArbitraryBytes)
{
	std::mt19937 rng(12345);
	const uint16_t lens[] = {0, 1, 2, 439, 440, 441, 880, 3072, 0xffff};
	for (int round = 0; round < 2000; round++) {
		size_t n = rng() % 4000;
		std::vector<uint8_t> buf(n);
		for (uint8_t &b : buf)
			b = static_cast<uint8_t>(rng());
		/* Plant entry lengths at a few places. */
		for (size_t k = 0; k < 4 && n >= 2; k++) {
			uint16_t l = lens[rng() % std::size(lens)];
			memcpy(buf.data() + (rng() % (n - 1)), &l, 2);
		}
		vaplevel_stats vap = {};
		int made = norvis::station_list_walk(&vap, buf.data(), buf.size());
		size_t pos = 0;
		int expect = 0;
		while (n - pos >= 440) {
			uint16_t l;
			memcpy(&l, buf.data() + pos, 2);
			if (l == 0 || l > n - pos)
				break;
			expect++;
			pos += l;
		}
		free_children(&vap.hdr);
		ASSERT_EQ(made, expect) << "round " << round;
	}
}

class BadReplies : public Device, public testing::WithParamInterface<Mode> {
protected:
	void SetUp() override
	{
		Device::SetUp();
		radio("wifi0", {0x00, 0x03, 0x7f, 0, 0, 1}, GetParam());
		v_ = &vap("ath0", "wifi0", {0x02, 0x03, 0x7f, 0, 0, 1});
	}
	sim::Iface *v_ = nullptr;
};

/* A station list cut inside the third entry: two nodes. */
TEST_P(BadReplies, CutStationList)
{
	for (uint8_t id = 1; id <= 3; id++)
		station(*v_, sta_mac(id), sta_entry(sta_mac(id)), sta_stats());
	if (GetParam() == Mode::vendor)
		r().truncate_next({sim::Kind::generic, 214}, 2 * 440 + 100);
	else
		r().truncate_next({sim::Kind::ioctl, 0x89F6}, 2 * 440 + 100);
	stats_hdr *ap = request(STATS_LEVEL_AP);
	ASSERT_NE(ap, nullptr);
	EXPECT_EQ(children(ap->child->child).size(), 2u);
}

/*
 * Short records leave the missing part zero: a VAP record of 900 bytes and a
 * station record of 100 bytes.
 */
TEST_P(BadReplies, ShortRecords)
{
	Rec vrec(900);
	vrec.u64(216, 7).u64(888, 3);
	v_->records[223] = vrec;
	Rec st(100);
	st.u32(80, 9);
	station(*v_, sta_mac(1), sta_entry(sta_mac(1)), st);
	auto *vap = as<vaplevel_stats>(request(STATS_LEVEL_VAP, "ath0"));
	ASSERT_NE(vap, nullptr);
	EXPECT_EQ(vap->host_discard, 7u);
	EXPECT_EQ(vap->rx_pnerr, 3u);
	EXPECT_EQ(vap->tx_mgmt_packets, 0u);
	auto *node = as<nodelevel_stats>(vap->hdr.child);
	ASSERT_NE(node, nullptr);
	EXPECT_EQ(node->rx_data_packets, 9u);
	EXPECT_EQ(node->noise_floor, 0);
}

/* Entries shorter than 440 bytes: each node still copies 440 bytes from where its entry starts. */
TEST_P(BadReplies, OnlyShortEntries)
{
	for (uint8_t id = 1; id <= 20; id++)
		station(*v_, sta_mac(id), sta_entry(sta_mac(id), 100), sta_stats());
	stats_hdr *ap = request(STATS_LEVEL_AP);
	ASSERT_NE(ap, nullptr);
	/* 2000 bytes: the walk steps by 100 and makes a node while 440 bytes remain (0 to 1500). */
	EXPECT_EQ(children(ap->child->child).size(), 16u);
}

INSTANTIATE_TEST_SUITE_P(Modes, BadReplies, testing::Values(Mode::vendor, Mode::ioctl), mode_name);

} /* namespace */
