#!/usr/bin/env bash
# Builds and runs the test suite.
#   scripts/test.sh              native (Debug) build
#   scripts/test.sh sanitize     AddressSanitizer + UndefinedBehaviorSanitizer
#   scripts/test.sh tsan         ThreadSanitizer (clang)
#   scripts/test.sh armhf        cross-built for 32-bit ARM, run under qemu-arm
# Prints one summary line "N passed, N failed" per suite; exits non-zero on
# any failure.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
suite=${1:-native}
jobs=$(nproc)

case "$suite" in
native)   "$top/scripts/deps.sh";        opts=() ;;
sanitize) "$top/scripts/deps.sh";        opts=(-DWIFI_SANITIZE=ON -DWIFI_BENCH=OFF) ;;
tsan)     "$top/scripts/deps.sh" tsan;   opts=(-DWIFI_TSAN=ON -DWIFI_BENCH=OFF
		-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++) ;;
armhf)    "$top/scripts/deps.sh" armhf;  opts=(-DWIFI_BENCH=OFF
		-DCMAKE_TOOLCHAIN_FILE="$top/cmake/armhf-toolchain.cmake") ;;
*) echo "usage: $0 [native|sanitize|tsan|armhf]" >&2; exit 2 ;;
esac

build="$top/build/$suite"
mkdir -p "$top/build"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DWIFI_WERROR=ON "${opts[@]}" >"$build.configure.log" 2>&1 ||
	{ cat "$build.configure.log"; exit 1; }
cmake --build "$build" -j "$jobs"

log="$build/ctest.log"
set +e
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	ctest --test-dir "$build" -j "$jobs" --output-on-failure --timeout 600 2>&1 | tee "$log"
rc=${PIPESTATUS[0]}
set -e
line=$(grep -E '[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1 || true)
if [ -z "$line" ]; then
	echo "$suite: 0 passed, 1 failed"
	exit 1
fi
failed=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$line")
total=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\2/' <<<"$line")
echo "$suite: $((total - failed)) passed, $failed failed"
exit "$rc"
