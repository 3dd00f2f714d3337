#!/bin/sh
# The three statistics tools on the demo router (router.scn, written by
# make_scenario.py): two radios, four VAPs, twelve stations, the client
# interface sta0 of the roaming daemon.  Each step prints a short heading
# saying what it shows and the command it runs.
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
module="$build/drovik/libdrovik_sample.so"
for f in "$sim" "$module" "$build/tools/norvis-stats" "$build/tools/marlet-stats" \
	"$build/tools/drovik-stats"; do
	if [ ! -e "$f" ]; then
		echo "$0: $f is missing; build first: cmake --build $build" >&2
		exit 2
	fi
done
scenario="$here/router.scn"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
events="$here/peer_events.scn"

emulator="$*"

# run [--events] TOOL ARGS...: TOOL on the simulated router (with --events,
# the driver also pushes the peer statistics of peer_events.scn).
run() {
	scenarios=$scenario
	if [ "$1" = --events ]; then
		scenarios="$scenario:$events"
		shift
	fi
	tool="$build/tools/$1"
	shift
	if [ -n "$emulator" ]; then
		# shellcheck disable=SC2086
		$emulator -E "LD_PRELOAD=$sim" -E "SIMROUTER_SCENARIO=$scenarios" "$tool" "$@"
	else
		env LD_PRELOAD="$sim" SIMROUTER_SCENARIO="$scenarios" "$tool" "$@"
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

# shown TOOL ARGS...: how to run TOOL on the simulated router by hand.
shown() {
	tool="$build/tools/$1"
	shift
	if [ -n "$emulator" ]; then
		echo "$emulator -E LD_PRELOAD=$sim -E SIMROUTER_SCENARIO=$scenario $tool $*"
	else
		echo "LD_PRELOAD=$sim SIMROUTER_SCENARIO=$scenario $tool $*"
	fi
}

step "norvis-stats: the whole access point and everything below it" \
	"norvis-stats --level ap --recursive" \
	"(the library's own report: the AP, both radios, the first VAP and its first" \
	" node in full; the other VAP and node reports are left out where marked)"
run norvis-stats --level ap --recursive | python3 -c '
import re, sys
lines = sys.stdin.read().splitlines()
heading = re.compile(r"^(AP|Radio|VAP|Node) Level Stats:? ?(\S*)")
sections = []
for line in lines:
    m = heading.match(line)
    if m or not sections:
        sections.append((m.group(1) if m else "", m.group(2) if m else "", []))
    sections[-1][2].append(line)
firsts = {"VAP": True, "Node": True}
left, left_lines, shown = [], 0, 0
def mark():
    global left, left_lines
    if not left:
        return
    groups = []
    for kind, name in left:
        if groups and groups[-1][0] == kind:
            groups[-1][1].append(name)
        else:
            groups.append((kind, [name]))
    what = "; ".join(("%s %s" if len(n) == 1 else "%ss %s") % (k, ", ".join(n))
                     for k, n in groups)
    print("[... %d lines left out: %s]" % (left_lines, what.replace("Node", "node")))
    print()
    left, left_lines = [], 0
for kind, name, body in sections:
    if firsts.get(kind, True):
        mark()
        print("\n".join(body))
        shown += len(body)
        if kind in firsts:
            firsts[kind] = False
    else:
        left.append((kind, name))
        left_lines += len(body)
mark()
print("%d of %d lines shown; the whole report:" % (shown, len(lines)))
'
echo "   $(shown norvis-stats --level ap --recursive)"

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

step "norvis-stats: rates, live" \
	"norvis-stats --watch 1 --count 3    (on a terminal: one table redrawn in place, q quits)" \
	"(every second one recursive request; rates from the 64-bit counters since the" \
	" previous sample; stations sorted by total throughput, four of them busy)"
run norvis-stats --watch 1 --count 3

step "norvis-stats: Prometheus metrics" \
	"norvis-stats --prometheus    (--output FILE for a node exporter's textfile directory)," \
	"an excerpt: the stations per VAP (sta0, the client interface, has none) and" \
	"the bytes sent to each station"
run norvis-stats --prometheus >"$tmp/metrics.prom"
grep -E '^(# (HELP|TYPE) )?norvis_(vap_stations|station_tx_data_bytes_total)[ {]' "$tmp/metrics.prom"
echo "[... $(grep -vc '^#' "$tmp/metrics.prom") samples of $(grep -c '^# TYPE' "$tmp/metrics.prom") metrics in all]"

step "marlet-stats: every object of the access point, one driver command each" \
	"marlet-stats --level advance --object ap --type data --features RX,TX --recursive --json," \
	"summarised: each record's object and identity, the parent the driver named" \
	"(indented under the record the library linked it to), and each statistics" \
	"group the driver reported: its size in bytes and its first 64-bit counter"
run marlet-stats --level advance --object ap --type data --features RX,TX --recursive --json |
	python3 -c '
import json, struct, sys
reply = json.load(sys.stdin)
objects = reply["objects"]
def depth(o):
    d = 0
    while o["parent_index"] is not None:
        o = objects[o["parent_index"]]
        d += 1
    return d
for o in objects:
    groups = ["%s %d B (%d)" % (name, g["size"], struct.unpack("<Q", bytes.fromhex(g["hex"][:16]))[0])
              for name, g in (o["groups"] or {}).items() if g is not None]
    label = "  " * depth(o) + "%s %s" % (o["obj"], o["id"])
    print("%-29s parent %-6s %s" % (label, o["parent"] or "-", "  ".join(groups)))
print("%d records, library result %d" % (len(objects), reply["result"]))
'

step "marlet-stats: peer statistics the driver pushes (asynchronous mode)" \
	"marlet-stats --watch --count 2    (SIGINT stops it when no count is given)"
run --events marlet-stats --watch --count 2

step "drovik-stats: firmware statistics through the sample module" \
	"drovik-stats --module libdrovik_sample.so wifi0 1" \
	"(the reply came in two events with one TLV cut across them; the TLVs" \
	" are printed by the module: tag 1 uptime and version, tag 2 queued" \
	" MSDUs per access category, tag 3 the firmware image)"
run drovik-stats --module "$module" wifi0 1
