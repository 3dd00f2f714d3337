#!/usr/bin/env bash
# Builds the benchmarks (Release, -DWIFI_BENCH=ON) in build/bench, runs each
# benchmark executable that exists (norvis_bench, marlet_bench, drovik_bench,
# zurstaroam_bench) with BENCH_REPETITIONS repetitions (default 5), and prints
# the goal lines they report as one table, with the footprint: the stripped
# sizes of the three libraries and the daemon built for armhf with the
# router's flags (build/bench-armhf), against their budgets.
#   scripts/bench.sh [extra Google Benchmark arguments]
# Figures are ratios measured within one run, since the machine is shared.
# Exits 0 whether or not every goal is met (the last line says which); a
# benchmark that fails to build or run fails the script.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${WIFI_BUILD_DIR:-$top/build/bench}
jobs=${WIFI_JOBS:-$(nproc)}
reps=${BENCH_REPETITIONS:-5}

"$top/scripts/deps.sh" armhf
mkdir -p "$(dirname "$build")"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DWIFI_BENCH=ON -DWIFI_WERROR=ON \
	>"$build.configure.log" 2>&1 || { cat "$build.configure.log"; exit 1; }

benches=()
targets=$(ninja -C "$build" -t targets all)
for b in norvis_bench marlet_bench drovik_bench zurstaroam_bench; do
	grep -q "^$b:" <<<"$targets" && benches+=("$b")
done
[ ${#benches[@]} -gt 0 ] || { echo "bench.sh: no benchmark is built in this tree" >&2; exit 1; }
cmake --build "$build" -j "$jobs" --target "${benches[@]}"

goals="$build/goals.txt"
: >"$goals"
status=0
for b in "${benches[@]}"; do
	exe=$(find "$build" -name "$b" -type f -perm -u+x | head -n 1)
	log="$build/$b.log"
	echo "== $b ($reps repetitions): $log"
	rc=0
	"$exe" --benchmark_repetitions="$reps" --benchmark_report_aggregates_only=true --benchmark_color=false "$@" \
		>"$log" 2>&1 || rc=$?
	if [ "$rc" -ne 0 ]; then
		echo "$b: FAILED (exit status $rc); see $log"
		status=1
	fi
	sed 's/\x1b\[[0-9;]*m//g' "$log" | grep -E '^goal: ' | sed "s/^/$b	/" >>"$goals" || echo "$b: printed no goal line"
done

# Footprint on the router: each deliverable stripped, as an image carries it.
arm="$build-armhf"
cmake -C "$top/cmake/target-flags.cmake" -DCMAKE_TOOLCHAIN_FILE="$top/cmake/armhf-toolchain.cmake" \
	-DWIFI_TESTS=OFF -DWIFI_BENCH=OFF -DWIFI_WERROR=ON -DWIFI_DROVIK_SAMPLE=OFF \
	"-DWIFI_COMPONENTS=channel;openwrt;zurstaroam;norvis;marlet;drovik" \
	-S "$top" -B "$arm" -G Ninja >"$arm.configure.log" 2>&1 || { cat "$arm.configure.log"; exit 1; }
cmake --build "$arm" -j "$jobs" --target norvis marlet drovik zurstaroam >"$arm.build.log" 2>&1 ||
	{ cat "$arm.build.log"; exit 1; }
for pair in "norvis/libnorvis.so.1.0.0 libnorvis.so.1 32768" "telemetry/libmarlet.so.1.0.0 libmarlet.so.1 32768" \
	"drovik/libdrovik.so.1.0.0 libdrovik.so.1 32768" "zurstaroam/zurstaroam zurstaroam 16384"; do
	read -r file name budget <<<"$pair"
	arm-linux-gnueabihf-strip -o "$arm/$name.stripped" "$arm/$file"
	size=$(stat -c %s "$arm/$name.stripped")
	met="met"; [ "$size" -le "$budget" ] || met="NOT MET"
	printf 'footprint\tgoal: %s stripped, armhf, router flags = %d bytes  (goal <= %d bytes) %s\n' \
		"$name" "$size" "$budget" "$met" >>"$goals"
done

python3 - "$goals" <<'PY'
import re, sys
rows = []
for line in open(sys.argv[1]):
    bench, text = line.rstrip("\n").split("\t", 1)
    m = re.match(r"goal: (.*) = (.*?)  \(goal (.*)\) (met|NOT MET)$", text)
    rows.append((bench,) + (m.groups() if m else (text[6:], "?", "?", "unreadable")))
head = ("benchmark", "what", "measured", "goal", "result")
width = [max(len(r[i]) for r in rows + [head]) for i in range(5)]
for r in [head] + rows:
    print("  ".join(c.ljust(w) for c, w in zip(r, width)).rstrip())
met = sum(1 for r in rows if r[4] == "met")
print(f"bench: {met} of {len(rows)} goals met" + ("" if met == len(rows) else
      "; NOT MET: " + "; ".join(r[1] for r in rows if r[4] != "met")))
PY
exit $status
