#!/usr/bin/env bash
# Watches the ABI of the three libraries against their released baselines,
# packaging/abi/<arch>/lib<name>.abi (abidw), for x86_64 and for armhf (the
# router's ABI), each built with the router's flags and debug information.
#   scripts/abi.sh           build both, compare with abidiff: an incompatible
#                            change fails, a compatible addition is reported
#   scripts/abi.sh update    build both and write new baselines (after the
#                            SONAME's major went up, or to record additions)
# An incompatible change passes only with a new SONAME major and a new
# baseline written for it.  Prints "abi: N passed, N failed".
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
mode=${1:-check}
case "$mode" in check | update) ;; *) echo "usage: $0 [check|update]" >&2; exit 2 ;; esac
jobs=${WIFI_JOBS:-$(nproc)}
work=${WIFI_BUILD_DIR:-$top/build/abi}
"$top/scripts/deps.sh" armhf abi
libs=(norvis marlet drovik)
# Public headers of each library: the ABI is what they declare.
headers() {
	case "$1" in
	norvis) echo "$top/norvis/include" ;;
	marlet) echo "$top/telemetry/include" ;;
	drovik) echo "$top/drovik/include" ;;
	esac
}

passed=0 failed=0
pass() { passed=$((passed + 1)); echo "ok: $*"; }
fail() { failed=$((failed + 1)); echo "FAILED: $*"; }

for arch in x86_64 armhf; do
	build="$work/$arch"
	opts=(-C "$top/cmake/target-flags.cmake" -DCMAKE_C_FLAGS=-g -DCMAKE_CXX_FLAGS=-g
	      -DWIFI_TESTS=OFF -DWIFI_BENCH=OFF -DWIFI_WERROR=ON "-DWIFI_COMPONENTS=channel;norvis;marlet;drovik")
	[ "$arch" = armhf ] && opts+=(-DCMAKE_TOOLCHAIN_FILE="$top/cmake/armhf-toolchain.cmake")
	mkdir -p "$work"
	cmake "${opts[@]}" -S "$top" -B "$build" -G Ninja >"$build.configure.log" 2>&1 ||
		{ cat "$build.configure.log"; exit 1; }
	cmake --build "$build" -j "$jobs" --target norvis marlet drovik >"$build.build.log" 2>&1 ||
		{ cat "$build.build.log"; exit 1; }
	for lib in "${libs[@]}"; do
		so=$(find "$build" -name "lib$lib.so.*.*.*" -type f | head -n 1)
		base="$top/packaging/abi/$arch/lib$lib.abi"
		if [ "$mode" = update ]; then
			mkdir -p "$(dirname "$base")"
			abidw --no-corpus-path --no-comp-dir-path --no-show-locs \
				--headers-dir "$(headers "$lib")" --out-file "$base" "$so"
			pass "$arch lib$lib: baseline written ($(basename "$so"))"
			continue
		fi
		[ -f "$base" ] || { fail "$arch lib$lib: no baseline $base (scripts/abi.sh update)"; continue; }
		want=$(sed -nE "s/.*<abi-corpus [^>]*soname='([^']*)'.*/\1/p" "$base" | head -n 1)
		got=$(readelf -d "$so" | sed -nE 's/.*Library soname: \[(.*)\]/\1/p')
		if [ "$want" != "$got" ]; then
			fail "$arch lib$lib: SONAME $got, baseline $want: renew the baseline (scripts/abi.sh update)"
			continue
		fi
		report="$build/lib$lib.abidiff"
		rc=0
		abidiff --no-show-locs "$base" "$so" >"$report" 2>&1 || rc=$?
		# abidiff's status is a bit set (1 error, 2 usage, 4 change, 8
		# incompatible change), but a changed layout of a public record is
		# only a "change" to it: anything removed or changed is taken as
		# incompatible, and only additions pass.
		changed=$(sed -nE 's/^(Functions|Variables) changes summary: ([0-9]+) Removed, ([0-9]+) Changed.*/\2 \3/p' "$report" |
			awk '{ n += $1 + $2 } END { print n + 0 }')
		if [ $((rc & 3)) -ne 0 ]; then
			cat "$report"
			fail "$arch lib$lib: abidiff failed (status $rc)"
		elif [ $((rc & 8)) -ne 0 ] || [ "$changed" -ne 0 ]; then
			cat "$report"
			fail "$arch lib$lib: incompatible with its baseline ($want): raise the SONAME's major and renew the baseline"
		elif [ $((rc & 4)) -ne 0 ]; then
			cat "$report"
			pass "$arch lib$lib: compatible with $want (additions above)"
		else
			pass "$arch lib$lib: same ABI as $want"
		fi
	done
done
echo "abi: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
