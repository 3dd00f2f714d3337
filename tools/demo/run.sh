#!/bin/sh
# The three statistics tools on the demo router (router.scn, written by
# make_scenario.py): two radios, four VAPs, twelve stations, the client
# interface sta0 of the roaming daemon.
#
#   run.sh BUILD-DIR [EMULATOR...]
#
# BUILD-DIR is a configured and built tree (cmake --build BUILD-DIR).  With
# an emulator command (for a cross build, e.g. qemu-arm -L <sysroot>), the
# tools run through it and the simulated router is handed to the program
# with -E, so that it is not loaded into the emulator.
set -eu

[ $# -ge 1 ] || { echo "usage: $0 BUILD-DIR [EMULATOR...]" >&2; exit 2; }
build=$(cd "$1" && pwd)
shift
here=$(cd "$(dirname "$0")" && pwd)

sim="$build/platform/simrouter/libsimrouter_preload.so"
pump="$build/tools/libsimevents_preload.so"
module="$build/drovik/libdrovik_sample.so"
for f in "$sim" "$pump" "$module" "$build/tools/norvis-stats" "$build/tools/marlet-stats" \
	"$build/tools/drovik-stats"; do
	if [ ! -e "$f" ]; then
		echo "$0: $f is missing; build first: cmake --build $build" >&2
		exit 2
	fi
done
scenario="$here/router.scn"
events="$here/peer_events.txt"

emulator="$*"

# run [--events] TOOL ARGS...: TOOL on the simulated router.
run() {
	preload=$sim
	extra=
	if [ "$1" = --events ]; then
		preload="$sim:$pump"
		extra="SIMROUTER_EVENTS=$events"
		shift
	fi
	tool="$build/tools/$1"
	shift
	if [ -n "$emulator" ]; then
		# shellcheck disable=SC2086
		$emulator -E "LD_PRELOAD=$preload" -E "SIMROUTER_SCENARIO=$scenario" \
			${extra:+-E "$extra"} "$tool" "$@"
	else
		env LD_PRELOAD="$preload" SIMROUTER_SCENARIO="$scenario" $extra "$tool" "$@"
	fi
}

step() {
	echo
	echo "== $1"
	shift
	for line in "$@"; do
		echo "   $line"
	done
	echo
}

step "norvis-stats: the whole access point" \
	"norvis-stats    (level ap: totals and averages over both radios)"
run norvis-stats

step "norvis-stats: one associated station, as the library reports it" \
	"norvis-stats --level sta --mac 12:3c:22:20:00:07    (first 30 lines)"
run norvis-stats --level sta --mac 12:3c:22:20:00:07 | sed -n 1,30p

step "norvis-stats: the tree of radios, VAPs and stations, read from its JSON" \
	"norvis-stats --json --recursive, summarised: rates in kbps, null = not available"
run norvis-stats --json --recursive | python3 -c '
import json, sys
ap = json.load(sys.stdin)
def v(x):
    return "n/a" if x is None else str(x)
print("AP: tx %d packets, average rates %s / %s, resource utilisation %s" % (
    ap["tx_data_packets"], v(ap["avg_tx_rate"]), v(ap["avg_rx_rate"]), v(ap["res_util"])))
for radio in ap["children"]:
    print("  radio %s (%s): channel utilisation %s, %d beacons sent" % (
        radio["ifname"], radio["macaddr"], v(radio["chan_util"]), radio["tx_beacon_frames"]))
    for vap in radio["children"]:
        print("    VAP %-5s %d station(s), average rates %s / %s" % (
            vap["ifname"], len(vap["children"]), v(vap["avg_tx_rate"]), v(vap["avg_rx_rate"])))
        for sta in vap["children"]:
            info = sta["sta_info"]
            print("      %s aid %d %-30s tx %7d rx %7d RSSI %d" % (
                sta["macaddr"], info["assoc_id"], info["phymode_name"],
                sta["avg_tx_rate"], sta["avg_rx_rate"], sta["rx_rssi"]))
'

step "marlet-stats: basic data statistics of radio wifi0" \
	"marlet-stats --level basic --object radio --type data --features RX,TX --ifname wifi0" \
	"(each group the driver reported, with its size and a hex dump)"
run marlet-stats --level basic --object radio --type data --features RX,TX --ifname wifi0

step "marlet-stats: peer statistics the driver pushes (asynchronous mode)" \
	"marlet-stats --watch --count 2    (SIGINT stops it when no count is given)"
run --events marlet-stats --watch --count 2

step "drovik-stats: firmware statistics through the sample module" \
	"drovik-stats --module libdrovik_sample.so wifi0 1" \
	"(the reply came in two events with one TLV cut across them; the TLVs" \
	" are printed by the module: tag 1 uptime and version, tag 2 queued" \
	" MSDUs per access category, tag 3 the firmware image)"
run drovik-stats --module "$module" wifi0 1
