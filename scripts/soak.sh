#!/usr/bin/env bash
# Runs the soak tests (GoogleTest cases named Soak*) at their full counts
# (WIFI_SOAK_FULL=1: 10^5 requests, 10^6 events, ...).
#   scripts/soak.sh          Debug build in build/soak
#   scripts/soak.sh asan     AddressSanitizer + UndefinedBehaviorSanitizer, build/soak-asan
# Prints "N passed, N failed"; exits non-zero on any failure.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
. "$top/scripts/ctest-summary.sh"
jobs=${WIFI_JOBS:-$(nproc)}
case "${1:-debug}" in
debug) build=${WIFI_BUILD_DIR:-$top/build/soak}; opts=() ;;
asan)  build=${WIFI_BUILD_DIR:-$top/build/soak-asan}; opts=(-DWIFI_SANITIZE=ON) ;;
*) echo "usage: $0 [asan]" >&2; exit 2 ;;
esac

"$top/scripts/deps.sh"
mkdir -p "$(dirname "$build")"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DWIFI_BENCH=OFF -DWIFI_WERROR=ON "${opts[@]}" \
	>"$build.configure.log" 2>&1 || { cat "$build.configure.log"; exit 1; }
cmake --build "$build" -j "$jobs"

log="$build/soak.log"
set +e
WIFI_SOAK_FULL=1 ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	ctest --test-dir "$build" -R Soak -j "$jobs" --output-on-failure --timeout 7200 2>&1 | tee "$log"
rc=${PIPESTATUS[0]}
set -e
ctest_summary "soak" "$log" || exit 1
exit "$rc"
