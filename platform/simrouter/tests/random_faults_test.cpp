/* Seeded random faults for long runs, and interfaces that come back. */
#include <dirent.h>
#include <errno.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bytes.hpp"
#include "chan.hpp"

namespace {

using namespace simtest;

// Tests seeded random faults on command 223, and interfaces that vanish and reappear. The fixture
// rebuilds one router, shared by the whole process, with a radio and two VAPs. A test installs a
// fault rule, sends commands through the inherited channel, and compares outcomes reduced to a
// result and part sizes. Rules stay in force until replaced, so a test that needs plain replies
// again installs an empty list first.
class RandomFaults : public ::testing::Test, protected Chan {
protected:
	sim::Router &r = sim::Router::get();
	// At 64 bytes the record is longer than the 40-byte cap set in rule(), so a truncated reply
	// cannot pass for a whole one.
	const sim::Bytes record = pattern(64, 3);
	void SetUp() override
	{
		r.reset();
		r.add_radio("wifi0", {0, 3, 0x7f, 1, 2, 3});
		r.add_vap("ath0", "wifi0", {2, 3, 0x7f, 1, 2, 3}).records[223] = record;
		// Both VAPs hold the same record, so a difference between their replies comes from the
		// rule's match alone.
		r.add_vap("ath1", "wifi0", {2, 3, 0x7f, 1, 2, 4}).records[223] = record;
	}

	/* One command's outcome: its result and the reply parts' sizes. */
	struct Outcome {
		int ret;
		std::vector<size_t> parts;
		bool operator==(const Outcome &) const = default;
	};
	Outcome ask(const char *ifname)
	{
		// The list is shared by all commands, and parts left from the previous one must not count
		// here.
		g_parts.clear();
		uint8_t buf[64];
		int ret = generic(ifname, 223, buf, sizeof buf, sizeof buf, collect_data);
		Outcome o{ret, {}};
		for (const auto &p : g_parts)
			o.parts.push_back(p.size());
		return o;
	}
	// Installing the rule with its seed restarts the random sequence, so equal arguments must give
	// equal outcomes.
	std::vector<Outcome> run(uint64_t seed, int calls, const sim::Router::RandomFaults &f)
	{
		r.random_faults(seed, {f});
		std::vector<Outcome> out;
		for (int k = 0; k < calls; ++k)
			out.push_back(ask("ath0"));
		return out;
	}
	// The three arguments are probabilities per command. The error code keeps its default, which
	// the tests expect to see as -5.
	static sim::Router::RandomFaults rule(double fail, double split, double truncate)
	{
		sim::Router::RandomFaults f;
		f.m = {sim::Kind::generic, 223, "ath0"};
		f.fail = fail;
		f.split = split;
		f.max_parts = 3;
		f.truncate = truncate;
		f.max_bytes = 40;
		return f;
	}
	std::vector<std::string> listing()
	{
		std::vector<std::string> names;
		DIR *d = opendir("/sys/class/net/");
		EXPECT_NE(d, nullptr);
		// EXPECT_NE does not stop the function, so a null directory has to end the loop here.
		while (dirent *e = d ? readdir(d) : nullptr)
			if (e->d_name[0] != '.')
				names.push_back(e->d_name);
		if (d)
			closedir(d);
		return names;
	}
};

TEST_F(RandomFaults, SameSeedSameFaults)
{
	const auto mixed = rule(0.2, 0.2, 0.2);
	auto a = run(42, 500, mixed);
	EXPECT_EQ(run(42, 500, mixed), a);
	EXPECT_NE(run(43, 500, mixed), a);
	for (const auto &o : a) {
		size_t total = 0;
		for (size_t n : o.parts)
			total += n;
		// A failed command must not deliver any part of the record.
		EXPECT_TRUE(o.ret == 0 || (o.ret == -5 && o.parts.empty())) << o.ret;
		EXPECT_LE(o.parts.size(), 3u);
		// Whole and split replies add up to 64 bytes, truncated ones to at most 40, failed ones to
		// 0; 41 to 63 would be wrong.
		EXPECT_TRUE(total == record.size() || total <= 40) << total;
	}
	/* Only the matching interface. */
	for (int k = 0; k < 50; ++k)
		EXPECT_EQ(ask("ath1"), (Outcome{0, {record.size()}}));
	/* An empty list ends them. */
	r.random_faults(42, {});
	for (int k = 0; k < 50; ++k)
		EXPECT_EQ(ask("ath0"), (Outcome{0, {record.size()}}));
}

TEST_F(RandomFaults, EachFaultAtItsRateAndShape)
{
	struct Case {
		const char *what;
		sim::Router::RandomFaults f;
		// The lambdas capture nothing, so that they convert to this pointer; the record size is
		// passed in instead.
		bool (*hit)(const Outcome &, size_t full);
	};
	const Case cases[] = {
		{"fail", rule(0.25, 0, 0),
		 [](const Outcome &o, size_t) { return o.ret == -5 && o.parts.empty(); }},
		{"split", rule(0, 0.25, 0),
		 [](const Outcome &o, size_t full) {
			 size_t total = 0;
			 for (size_t n : o.parts)
				 total += n;
			 return o.ret == 0 && o.parts.size() >= 2 && o.parts.size() <= 3 &&
				total == full;
		 }},
		{"truncate", rule(0, 0, 0.25),
		 [](const Outcome &o, size_t) {
			 return o.ret == 0 && o.parts.size() <= 1 &&
				(o.parts.empty() || o.parts[0] <= 40);
		 }},
	};
	const int calls = 2000;
	for (const auto &c : cases) {
		int hits = 0;
		for (const auto &o : run(9, calls, c.f)) {
			// A reply without the expected fault must be untouched, so a fault of another kind
			// fails the test.
			if (c.hit(o, record.size()))
				++hits;
			else
				EXPECT_EQ(o, (Outcome{0, {record.size()}})) << c.what;
		}
		// With 2000 calls at a rate of 0.25, 500 hits are expected and 401 to 599 accepted. The
		// fixed seed makes the count repeatable.
		EXPECT_GT(hits, calls / 4 - calls / 20) << c.what;
		EXPECT_LT(hits, calls / 4 + calls / 20) << c.what;
	}
}

TEST_F(RandomFaults, PendingFaultGoesFirst)
{
	sim::Router::RandomFaults f;
	f.m = {sim::Kind::generic};
	f.fail = 1.0;
	f.err = 22;
	r.random_faults(1, {f});
	// This fault is good for one command: the first ask gets -16, and the second falls through to
	// the random rule's -22.
	r.fail({sim::Kind::generic, 223, "ath0"}, 1, 16);
	EXPECT_EQ(ask("ath0").ret, -16);
	EXPECT_EQ(ask("ath0").ret, -22);
}

TEST_F(RandomFaults, VanishedInterfacesComeBackAsTheyWere)
{
	r.find("ath0")->moving.records[223] = {{0, 4, 7, 1}};
	sim::Router::RandomFaults vanish;
	vanish.m = {sim::Kind::generic, 223, "ath0"};
	vanish.vanish = 1.0;
	r.random_faults(7, {vanish});
	EXPECT_EQ(ask("ath0").ret, 0); /* answered, then gone */
	EXPECT_EQ(ask("ath0").ret, -ENODEV);
	EXPECT_EQ(listing(), (std::vector<std::string>{"wifi0", "ath1"}));
	EXPECT_EQ(r.find("ath0"), nullptr);

	// With the rule still at rate 1.0, the next command would make ath0 vanish again.
	r.random_faults(7, {});
	EXPECT_EQ(r.reappear_all(), 1);
	EXPECT_EQ(r.reappear_all(), 0);
	// ath0 returns to its old place before ath1, not to the end of the list.
	EXPECT_EQ(listing(), (std::vector<std::string>{"wifi0", "ath0", "ath1"}));
	ASSERT_NE(r.find("ath0"), nullptr);
	EXPECT_EQ(r.find("ath0")->moving.records[223].size(), 1u);
	EXPECT_EQ(ask("ath0"), (Outcome{0, {record.size()}}));

	/* A removed or replaced interface does not come back. */
	r.vanish_after("ath1", 0);
	r.remove("ath1");
	r.vanish_after("ath0", 0);
	// The new ath0 replaces the vanished one, whose record must not come back with it.
	r.add("ath0");
	EXPECT_EQ(r.reappear_all(), 0);
	EXPECT_EQ(listing(), (std::vector<std::string>{"wifi0", "ath0"}));
	EXPECT_TRUE(r.find("ath0")->records.empty());
}

} /* namespace */
