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
#include <ctime>
#include <sys/syscall.h>
#include <fcntl.h>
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

/* A SIGTERM ends the sleep under way (no SA_RESTART); once the daemon is
 * stopping no wait begins. */
void sleep_seconds(int seconds)
{
	if (stopping())
		return;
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

/* All 18 bytes equal. */
[[nodiscard]] bool same_bssid(const char (&a)[18], const char (&b)[18])
{
	for (size_t i = 0; i < sizeof(a); i++)
		if (a[i] != b[i])
			return false;
	return true;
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

/* Ascending as signed numbers, empty slots (0) before every frequency:
 * passes of neighbour swaps until one swaps nothing. */
void sort_frequencies(int (&list)[FREQ_SLOTS])
{
	for (bool swapped = true; swapped;) {
		swapped = false;
		for (int i = 0; i + 1 < FREQ_SLOTS; i++) {
			if (list[i] > list[i + 1]) {
				const int v = list[i];
				list[i] = list[i + 1];
				list[i + 1] = v;
				swapped = true;
			}
		}
	}
}

void set_led(const char *led, bool on)
{
	const char *argv[] = {"zurled", led, on ? "on" : "off", nullptr};
	run_command(argv);
}

/* A marker left as a directory tree deeper than this is left in place
 * below that depth: each level holds a descriptor while it is emptied. */
constexpr int MARKER_DEPTH_LIMIT = 32;

/* Offsets in a record of the kernel's directory listing (getdents64):
 * 64-bit inode and offset, 16-bit record length, type, then the name. */
constexpr size_t DIRENT64_RECLEN = 16;
constexpr size_t DIRENT64_NAME = 19;

/* Removes the entry name of the directory parent_fd and, when it is a
 * directory, everything in it first, as rm -rf does.  A symbolic link is
 * removed itself, never followed, so nothing outside the tree is touched.
 * true if the entry is gone. */
bool remove_tree(int parent_fd, const char *name, int depth)
{
	if (unlinkat(parent_fd, name, 0) == 0 || errno == ENOENT)
		return true;
	if (depth >= MARKER_DEPTH_LIMIT)
		return false;
	const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
	/* Entries removed while the directory is read may hide others from
	 * a walk: walk again, from a fresh open, while a walk removes
	 * something. */
	for (bool removed = true; removed;) {
		removed = false;
		int fd = openat(parent_fd, name, flags);
		if (fd < 0)
			break;
		alignas(8) char buf[512];
		long got;
		while ((got = syscall(SYS_getdents64, fd, buf, sizeof(buf))) > 0) {
			for (long at = 0; at < got;) {
				unsigned short reclen;
				memcpy(&reclen, buf + at + DIRENT64_RECLEN, sizeof(reclen));
				const char *entry = buf + at + DIRENT64_NAME;
				if (strcmp(entry, ".") != 0 && strcmp(entry, "..") != 0)
					removed |= remove_tree(fd, entry, depth + 1);
				at += reclen;
			}
		}
		close(fd);
	}
	return unlinkat(parent_fd, name, AT_REMOVEDIR) == 0 || errno == ENOENT;
}

/* The marker is gone afterwards, whatever shape it had. */
void remove_marker() { (void)remove_tree(AT_FDCWD, ROAMING_MARKER, 0); }

/* What one cycle knows about the station it looks after. */
struct cycle {
	const char *ifname;
	int index;
	station_state &st;
	station_report &report;
	const iwinfo_ops *iw;
	char old_bssid[18];
	char ssid[33];
};

/* What the report says of a cycle that has read nothing yet. */
void begin_report(station_report &r)
{
	r.activity = station_activity::NO_LINK;
	r.bssid_known = r.ssid_known = r.frequency_known = r.signal_known = false;
}

/* The roaming progress starts again: so does the station's count. */
void reset_station(cycle &c)
{
	reset_roaming();
	c.report.fruitless_scans = 0;
}

void note_scan(station_report &r, bool full)
{
	r.scan_known = true;
	r.last_scan_time = unix_seconds();
	r.last_scan_full = full;
	if (full)
		r.full_scans++;
	else
		r.targeted_scans++;
}

void note_bssid(station_report &r, const char (&bssid)[18])
{
	r.bssid_known = true;
	memcpy(r.bssid, bssid, sizeof(r.bssid));
}

/* The supplicant moved after a scan the daemon asked for. */
void note_roam(cycle &c, const char (&new_bssid)[18], int signal)
{
	station_report &r = c.report;
	r.roam_known = true;
	r.last_roam_time = unix_seconds();
	memcpy(r.roam_from, c.old_bssid, sizeof(r.roam_from));
	memcpy(r.roam_to, new_bssid, sizeof(r.roam_to));
	r.roam_signal_before = signal;
	r.roam_signal_after_known = false;
	r.roams++;
	note_bssid(r, new_bssid);
}

void note_signal(station_report &r, int signal, int roam_rssi)
{
	r.signal_known = true;
	r.signal = signal;
	if (r.roam_known && !r.roam_signal_after_known) {
		r.roam_signal_after_known = true;
		r.roam_signal_after = signal;
	}
	r.activity = signal >= roam_rssi ? station_activity::GOOD : station_activity::WEAK;
}

/* Steps 1 to 5 of a cycle: the backend, the current access point, the
 * channel and the network name.  false ends the cycle (with the reset that
 * an unreadable BSSID or SSID calls for). */
[[nodiscard]] bool read_association(cycle &c)
{
	c.iw = iwinfo_backend(c.ifname);
	if (!c.iw) {
		/* On standard output, not through the log. */
		ssize_t n = write(STDOUT_FILENO, "error\n", 6);
		(void)n;
		return false;
	}
	if (!read_text(c.iw->bssid, c.ifname, c.old_bssid)) {
		reset_station(c);
		return false;
	}
	if (same_bssid(c.old_bssid, NOT_ASSOCIATED))
		return false;
	note_bssid(c.report, c.old_bssid);
	int freq = 0;
	if (!read_int(c.iw->frequency, c.ifname, &freq))
		return false;
	c.report.frequency_known = true;
	c.report.frequency = freq;
	if (!read_text(c.iw->ssid, c.ifname, c.ssid)) {
		reset_station(c);
		return false;
	}
	c.report.ssid_known = true;
	memcpy(c.report.ssid, c.ssid, sizeof(c.report.ssid));
	return true;
}

/* The first plain scan of a station, made once, before its signal is read. */
void request_first_scan(cycle &c)
{
	if (c.st.first_scan_done || stopping())
		return;
	scan_command scan;
	build_scan(scan, c.ifname, c.ssid, nullptr);
	run_scan(scan, c.index == 0 ? "scan first : %s\n" : "scan first: %s\n");
	note_scan(c.report, true);
	sleep_seconds(4);
	c.st.first_scan_done = 1;
}

void show_signal(const roam_decision &d)
{
	set_led("rssi1", d.led_on[0]);
	set_led("rssi2", d.led_on[1]);
	set_led("rssi3", d.led_on[2]);
}

/* The access point changed: give the supplicant time to settle, then start
 * the next episode from scratch. */
void roamed(cycle &c)
{
	sleep_seconds(settings.roam_sleep1);
	reset_station(c);
	memset(c.st.freq_list, 0, sizeof(c.st.freq_list));
}

[[nodiscard]] bool bssid_changed(const cycle &c, char (&new_bssid)[18])
{
	return read_text(c.iw->bssid, c.ifname, new_bssid) && !same_bssid(new_bssid, c.old_bssid);
}

/* An outside agent says a roam is under way: wait for it, remove its
 * marker and see whether the access point changed.  No scan is asked for,
 * and a roam that did not happen counts no attempt. */
void follow_outside_roam(cycle &c)
{
	log_message(4, "sta is roaming\n");
	sleep_seconds(settings.roam_sleep0);
	/* Removed even when the daemon is stopping: the next start would
	 * take it for a roam under way. */
	remove_marker();
	char new_bssid[18] = {};
	if (stopping() || !bssid_changed(c, new_bssid))
		return;
	log_message(3, "new bssid: %s/%s\n", c.old_bssid, new_bssid);
	note_bssid(c.report, new_bssid);
	roamed(c);
}

/* The targeted scan on the configured or learned channels. */
void request_targeted_scan(cycle &c, int scan_wait)
{
	char learned[128];
	const char *freq_text = c.st.roam_freq;
	const char *freq_line = "scan uci_freq: %s\n";
	if (!c.st.roam_freq[0]) {
		format_freq_list(c.st.freq_list, FREQ_SLOTS, learned, sizeof(learned));
		freq_text = learned;
		freq_line = "scan auto_freq: %s\n";
	}
	scan_command scan;
	build_scan(scan, c.ifname, c.ssid, freq_text);
	log_message(4, freq_line, freq_text);
	run_command(scan.argv);
	note_scan(c.report, false);
	c.report.activity = station_activity::SCANNING;
	sleep_seconds(scan_wait);
}

/* The scan left the access point as it was: count the attempt, and after
 * enough of them fall back, once in the process's life, to a full scan. */
void count_attempt(cycle &c, int signal)
{
	const fruitless_scan f = count_fruitless_scan(signal, roam, settings);
	roam.attempts = f.attempts;
	c.report.fruitless_scans++;
	if (f.full_scan) {
		scan_command scan;
		build_scan(scan, c.ifname, c.ssid, nullptr);
		run_scan(scan, "full scan: %s\n");
		note_scan(c.report, true);
		roam.full_scan_done = 1;
		sleep_seconds(5);
	}
	memset(c.st.freq_list, 0, sizeof(c.st.freq_list));
}

/* Prompts the supplicant to look for a better access point and watches
 * whether it moved. */
void scan_for_better_bss(cycle &c, const roam_decision &d, int signal)
{
	request_targeted_scan(c, d.scan_wait);
	if (stopping())
		return;
	char new_bssid[18] = {};
	if (bssid_changed(c, new_bssid)) {
		log_message(4, "new bssid: %s/%s\n", c.old_bssid, new_bssid);
		note_roam(c, new_bssid, signal);
		roamed(c);
		return;
	}
	count_attempt(c, signal);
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
		char entry[22];
		const size_t n = format_int(entry, list[i]);
		const size_t comma = len ? 1 : 0;
		if (len + comma + n >= size)
			break;
		out[len] = ',';
		memcpy(out + len + comma, entry, n + 1);
		len += comma + n;
	}
}

void roam_cycle(const char *ifname, int roam_rssi, int index)
{
	scope_exit finish([] { iwinfo_finish(); });
	cycle c = {ifname, index, stations[index], reports[index], nullptr, {}, {}};
	begin_report(c.report);
	if (!read_association(c))
		return;
	log_message(4, "ssid: %s\n", c.ssid);

	learn_frequencies(c.st, ifname, c.ssid);
	sort_frequencies(c.st.freq_list);
	request_first_scan(c);
	/* A SIGTERM ends the cycle at the step it reached. */
	if (stopping())
		return;

	int signal = 0;
	if (!read_int(c.iw->signal, ifname, &signal))
		return;
	note_signal(c.report, signal, roam_rssi);
	const roam_decision d = decide_roam(signal, roam_rssi, roam, settings);
	show_signal(d);
	roam.last_signal = d.last_signal;
	log_message(4, "signal %d %d\n", signal, settings.scan_sleep1);
	if (!d.roam)
		return;

	if (access(ROAMING_MARKER, F_OK) == 0)
		follow_outside_roam(c);
	else
		scan_for_better_bss(c, d, signal);
}

void send_bss_expiration_age(const char *ifname, int age)
{
	char ctrl_dir[sizeof(scan_command::ctrl_dir)];
	char age_text[22];
	set_ctrl_dir(ctrl_dir, ifname);
	format_int(age_text, age);
	const char *argv[] = {"wpa_cli", "-p", ctrl_dir, "bss_expiration_age", age_text, nullptr};
	run_command(argv);
}

} /* namespace zur */
