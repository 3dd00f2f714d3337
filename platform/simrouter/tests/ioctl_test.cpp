/* Socket and private ioctls answered by the model, and forwarded otherwise. */
#include <errno.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>

#include "bytes.hpp"

namespace {

using namespace simtest;

// Issues ioctls on an ordinary datagram socket and checks that requests naming a simulated
// interface are answered by the model while other names reach the kernel. SetUp resets the shared
// router and adds wifi0 and ath0; tests then put records, stations or faults into the model
// directly. Private requests carry the interface name and a pointer, and the model writes through
// that pointer into the test's buffer. Failures follow the system call convention of -1 with
// errno, unlike the negative error codes of the netlink channel.
class Ioctl : public ::testing::Test {
protected:
	sim::Router &r = sim::Router::get();
	int sock = -1;
	void SetUp() override
	{
		r.reset();
		r.add_radio("wifi0", {0x00, 0x03, 0x7f, 0x12, 0x34, 0x56});
		// ath0 has IFF_UP alone while wifi0 keeps its default flags, so an answer taken from the
		// wrong interface would be noticed.
		r.add_vap("ath0", "wifi0", {0x02, 0x03, 0x7f, 0x12, 0x34, 0x56}, false).flags = 0x1;
		sock = socket(AF_INET, SOCK_DGRAM, 0);
		ASSERT_GE(sock, 0);
	}
	void TearDown() override { close(sock); }

	std::array<uint8_t, 32> priv(const char *name, void *buf, uint16_t size)
	{
		return priv_request(name, buf, size);
	}
	// Sends the number at offset 16 and reads the value from the same place. The value is copied
	// out even on failure, so check the return code first.
	int param(const char *name, uint32_t number, uint32_t *value)
	{
		std::array<uint8_t, 32> req{};
		memcpy(req.data(), name, strlen(name));
		put_u32(req.data(), 16, number);
		int rc = ioctl(sock, 0x8BE1, req.data());
		*value = get_u32(req.data(), 16);
		return rc;
	}
};

TEST_F(Ioctl, HardwareAddressAndFlagsOfSimulatedInterfaces)
{
	struct ifreq ifr = {};
	strcpy(ifr.ifr_name, "wifi0");
	ASSERT_EQ(ioctl(sock, SIOCGIFHWADDR, &ifr), 0);
	EXPECT_EQ(ifr.ifr_hwaddr.sa_family, ARPHRD_ETHER);
	EXPECT_EQ(memcmp(ifr.ifr_hwaddr.sa_data, "\x00\x03\x7f\x12\x34\x56", 6), 0);
	ASSERT_EQ(ioctl(sock, SIOCGIFFLAGS, &ifr), 0);
	EXPECT_EQ(ifr.ifr_flags, IFF_UP | IFF_RUNNING);
	strcpy(ifr.ifr_name, "ath0");
	ASSERT_EQ(ioctl(sock, SIOCGIFFLAGS, &ifr), 0);
	EXPECT_EQ(ifr.ifr_flags, IFF_UP);

	// The filter takes the request number and the interface, which leaves out the two wifi0
	// requests. The whole ifreq is logged, not just the name.
	auto log = r.log({sim::Kind::ioctl, SIOCGIFFLAGS, "ath0"});
	ASSERT_EQ(log.size(), 1u);
	EXPECT_EQ(log[0].ioctl, static_cast<unsigned long>(SIOCGIFFLAGS));
	EXPECT_EQ(log[0].data.size(), sizeof(struct ifreq));
}

TEST_F(Ioctl, OtherNamesReachTheKernel)
{
	struct ifreq ifr = {};
	strcpy(ifr.ifr_name, "lo");
	ASSERT_EQ(ioctl(sock, SIOCGIFFLAGS, &ifr), 0);
	EXPECT_TRUE(ifr.ifr_flags & IFF_LOOPBACK);
	strcpy(ifr.ifr_name, "nosuch0");
	// Cleared so that a value left by an earlier call cannot pass for this one's; the other error
	// checks do the same.
	errno = 0;
	EXPECT_EQ(ioctl(sock, SIOCGIFFLAGS, &ifr), -1);
	EXPECT_EQ(errno, ENODEV);
	// Forwarded requests leave no trace in the log, whether the kernel accepted them or not.
	EXPECT_TRUE(r.log().empty());
}

TEST_F(Ioctl, ParameterIoctlServesCommand200Parameters)
{
	r.find("ath0")->set_param(200, 616, 6);
	// With the top bit set, this shows that all 32 bits come back unchanged.
	r.find("wifi0")->set_param(200, 0x1059, 0xfffffffb);
	uint32_t v = 0;
	EXPECT_EQ(param("ath0", 616, &v), 0);
	EXPECT_EQ(v, 6u);
	EXPECT_EQ(param("wifi0", 0x1059, &v), 0);
	EXPECT_EQ(v, 0xfffffffbu);
	errno = 0;
	EXPECT_EQ(param("wifi0", 89, &v), -1); /* radio parameters are asked with 0x1000 */
	EXPECT_EQ(errno, EINVAL);
	auto log = r.log({sim::Kind::ioctl, 0x8BE1, "wifi0"});
	// The refused request for 89 is logged too, in the order of the calls.
	ASSERT_EQ(log.size(), 2u);
	EXPECT_EQ(log[0].param, 0x1059);
	EXPECT_EQ(log[1].param, 89);
}

TEST_F(Ioctl, StatisticsRecordsAreWrittenToTheRequestsBuffer)
{
	sim::Bytes vap = pattern(1612, 1), radio = pattern(336, 2);
	r.find("ath0")->records[223] = vap;
	r.find("wifi0")->records[219] = radio;
	sim::Bytes buf(1612);
	// Size 0 does not limit the answer: the record's own length decides how much is written, so
	// the buffer must be at least that long.
	auto req = priv("ath0", buf.data(), 0);
	ASSERT_EQ(ioctl(sock, 0x89F2, req.data()), 0);
	EXPECT_EQ(buf, vap);
	sim::Bytes rbuf(4512);
	req = priv("wifi0", rbuf.data(), 0);
	ASSERT_EQ(ioctl(sock, 0x89FB, req.data()), 0);
	EXPECT_TRUE(std::equal(radio.begin(), radio.end(), rbuf.begin()));
	// The record ends at 336, and the larger buffer stays untouched behind it.
	EXPECT_EQ(rbuf[336], 0);
	req = priv("wifi0", buf.data(), 0);
	errno = 0;
	EXPECT_EQ(ioctl(sock, 0x89F2, req.data()), -1); /* no VAP record on the radio */
	EXPECT_EQ(errno, EOPNOTSUPP);
	/* An empty record writes nothing (and copies from no storage). */
	r.find("ath0")->records[223] = {};
	sim::Bytes untouched(1612, 0xa5);
	req = priv("ath0", untouched.data(), 0);
	ASSERT_EQ(ioctl(sock, 0x89F2, req.data()), 0);
	EXPECT_EQ(untouched, sim::Bytes(1612, 0xa5));
}

TEST_F(Ioctl, IndirectRequestGetsRecordAndResult)
{
	sim::Iface &w = *r.find("wifi0");
	w.records[220] = pattern(100, 3);
	w.results[220] = 2;
	sim::Bytes buf(64);
	uint8_t ind[24] = {};
	put_u32(ind, 0, 64);
	put_ptr(ind, IND_ADDR_OFF, buf.data());
	// Preset to a value the model does not hold, so reading 2 proves that the result was written
	// into the request.
	put_u32(ind, IND_RESULT_OFF, 0xffffffff);
	auto req = priv("wifi0", ind, 0);
	ASSERT_EQ(ioctl(sock, 0x89F0, req.data()), 0);
	EXPECT_EQ(get_u32(ind, IND_RESULT_OFF), 2u);
	sim::Bytes want = pattern(100, 3);
	want.resize(64); /* bounded by the request's size */
	EXPECT_EQ(buf, want);
}

TEST_F(Ioctl, StationStatisticsByMacInTheBuffer)
{
	const sim::Mac sta = {0x00, 0x11, 0x22, 0x33, 0x44, 0x01};
	r.find("ath0")->station_stats[sta] = pattern(1576, 4);
	sim::Bytes buf(1576);
	memcpy(buf.data(), sta.data(), 6);
	auto req = priv("ath0", buf.data(), 1576);
	ASSERT_EQ(ioctl(sock, 0x89F5, req.data()), 0);
	EXPECT_EQ(buf, pattern(1576, 4));
	buf.assign(1576, 0);
	// The buffer now names station 00:00:00:00:00:99. An unknown station gives EINVAL, whereas a
	// missing record gives EOPNOTSUPP.
	buf[5] = 0x99;
	errno = 0;
	EXPECT_EQ(ioctl(sock, 0x89F5, req.data()), -1);
	EXPECT_EQ(errno, EINVAL);
}

TEST_F(Ioctl, StationListFillsAtMostTheOfferedSize)
{
	struct Case {
		size_t entries;   /* 440-byte entries in the list */
		uint16_t offered; /* buffer size offered */
		uint16_t filled;  /* size field after the ioctl */
	};
	// The filled size is the smaller of list and offer: 3 * 440 = 1320, and 50 * 440 = 22000. For
	// 51 entries (22440 bytes) an offer of 22000 is filled to the end, so a size equal to the
	// offer can mean an exact fit or a cut list.
	const Case cases[] = {
		{0, 22000, 0},      {3, 22000, 1320},   {50, 22000, 22000}, /* fills exactly */
		{50, 22010, 22000}, {51, 22000, 22000}, /* does not fit: buffer full */
		{51, 22440, 22440},
	};
	for (const auto &c : cases) {
		sim::Iface &vap = *r.find("ath0");
		// The interface lives on between cases, so the previous list has to go first.
		vap.stations.clear();
		sim::Bytes all;
		for (size_t k = 0; k < c.entries; ++k) {
			vap.stations.push_back(sta_entry(440, static_cast<uint8_t>(k)));
			all.insert(all.end(), vap.stations.back().begin(),
				   vap.stations.back().end());
		}
		// Eight spare bytes behind the offer let the check at the filled size catch a write past
		// the end, even when the buffer is full.
		sim::Bytes buf(c.offered + 8, 0xee);
		auto req = priv("ath0", buf.data(), c.offered);
		ASSERT_EQ(ioctl(sock, 0x89F6, req.data()), 0);
		EXPECT_EQ(get_u16(req.data(), PRIV_SIZE_OFF), c.filled)
			<< c.entries << "/" << c.offered;
		EXPECT_TRUE(std::equal(all.begin(), all.begin() + c.filled, buf.begin()));
		EXPECT_EQ(buf[c.filled], 0xee);
	}
}

TEST_F(Ioctl, GrowingTheBufferUntilTheListFits)
{
	sim::Iface &vap = *r.find("ath0");
	for (int k = 0; k < 50; ++k)
		vap.stations.push_back(sta_entry(440, static_cast<uint8_t>(k)));
	vap.stations.push_back(sta_entry(25, 99)); /* 22025 bytes in all */
	uint16_t size = 22000;
	sim::Bytes buf(size);
	int calls = 0;
	for (;;) {
		// The request is rebuilt in each round because resize may move the buffer and the ioctl
		// has overwritten the size field.
		auto req = priv("ath0", buf.data(), size);
		ASSERT_EQ(ioctl(sock, 0x89F6, req.data()), 0);
		++calls;
		// A filled size equal to the offer may hide a cut list, so the loop ends only once some
		// room is left over.
		if (get_u16(req.data(), PRIV_SIZE_OFF) != size)
			break;
		size += 10;
		buf.resize(size);
	}
	EXPECT_EQ(calls, 4); /* 22000, 22010, 22020 full; 22030 holds 22025 */
	EXPECT_EQ(size, 22030);
}

TEST_F(Ioctl, FaultsFailTruncateAndVanish)
{
	struct ifreq ifr = {};
	strcpy(ifr.ifr_name, "wifi0");
	// The fault covers one request number for two calls; the third call and SIOCGIFFLAGS succeed.
	r.fail({sim::Kind::ioctl, SIOCGIFHWADDR, "wifi0"}, 2, EPERM);
	for (int k = 0; k < 2; ++k) {
		errno = 0;
		EXPECT_EQ(ioctl(sock, SIOCGIFHWADDR, &ifr), -1);
		EXPECT_EQ(errno, EPERM);
	}
	EXPECT_EQ(ioctl(sock, SIOCGIFHWADDR, &ifr), 0);
	EXPECT_EQ(ioctl(sock, SIOCGIFFLAGS, &ifr), 0);

	// Without a number or a name the fault hits both interfaces and lasts until the reset below,
	// which also removes the interfaces, so ath0 is added again.
	r.fail({sim::Kind::ioctl, std::nullopt, std::nullopt}, sim::ALWAYS, EIO);
	EXPECT_EQ(ioctl(sock, SIOCGIFFLAGS, &ifr), -1);
	strcpy(ifr.ifr_name, "ath0");
	EXPECT_EQ(ioctl(sock, SIOCGIFFLAGS, &ifr), -1);
	r.reset();
	r.add_vap("ath0", "wifi0", {});

	sim::Iface &vap = *r.find("ath0");
	for (int k = 0; k < 3; ++k)
		vap.stations.push_back(sta_entry(440, static_cast<uint8_t>(k)));
	// The cut ignores entry bounds: 500 bytes are one entry of 440 and 60 bytes of the next. The
	// size field reports the shortened length.
	r.truncate_next({sim::Kind::ioctl, 0x89F6, std::nullopt}, 500);
	sim::Bytes buf(22000);
	auto req = priv("ath0", buf.data(), 22000);
	ASSERT_EQ(ioctl(sock, 0x89F6, req.data()), 0);
	EXPECT_EQ(get_u16(req.data(), PRIV_SIZE_OFF), 500);
	req = priv("ath0", buf.data(), 22000);
	ASSERT_EQ(ioctl(sock, 0x89F6, req.data()), 0);
	EXPECT_EQ(get_u16(req.data(), PRIV_SIZE_OFF), 1320); /* only the next reply */

	// One more request is answered, then the name is gone and the same call fails with ENODEV. The
	// ifreq still holds "ath0" from above.
	r.vanish_after("ath0", 1);
	ASSERT_EQ(ioctl(sock, SIOCGIFFLAGS, &ifr), 0);
	errno = 0;
	EXPECT_EQ(ioctl(sock, SIOCGIFFLAGS, &ifr), -1);
	EXPECT_EQ(errno, ENODEV);
}

} /* namespace */
