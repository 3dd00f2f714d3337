#!/bin/sh
# One weak-signal roaming episode of the daemon on a simulated station.
#
#   episode.sh [EMULATOR...] PATH-TO-ZURSTAROAM
#
# Sets up a temporary UCI directory (UCI_CONFDIR, read by the libuci
# stand-in) with short scan waits, the link state of station sta0 for the
# libiwinfo stand-in (IWINFO_STATE_DIR), and fake wpa_cli, zurbss.sh and
# zurled on PATH that record what they are run with.  The fake wpa_cli
# roams to a stronger access point on the first targeted scan.  After two
# passes the daemon gets SIGTERM; then the commands it ran are printed,
# and the status and metrics files it kept (-s, -m).
set -eu

[ $# -ge 1 ] || { echo "usage: $0 [EMULATOR...] PATH-TO-ZURSTAROAM" >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
fake="$here/../tests/fake"

work=$(mktemp -d "${TMPDIR:-/tmp}/zurstaroam-demo.XXXXXX")
daemon_pid=
cleanup() {
	if [ -n "$daemon_pid" ]; then
		kill "$daemon_pid" 2>/dev/null || true
	fi
	rm -rf "$work"
}
trap cleanup EXIT

cat >"$work/wireless" <<'UCI'
config wifi-device 'radio0'
	option zurarq 'demo'

config wifi-iface 'sta0'
	option device 'radio0'
	option ifname 'sta0'
	option r_r '-70'
	option s_s1 '1'
	option r_s1 '1'
UCI
cat >"$work/sta0" <<'STATE'
bssid=02:00:00:00:00:01
ssid=Cafe "Zur" & Co; $(x)
frequency=2412
signal=-82
STATE
printf '2412\n5180\n2437\n5180\n' >"$work/zurbss.out"

export UCI_CONFDIR="$work" IWINFO_STATE_DIR="$work"
export ZUR_FAKE_LOG="$work/commands" FAKE_ZURBSS_OUTPUT="$work/zurbss.out"
export FAKE_WPA_ROAM=02:00:00:00:00:02 FAKE_WPA_ROAM_SIGNAL=-58
export PATH="$fake:$PATH"

echo "== Setting"
echo "  station sta0 on SSID: $(sed -n 's/^ssid=//p' "$work/sta0")"
echo "  signal -82 dBm, roam below -60 dBm, scan waits 1 s"
echo "  the fake supplicant roams to 02:00:00:00:00:02 (-58 dBm) on a targeted scan"
echo
echo "== Running the daemon (first pass after 2 s, next 3 s after each pass)"
"$@" -s "$work/status.json" -m "$work/zurstaroam.prom" &
daemon_pid=$!

# The fakes' records: a field count, then the fields, each ended by NUL.
records() {
	if [ -f "$ZUR_FAKE_LOG" ]; then
		tr '\0' '\n' <"$ZUR_FAKE_LOG"
	fi
}

led_count() {
	records | grep -c '^zurled$' || true
}

# The episode is over when the second pass has set the LEDs.
tries=0
while [ "$(led_count)" -lt 6 ]; do
	if ! kill -0 "$daemon_pid" 2>/dev/null; then
		echo "  the daemon ended early" >&2
		exit 1
	fi
	tries=$((tries + 1))
	if [ $tries -gt 600 ]; then
		echo "  no episode after 60 s" >&2
		exit 1
	fi
	sleep 0.1
done
sleep 0.3
kill -TERM "$daemon_pid"
status=0
wait "$daemon_pid" || status=$?
daemon_pid=
echo "  SIGTERM sent between passes; exit status $status"
echo

echo "== Commands the daemon ran (as the fakes recorded them)"
records | {
	pass=0
	while IFS= read -r n; do
		line=
		i=0
		while [ $i -lt "$n" ]; do
			IFS= read -r word
			case $word in
			'' | *[!A-Za-z0-9_@%+=:,./-]*)
				word="'$(printf '%s' "$word" | sed "s/'/'\\\\''/g")'" ;;
			esac
			line="${line:+$line }$word"
			i=$((i + 1))
		done
		if [ "${line%% *}" = zurbss.sh ]; then
			pass=$((pass + 1))
			echo "-- pass $pass"
		fi
		echo "  $line"
	done
}
echo

echo "== Status file after the episode (-s)"
sed 's/^/  /' "$work/status.json"
echo

echo "== Metrics after the episode (-m), the station's lines"
grep -E '^zurstaroam_(passes_total|station_signal_dbm|roams_total|scans_total)' \
	"$work/zurstaroam.prom" | sed 's/^/  /'
echo

echo "== Link state after the episode"
sed 's/^/  /' "$work/sta0"
echo

echo "== Syslog"
echo "  (threshold 3: this episode writes only debug lines, which are not emitted)"
if [ -S /dev/log ]; then
	if command -v logread >/dev/null 2>&1; then
		logread -e zurstaroam | tail -n 20 | sed 's/^/  /'
	elif command -v journalctl >/dev/null 2>&1; then
		journalctl -t zurstaroam -n 20 -o cat 2>/dev/null | sed 's/^/  /'
	fi
else
	echo "  (no syslog socket on this machine)"
fi
