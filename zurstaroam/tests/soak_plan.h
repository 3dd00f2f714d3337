/* The random course of the daemon soak, the same for the interposer that
 * sets it up inside the daemon and for the test that checks the daemon's
 * commands against it: every value follows from the seed, the pass and the
 * station (or the command's position), so neither side keeps any state. */
#ifndef ZURSTAROAM_SOAK_PLAN_H
#define ZURSTAROAM_SOAK_PLAN_H

#include <cstdint>
#include <cstdio>

namespace soak {

inline uint64_t mix(uint64_t x)
{
	x += 0x9e3779b97f4a7c15ull;
	x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
	x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
	return x ^ (x >> 31);
}

/* A stream of numbers for one (seed, a, b). */
struct stream {
	uint64_t state;
	stream(uint64_t seed, uint64_t a, uint64_t b) : state(mix(mix(seed ^ mix(a)) ^ mix(b + 1)))
	{
	}
	uint32_t next()
	{
		state = mix(state);
		return static_cast<uint32_t>(state >> 32);
	}
	int below(int n) { return static_cast<int>(next() % static_cast<uint32_t>(n)); }
	int range(int lo, int hi) { return lo + below(hi - lo + 1); }
	bool percent(int p) { return below(100) < p; }
};

enum link_kind {
	LINK_NO_BACKEND, /* no state file */
	LINK_NOT_ASSOCIATED,
	LINK_NO_BSSID,
	LINK_NO_FREQUENCY,
	LINK_NO_SSID,
	LINK_NO_SIGNAL,
	LINK_UP,
};

constexpr int FREQ_CHOICES[] = {2412, 2437, 2462, 5180, 5200, 5745};

struct station_plan {
	/* configuration */
	bool ifname;   /* option ifname present */
	bool disabled; /* option disabled '1' */
	bool r_r_set;
	int r_r;
	int roam_freq; /* 0: no option */
	int s_s1, s_r_d, s_f_r;
	/* link */
	link_kind link;
	int signal;
	int ssid; /* "Net<ssid>" */
	/* the learning script's output */
	int nfreqs;
	int freqs[3];
};

struct pass_plan {
	station_plan sta[2];
};

inline pass_plan plan_pass(uint64_t seed, int pass)
{
	pass_plan p = {};
	for (int i = 0; i < 2; i++) {
		stream r(seed, static_cast<uint64_t>(pass), static_cast<uint64_t>(i));
		station_plan &s = p.sta[i];
		s.ifname = r.percent(95);
		s.disabled = r.percent(10);
		s.r_r_set = r.percent(80);
		s.r_r = r.range(-80, -50);
		s.roam_freq = r.percent(20) ? FREQ_CHOICES[r.below(6)] : 0;
		s.s_s1 = r.range(0, 5);
		s.s_r_d = r.range(0, 10);
		s.s_f_r = r.range(-90, -70);
		int k = r.below(100);
		s.link = k < 70   ? LINK_UP
			 : k < 75 ? LINK_NO_BACKEND
			 : k < 80 ? LINK_NOT_ASSOCIATED
			 : k < 85 ? LINK_NO_BSSID
			 : k < 90 ? LINK_NO_FREQUENCY
			 : k < 95 ? LINK_NO_SSID
				  : LINK_NO_SIGNAL;
		s.signal = r.range(-95, -40);
		s.ssid = r.below(3);
		s.nfreqs = r.below(4);
		for (int f = 0; f < s.nfreqs; f++)
			s.freqs[f] = FREQ_CHOICES[r.below(6)];
	}
	return p;
}

/* What the fake of the n-th command started (1-based) does. */
enum outcome {
	RUNS,            /* ends at once, status 0 */
	MISSING,         /* cannot be started */
	HANGS,           /* never ends by itself; ends on SIGTERM */
	IGNORES_SIGTERM, /* never ends by itself; only SIGKILL ends it */
	CHILD_HOLDS,     /* ends, leaving a background child holding its output */
};

/* The first WARM_UP_COMMANDS commands meet every outcome often, so that
 * every path of the daemon has run before the checkpoint; later ones
 * mostly run. */
constexpr uint64_t WARM_UP_COMMANDS = 200;

inline outcome command_outcome(uint64_t seed, uint64_t n, bool learning_script)
{
	stream r(seed ^ 0x5a5a5a5aull, n, 0);
	int k = r.below(n <= WARM_UP_COMMANDS ? 100 : 2000);
	if (k < 3)
		return MISSING;
	if (k < 5)
		return HANGS;
	if (k < 7)
		return IGNORES_SIGTERM;
	if (k < 9)
		return learning_script ? CHILD_HOLDS : RUNS;
	return RUNS;
}

/* The passes after which the interposer measures the daemon. */
constexpr int CHECKPOINT_PASS = 100;

} /* namespace soak */

#endif /* ZURSTAROAM_SOAK_PLAN_H */
