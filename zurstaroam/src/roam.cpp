#include "roam.h"

#include "command.h"
#include "log.h"
#include "scope_exit.h"
#include "state.h"
#include "text.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

extern "C" {
#include <iwinfo.h>
}

namespace zur {

namespace {

constexpr char NOT_ASSOCIATED[18] = "00:00:00:00:00:00";
constexpr const char *ROAMING_MARKER = "/tmp/wpa_roaming";
constexpr const char *CTRL_DIR_PREFIX = "/var/run/wpa_supplicant-";

/* Longest text of a command line in the log. */
constexpr size_t LOG_LINE_SIZE = 512;

/* "wpa_cli -p <ctrl dir> scan ssid=<ssid> [freq=<list>]" as an argument
 * vector; every piece has room for the longest value it takes. */
struct scan_command {
	char ctrl_dir[sizeof("/var/run/wpa_supplicant-") + 255];
	char ssid_arg[sizeof("ssid=") + 32];
	char freq_arg[sizeof("freq=") + 255];
	const char *argv[7];
};

void set_ctrl_dir(char (&dir)[sizeof(scan_command::ctrl_dir)], const char *ifname)
{
	bounded_copy(dir, CTRL_DIR_PREFIX);
	zur_strlcat(dir, ifname, sizeof(dir));
}

void build_scan(scan_command &cmd, const char *ifname, const char *ssid, const char *freq)
{
	set_ctrl_dir(cmd.ctrl_dir, ifname);
	bounded_copy(cmd.ssid_arg, "ssid=");
	zur_strlcat(cmd.ssid_arg, ssid, sizeof(cmd.ssid_arg));
	int n = 0;
	cmd.argv[n++] = "wpa_cli";
	cmd.argv[n++] = "-p";
	cmd.argv[n++] = cmd.ctrl_dir;
	cmd.argv[n++] = "scan";
	cmd.argv[n++] = cmd.ssid_arg;
	if (freq) {
		bounded_copy(cmd.freq_arg, "freq=");
		zur_strlcat(cmd.freq_arg, freq, sizeof(cmd.freq_arg));
		cmd.argv[n++] = cmd.freq_arg;
	}
	cmd.argv[n] = nullptr;
}

/* Runs the scan and logs its command line with format. */
void run_scan(const scan_command &cmd, const char *format)
{
	char line[LOG_LINE_SIZE];
	run_command(cmd.argv);
	format_command(line, sizeof(line), cmd.argv);
	log_message(4, format, line);
}

void sleep_seconds(int seconds)
{
	/* A negative setting waits not at all instead of for ages. */
	sleep(seconds > 0 ? static_cast<unsigned>(seconds) : 0u);
}

/* |a - b| without overflow, for any two readings. */
long long signal_distance(int a, int b)
{
	long long d = static_cast<long long>(a) - b;
	return d < 0 ? -d : d;
}

void reset_roaming()
{
	roam.attempts = 0;
	roam.last_signal = -1;
}

/* Reads a text into the zero-filled buf, held to N - 1 bytes. */
template <size_t N>
[[nodiscard]] bool read_text(int (*op)(const char *, char *), const char *ifname, char (&buf)[N])
{
	if (!op || op(ifname, buf) != 0)
		return false;
	buf[N - 1] = '\0';
	return true;
}

[[nodiscard]] bool read_int(int (*op)(const char *, int *), const char *ifname, int *value)
{
	return op && op(ifname, value) == 0;
}

void learn_frequency(int (&list)[FREQ_SLOTS], int freq)
{
	for (int v : list)
		if (v == freq)
			return; /* held already; 0 (no number) matches an empty slot */
	for (int &v : list)
		if (v == 0) {
			v = freq;
			return;
		}
}

void learn_frequencies(station_state &st, const char *ifname, const char *ssid)
{
	const char *argv[] = {"zurbss.sh", ifname, ssid, nullptr};
	command_output out;
	if (!command_output_start(&out, argv))
		return;
	char line[32];
	while (command_output_line(&out, line, sizeof(line)))
		learn_frequency(st.freq_list, parse_number(line));
	command_output_finish(&out);
}

int compare_frequencies(const void *a, const void *b)
{
	int x = *static_cast<const int *>(a);
	int y = *static_cast<const int *>(b);
	return (x > y) - (x < y);
}

/* Ascending as signed numbers, empty slots (0) before every frequency.
 * Equal values are equal ints, so the order among them cannot show. */
void sort_frequencies(int (&list)[FREQ_SLOTS])
{
	qsort(list, FREQ_SLOTS, sizeof(list[0]), compare_frequencies);
}

void set_led(const char *led, bool on)
{
	const char *argv[] = {"zurled", led, on ? "on" : "off", nullptr};
	run_command(argv);
}

/* Removes the marker whether it is a file or an empty directory; a marker
 * that is already gone is fine. */
void remove_marker()
{
	if (unlink(ROAMING_MARKER) < 0 && errno != ENOENT)
		rmdir(ROAMING_MARKER);
}

void roamed(station_state &st)
{
	sleep_seconds(settings.roam_sleep1);
	reset_roaming();
	memset(st.freq_list, 0, sizeof(st.freq_list));
}

} /* namespace */

roam_decision decide_roam(int signal, int roam_rssi, const roam_state &state,
			  const roam_settings &s)
{
	roam_decision d = {};
	for (int i = 0; i < 3; i++)
		d.led_on[i] = signal >= LED_THRESHOLDS[i];
	d.last_signal = state.last_signal;
	if (signal < roam_rssi && (state.last_signal == -1 ||
				   signal_distance(signal, state.last_signal) >= s.rssi_diff)) {
		d.roam = true;
		d.last_signal = signal;
	}
	d.scan_wait = state.attempts <= 3   ? s.scan_sleep1
		      : state.attempts <= 6 ? s.scan_sleep2
					    : s.scan_sleep3;
	return d;
}

fruitless_scan count_fruitless_scan(int signal, const roam_state &state, const roam_settings &s)
{
	fruitless_scan f = {state.attempts + 1, false};
	if (f.attempts > 7 && !state.full_scan_done && signal < s.full_scan_rssi) {
		f.attempts = 0;
		f.full_scan = true;
	}
	return f;
}

void format_freq_list(const int *list, int slots, char *out, size_t size)
{
	if (size == 0)
		return;
	out[0] = '\0';
	size_t len = 0;
	for (int i = 0; i < slots; i++) {
		if (list[i] == 0)
			continue;
		char entry[16];
		int n = snprintf(entry, sizeof(entry), len ? ",%d" : "%d", list[i]);
		if (n < 0 || len + static_cast<size_t>(n) >= size)
			break;
		memcpy(out + len, entry, static_cast<size_t>(n) + 1);
		len += static_cast<size_t>(n);
	}
}

void roam_cycle(const char *ifname, int roam_rssi, int index)
{
	scope_exit finish([] { iwinfo_finish(); });
	station_state &st = stations[index];

	const iwinfo_ops *iw = iwinfo_backend(ifname);
	if (!iw) {
		fputs("error\n", stdout);
		fflush(stdout);
		return;
	}

	char old_bssid[18] = {};
	if (!read_text(iw->bssid, ifname, old_bssid)) {
		reset_roaming();
		return;
	}
	if (memcmp(old_bssid, NOT_ASSOCIATED, sizeof(old_bssid)) == 0)
		return;

	int freq = 0;
	if (!read_int(iw->frequency, ifname, &freq))
		return;

	char ssid[33] = {};
	if (!read_text(iw->ssid, ifname, ssid)) {
		reset_roaming();
		return;
	}
	log_message(4, "ssid: %s\n", ssid);

	learn_frequencies(st, ifname, ssid);
	sort_frequencies(st.freq_list);

	scan_command scan;
	if (!st.first_scan_done) {
		build_scan(scan, ifname, ssid, nullptr);
		run_scan(scan, index == 0 ? "scan first : %s\n" : "scan first: %s\n");
		sleep_seconds(4);
		st.first_scan_done = 1;
	}

	int signal = 0;
	if (!read_int(iw->signal, ifname, &signal))
		return;

	const roam_decision d = decide_roam(signal, roam_rssi, roam, settings);
	set_led("rssi1", d.led_on[0]);
	set_led("rssi2", d.led_on[1]);
	set_led("rssi3", d.led_on[2]);
	roam.last_signal = d.last_signal;
	log_message(4, "signal %d %d\n", signal, settings.scan_sleep1);
	if (!d.roam)
		return;

	char new_bssid[18] = {};
	if (access(ROAMING_MARKER, F_OK) == 0) {
		log_message(4, "sta is roaming\n");
		sleep_seconds(settings.roam_sleep0);
		remove_marker();
		if (!read_text(iw->bssid, ifname, new_bssid))
			return;
		if (memcmp(new_bssid, old_bssid, sizeof(old_bssid)) == 0)
			return;
		log_message(3, "new bssid: %s/%s\n", old_bssid, new_bssid);
		roamed(st);
		return;
	}

	char learned[128];
	const char *freq_text = st.roam_freq;
	const char *freq_line = "scan uci_freq: %s\n";
	if (!st.roam_freq[0]) {
		format_freq_list(st.freq_list, FREQ_SLOTS, learned, sizeof(learned));
		freq_text = learned;
		freq_line = "scan auto_freq: %s\n";
	}
	build_scan(scan, ifname, ssid, freq_text);
	log_message(4, freq_line, freq_text);
	run_command(scan.argv);
	sleep_seconds(d.scan_wait);

	if (read_text(iw->bssid, ifname, new_bssid)) {
		if (memcmp(new_bssid, old_bssid, sizeof(old_bssid)) != 0) {
			log_message(4, "new bssid: %s/%s\n", old_bssid, new_bssid);
			roamed(st);
			return;
		}
	}

	const fruitless_scan f = count_fruitless_scan(signal, roam, settings);
	roam.attempts = f.attempts;
	if (f.full_scan) {
		build_scan(scan, ifname, ssid, nullptr);
		run_scan(scan, "full scan: %s\n");
		roam.full_scan_done = 1;
		sleep_seconds(5);
	}
	memset(st.freq_list, 0, sizeof(st.freq_list));
}

void send_bss_expiration_age(const char *ifname, int age)
{
	char ctrl_dir[sizeof(scan_command::ctrl_dir)];
	char age_text[16];
	set_ctrl_dir(ctrl_dir, ifname);
	snprintf(age_text, sizeof(age_text), "%d", age);
	const char *argv[] = {"wpa_cli", "-p", ctrl_dir, "bss_expiration_age", age_text, nullptr};
	run_command(argv);
}

} /* namespace zur */
