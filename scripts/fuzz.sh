#!/usr/bin/env bash
# Builds the fuzz targets (fuzz/, clang + libFuzzer, ASan + UBSan) and runs
# each of them.
#   scripts/fuzz.sh [SECONDS] [TARGET...]
# SECONDS (default 60) is the fuzzing time per target; 0 only replays the
# corpora.  Every target first replays its whole corpus (fuzz/<target>/corpus)
# as regression inputs, then fuzzes for SECONDS from it, keeping new inputs
# in build/fuzz/new/<target>/, then replays both once more.  Crash, leak and timeout inputs are written to
# build/fuzz/artifacts/<target>/; copy them into fuzz/<target>/corpus/ as
# regress-<what> to keep them as regressions.  With FUZZ_MERGE=1 the corpus
# in the tree is then replaced by its seed and regression files and the
# inputs (its own and the new ones) that add coverage to them.  Targets run FUZZ_JOBS at a time (default: one per
# processor).  The build goes to build/fuzz (WIFI_BUILD_DIR overrides it).  Prints one line per target and "N passed, N failed"; exits
# non-zero on any failure.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
secs=${1:-60}
shift || true
build=${WIFI_BUILD_DIR:-$top/build/fuzz}
jobs=${FUZZ_JOBS:-$(nproc)}

"$top/scripts/deps.sh" tsan # clang and its sanitizer and fuzzer runtimes
mkdir -p "$top/build"

cmake -S "$top/fuzz" -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DWIFI_WERROR=ON \
	>"$build.configure.log" 2>&1 || { cat "$build.configure.log"; exit 1; }
cmake --build "$build" -j "${WIFI_JOBS:-$(nproc)}"
# Seed files follow the test fixtures; fuzzer-found inputs are left alone.
"$build/fuzz_seeds" "$top/fuzz" >/dev/null

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
	for d in "$top"/fuzz/*/corpus; do
		targets+=("$(basename "$(dirname "$d")")")
	done
fi

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:symbolize=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# -close_fd_mask=3: the libraries' messages go nowhere; libFuzzer and the
# sanitizers keep reporting on their own copy of standard error.
common=(-close_fd_mask=3 -timeout=25 -rss_limit_mb=2048 -max_len=65536)

# run_target <name>: replay, fuzz, replay.  Output in $build/logs/<name>.log.
run_target() {
	local t=$1 bin="$build/$1" corpus="$top/fuzz/$1/corpus" log="$build/logs/$1.log"
	local art="$build/artifacts/$1/" new="$build/new/$1"
	mkdir -p "$art" "$new" "$(dirname "$log")"
	: >"$log"
	[ -x "$bin" ] || { echo "$t: no such target" >>"$log"; return 1; }
	"$bin" "${common[@]}" -runs=0 "$corpus" >>"$log" 2>&1 || return 1
	if [ "$secs" -gt 0 ]; then
		"$bin" "${common[@]}" -max_total_time="$secs" -artifact_prefix="$art" \
			-print_final_stats=1 "$new" "$corpus" >>"$log" 2>&1 || return 1
		"$bin" "${common[@]}" -runs=0 "$new" "$corpus" >>"$log" 2>&1 || return 1
	fi
	if [ "${FUZZ_MERGE:-0}" = 1 ]; then
		local kept="$build/merge/$t"
		rm -rf "$kept" && mkdir -p "$kept"
		local named=(-maxdepth 1 -type f "(" -name 'seed-*' -o -name 'regress-*' ")")
		find "$corpus" "${named[@]}" -exec cp {} "$kept/" \;
		"$bin" "${common[@]}" -merge=1 "$kept" "$corpus" "$new" >>"$log" 2>&1 || return 1
		find "$corpus" -maxdepth 1 -type f ! -name 'seed-*' ! -name 'regress-*' -delete
		find "$kept" -maxdepth 1 -type f ! -name 'seed-*' ! -name 'regress-*' -exec mv {} "$corpus/" \;
		find "$new" -maxdepth 1 -type f -delete
	fi
}

passed=0 failed=0
report() {
	local t=$1 log="$build/logs/$1.log" rc
	rc=$(cat "$build/logs/$1.rc" 2>/dev/null || echo 1)
	local execs corpus
	execs=$(grep -E '^stat::number_of_executed_units' "$log" | tail -n 1 | awk '{print $2}' || true)
	corpus=$(find "$top/fuzz/$t/corpus" "$build/new/$t" -type f 2>/dev/null | wc -l)
	if [ "$rc" -eq 0 ]; then
		passed=$((passed + 1))
		if [ "$secs" -gt 0 ]; then
			echo "$t: ok, ${execs:-0} executions, corpus $corpus"
		else
			echo "$t: ok, corpus of $corpus replayed"
		fi
	else
		failed=$((failed + 1))
		echo "$t: FAILED (corpus $corpus); log $log, artifacts $build/artifacts/$t/"
		grep -E 'ERROR: |SUMMARY: |runtime error|Test unit written' "$log" | head -n 8 || true
	fi
}

mkdir -p "$build/logs"
for t in "${targets[@]}"; do
	while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do
		wait -n || true
	done
	rm -f "$build/logs/$t.rc"
	( rc=0; run_target "$t" || rc=$?; echo "$rc" >"$build/logs/$t.rc" ) &
done
wait
for t in "${targets[@]}"; do
	report "$t"
done
echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
