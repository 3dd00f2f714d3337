/*
 * zurstaroam: a sequence of link readings and configuration values through
 * the roaming decision, as the cycles of a long run meet them.
 *
 * Input: eight parts, the texts of the options s_s1, s_s2, s_s3, r_s0,
 * r_s1, s_r_d, s_f_r and r_r (read as the daemon reads them: cut to their
 * buffers, then strtol), then steps of five bytes each: a signed 32-bit
 * signal (host order) and a byte whose bit 0 says the BSSID changed after
 * the scan and bit 1 that the texts are read again from the next parts.
 * Each step is decided, its effects applied to the shared roaming state as
 * the cycle applies them, and the state checked.
 */
#include "roam.h"
#include "text.h"

#include "fuzz_input.hpp"

#include <climits>
#include <cstdlib>
#include <cstring>

using namespace zur;

namespace {

/* The settings as a pass reads them: each option's text through the
 * daemon's buffer size and strtol. */
bool read_settings(fuzz::Input &in, roam_settings &s, int &roam_rssi)
{
	int *const fields[] = {&s.scan_sleep1, &s.scan_sleep2, &s.scan_sleep3,   &s.roam_sleep0,
			       &s.roam_sleep1, &s.rssi_diff,   &s.full_scan_rssi};
	fuzz::Bytes part;
	for (int *f : fields) {
		if (!in.part(part))
			return false;
		char number[128] = {};
		std::string text(part.begin(), part.end());
		bounded_copy(number, text.c_str());
		*f = parse_number(number);
	}
	if (!in.part(part))
		return false;
	char small[8] = {};
	std::string text(part.begin(), part.end());
	bounded_copy(small, text.c_str());
	long long rssi = static_cast<long long>(parse_number(small)) + 10;
	/* The daemon adds 10 in int: texts near INT_MAX are its own business. */
	roam_rssi = rssi > INT_MAX ? INT_MAX : static_cast<int>(rssi);
	return true;
}

void check(bool ok)
{
	if (!ok)
		abort();
}

} /* namespace */

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	fuzz::Input in(data, size);
	roam_settings s = ROAM_SETTINGS_DEFAULT;
	int roam_rssi = -40;
	if (!read_settings(in, s, roam_rssi))
		return 0;
	roam_state roam = ROAM_STATE_START;
	for (;;) {
		uint8_t b[5];
		for (uint8_t &x : b) {
			if (in.empty())
				return 0;
			x = in.byte();
		}
		int signal;
		memcpy(&signal, b, sizeof(signal));
		const bool bssid_changed = b[4] & 1;

		const roam_state before = roam;
		const roam_decision d = decide_roam(signal, roam_rssi, roam, s);
		check(!d.led_on[2] || d.led_on[1]);
		check(!d.led_on[1] || d.led_on[0]);
		check(d.led_on[0] == (signal >= LED_THRESHOLDS[0]));
		check(!d.roam || signal < roam_rssi);
		check(d.roam ? d.last_signal == signal : d.last_signal == before.last_signal);
		check(d.scan_wait == s.scan_sleep1 || d.scan_wait == s.scan_sleep2 ||
		      d.scan_wait == s.scan_sleep3);
		roam.last_signal = d.last_signal;
		if (d.roam) {
			if (bssid_changed) {
				roam.attempts = 0;
				roam.last_signal = -1;
			} else {
				const fruitless_scan f = count_fruitless_scan(signal, roam, s);
				check(f.full_scan ? f.attempts == 0 && !roam.full_scan_done &&
							    before.attempts >= 7 &&
							    signal < s.full_scan_rssi
						  : f.attempts == roam.attempts + 1);
				roam.attempts = f.attempts;
				if (f.full_scan)
					roam.full_scan_done = 1;
			}
		}
		check(roam.attempts >= 0);
		check(roam.full_scan_done >= before.full_scan_done);
		/* Only a scan without a change counts; nothing else moves the count up. */
		check(roam.attempts <= before.attempts + 1);
		if (b[4] & 2 && !read_settings(in, s, roam_rssi))
			return 0;
	}
}
