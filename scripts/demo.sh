#!/usr/bin/env bash
# Builds what is missing and runs the whole system on the simulated router:
# the three statistics tools against a default scenario (two radios, several
# VAPs, a dozen stations, traffic moving on a few of them: a few seconds of
# the live view of rates and an excerpt of the Prometheus metrics), then one
# roaming episode of the daemon with the outside commands it ran, and the
# answer of the rpcd plugin wifi-stats to `call ap` (what `ubus call
# wifi-stats ap` gives LuCI).  On a router the same tools run against the real
# driver; here the simulated router stands behind the operating system.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build="$top/build/demo"
mkdir -p "$top/build"

"$top/scripts/deps.sh"
if [ ! -f "$build/build.ninja" ]; then
	cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DWIFI_TESTS=OFF -DWIFI_BENCH=OFF \
		>"$top/build/demo.configure.log" 2>&1 || { cat "$top/build/demo.configure.log"; exit 1; }
fi
echo "== Building (build/demo) =="
cmake --build "$build" -j "$(nproc)" | tail -n 1

"$top/tools/demo/run.sh" "$build"

# The statistics on ubus: rpcd runs /usr/libexec/rpcd/wifi-stats with the
# call's arguments on standard input and passes its one JSON object on.
echo
echo "== wifi-stats: the rpcd plugin's answer to 'call ap' (ubus call wifi-stats ap) =="
echo "\$ echo '{}' | wifi-stats call ap"
answer=$(echo '{}' | LD_PRELOAD="$build/platform/simrouter/libsimrouter_preload.so" \
	SIMROUTER_SCENARIO="$top/tools/demo/router.scn" "$build/tools/wifi-stats" call ap 2>/dev/null)
printf '%s' "$answer" | python3 -c '
import json, sys
text = sys.stdin.read()
print("%d bytes of JSON, beginning: %s..." % (len(text), text[:150]))
ap = json.loads(text)
if "error" in ap:
    sys.exit("error: " + ap["error"])
print("the tree in it (bytes sent / received):")
print("ap: %d / %d" % (ap["tx_data_bytes"], ap["rx_data_bytes"]))
for r in ap["children"]:
    print("  radio %s %s: %d / %d" % (r["ifname"], r["macaddr"], r["tx_data_bytes"], r["rx_data_bytes"]))
    for v in r["children"]:
        print("    vap %s %s: %d station(s), %d / %d" % (v["ifname"], v["macaddr"], len(v["children"]),
              v["tx_data_bytes"], v["rx_data_bytes"]))
        for s in v["children"]:
            print("      sta %s %s: %d / %d" % (s["macaddr"], s["sta_info"]["phymode_name"] or "?",
                  s["tx_data_bytes"], s["rx_data_bytes"]))
'
"$top/zurstaroam/demo/episode.sh" "$build/zurstaroam/zurstaroam"
