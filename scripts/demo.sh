#!/usr/bin/env bash
# Builds what is missing and runs the whole system on the simulated router:
# the three statistics tools against a default scenario (two radios, several
# VAPs, a dozen stations, traffic moving on a few of them: a few seconds of
# the live view of rates and an excerpt of the Prometheus metrics), then one
# roaming episode of the daemon with the outside commands it ran.  On a router the same tools run against the real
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
"$top/zurstaroam/demo/episode.sh" "$build/zurstaroam/zurstaroam"
