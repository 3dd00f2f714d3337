#!/usr/bin/env bash
# Builds and runs the test suite.
#   scripts/test.sh              native (Debug) build, benchmarks' smoke runs included
#   scripts/test.sh release      native Release (-O3) build
#   scripts/test.sh sanitize     AddressSanitizer + UndefinedBehaviorSanitizer
#   scripts/test.sh tsan         ThreadSanitizer (clang)
#   scripts/test.sh armhf        cross-built for 32-bit ARM with the router's
#                                flags (cmake/target-flags.cmake), run under qemu-arm
#   scripts/test.sh armhf-debug  cross-built for 32-bit ARM, Debug
#   scripts/test.sh musl         the deliverables and the channel stand-in
#                                built against musl for x86_64 and armhf with
#                                the router's flags; the daemon's end-to-end
#                                tests run against the musl daemons
# Each suite builds in build/<suite>/ (WIFI_BUILD_DIR overrides it) with
# WIFI_JOBS parallel jobs (default: one per processor); WIFI_CMAKE_ARGS adds
# configure options (e.g. "-DWIFI_COMPONENTS=simrouter;norvis").  Prints one summary
# line "N passed, N failed" per suite; exits non-zero on any failure.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
. "$top/scripts/ctest-summary.sh"
suite=${1:-native}
jobs=${WIFI_JOBS:-$(nproc)}
build=${WIFI_BUILD_DIR:-$top/build/$suite}
target_flags=(-C "$top/cmake/target-flags.cmake")

case "$suite" in
native)   "$top/scripts/deps.sh";        opts=(-DCMAKE_BUILD_TYPE=Debug -DWIFI_BENCH=ON) ;;
release)  "$top/scripts/deps.sh";        opts=(-DCMAKE_BUILD_TYPE=Release -DWIFI_BENCH=ON) ;;
sanitize) "$top/scripts/deps.sh";        opts=(-DCMAKE_BUILD_TYPE=Debug -DWIFI_SANITIZE=ON -DWIFI_BENCH=OFF) ;;
tsan)     "$top/scripts/deps.sh" tsan;   opts=(-DCMAKE_BUILD_TYPE=Debug -DWIFI_TSAN=ON -DWIFI_BENCH=OFF
		-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++) ;;
armhf)    "$top/scripts/deps.sh" armhf;  opts=("${target_flags[@]}" -DWIFI_BENCH=OFF
		-DCMAKE_TOOLCHAIN_FILE="$top/cmake/armhf-toolchain.cmake") ;;
armhf-debug) "$top/scripts/deps.sh" armhf; opts=(-DCMAKE_BUILD_TYPE=Debug -DWIFI_BENCH=OFF
		-DCMAKE_TOOLCHAIN_FILE="$top/cmake/armhf-toolchain.cmake") ;;
musl)     "$top/scripts/deps.sh" armhf musl
	  exec "$top/scripts/musl.sh" ;;
*) echo "usage: $0 [native|release|sanitize|tsan|armhf|armhf-debug|musl]" >&2; exit 2 ;;
esac

mkdir -p "$(dirname "$build")"
read -ra extra <<<"${WIFI_CMAKE_ARGS:-}"
cmake "${opts[@]}" "${extra[@]}" -S "$top" -B "$build" -G Ninja -DWIFI_WERROR=ON >"$build.configure.log" 2>&1 ||
	{ cat "$build.configure.log"; exit 1; }
cmake --build "$build" -j "$jobs"

log="$build/ctest.log"
set +e
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	ctest --test-dir "$build" -j "$jobs" --output-on-failure --timeout 600 2>&1 | tee "$log"
rc=${PIPESTATUS[0]}
set -e
ctest_summary "$suite" "$log" || exit 1
exit "$rc"
