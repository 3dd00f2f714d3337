#!/usr/bin/env bash
# The musl suite (scripts/test.sh musl; run it through test.sh, which
# installs what it needs).  For x86_64 and armhf:
#   1. libnl-3 and libnl-genl-3 from Debian's source package, built against
#      musl with the router's flags into build/musl/sysroot-<arch>/ (kept:
#      a second run does not rebuild them);
#   2. the four deliverables and the channel stand-in built against musl with
#      the router's flags and -Wl,--no-undefined (build/musl/<arch>/), and
#      checked to need no glibc and no C++ runtime;
#   3. the daemon's end-to-end tests (a glibc test build, build/musl/e2e-<arch>/)
#      run against the musl daemon, natively and under qemu-arm;
#   4. json-c from Debian's source package into the same sysroot (kept as
#      libnl is), the statistics tools and the rpcd plugin wifi-stats
#      against musl (build/musl/plugin-<arch>/), checked like the
#      deliverables, and their end-to-end tests that need no simulated
#      router (which is built for glibc and cannot be preloaded into a musl
#      program) run against them, natively and under qemu-arm.
# Prints "musl: N passed, N failed"; exits non-zero on any failure.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
jobs=${WIFI_JOBS:-$(nproc)}
work=${WIFI_BUILD_DIR:-$top/build/musl}
mkdir -p "$work"
passed=0 failed=0
pass() { passed=$((passed + 1)); echo "ok: $*"; }
fail() { failed=$((failed + 1)); echo "FAILED: $*"; }

# The router's compiler flags, as cmake/target-flags.cmake sets them.
target_cflags=$(sed -nE 's/^ *"(-Os [^"]*)"\)?$/\1/p' "$top/cmake/target-flags.cmake")
[ -n "$target_cflags" ] || { echo "musl.sh: no flags found in cmake/target-flags.cmake" >&2; exit 1; }

# Debian's libnl source package, unpacked once (upstream sources: Debian's
# patches change only its own packaging and would need autoreconf).
src="$work/libnl-src"
if [ ! -f "$src/.unpacked" ]; then
	rm -rf "$src" "$work/libnl-dl"
	mkdir -p "$work/libnl-dl"
	(cd "$work/libnl-dl" && apt-get source --download-only libnl3 >/dev/null 2>&1) ||
		{ echo "musl.sh: apt-get source libnl3 failed (deb-src entries: scripts/deps.sh musl)" >&2; exit 1; }
	dpkg-source -x --no-check --skip-patches "$work"/libnl-dl/libnl3_*.dsc "$src" >/dev/null
	touch "$src/.unpacked"
fi

# Debian's json-c source package, unpacked once (upstream sources).
jsrc="$work/json-c-src"
if [ ! -f "$jsrc/.unpacked" ]; then
	rm -rf "$jsrc" "$work/json-c-dl"
	mkdir -p "$work/json-c-dl"
	(cd "$work/json-c-dl" && apt-get source --download-only json-c >/dev/null 2>&1) ||
		{ echo "musl.sh: apt-get source json-c failed (deb-src entries: scripts/deps.sh musl)" >&2; exit 1; }
	dpkg-source -x --no-check --skip-patches "$work"/json-c-dl/json-c_*.dsc "$jsrc" >/dev/null
	touch "$jsrc/.unpacked"
fi

# sysroot <arch> <gnu triplet> <musl triplet> <tool prefix> <cpu flags>
sysroot() {
	local arch=$1 gnu=$2 musl=$3 prefix=$4 cpu=$5
	local root="$work/sysroot-$arch" b="$work/libnl-build-$arch"
	local specs="/usr/lib/$musl/musl-gcc.specs"
	# The kernel's headers, which musl's include directory does not have.
	mkdir -p "$root/include" "$root/usr/lib/pkgconfig" "$root/usr/include/libnl3"
	ln -sfn /usr/include/linux "$root/include/linux"
	ln -sfn /usr/include/asm-generic "$root/include/asm-generic"
	ln -sfn "/usr/include/$gnu/asm" "$root/include/asm"
	if [ -f "$root/usr/lib/pkgconfig/libnl-genl-3.0.pc" ] && [ -f "$b/.built" ]; then
		echo "libnl for musl $arch: kept from an earlier run ($root)"
		return 0
	fi
	rm -rf "$b" && mkdir -p "$b"
	(
		cd "$b"
		"$src/configure" --host="$musl" --prefix=/usr --disable-static --disable-cli --disable-debug \
			CC="${prefix}gcc -specs $specs" AR="${prefix}ar" RANLIB="${prefix}ranlib" \
			CFLAGS="$target_cflags $cpu -idirafter $root/include" \
			LDFLAGS="-Wl,-z,now -Wl,-z,relro" >configure.log 2>&1
		make -j "$jobs" lib/libnl-3.la lib/libnl-genl-3.la >make.log 2>&1
	) || { echo "musl.sh: libnl for musl $arch failed; logs in $b" >&2; return 1; }
	cp -a "$b"/lib/.libs/libnl-3.so* "$b"/lib/.libs/libnl-genl-3.so* "$root/usr/lib/"
	cp -a "$src/include/netlink" "$root/usr/include/libnl3/"
	cp -a "$b/include/netlink" "$root/usr/include/libnl3/"
	cp "$b/libnl-3.0.pc" "$b/libnl-genl-3.0.pc" "$root/usr/lib/pkgconfig/"
	touch "$b/.built"
}

# jsonc <arch>: json-c built against musl with the router's flags into the
# sysroot that sysroot() made (kept: a second run does not rebuild it).
jsonc() {
	local arch=$1
	local root="$work/sysroot-$arch" b="$work/json-c-build-$arch"
	if [ -f "$root/usr/lib/pkgconfig/json-c.pc" ] && [ -f "$b/.built" ]; then
		echo "json-c for musl $arch: kept from an earlier run ($root)"
		return 0
	fi
	rm -rf "$b"
	if ! cmake -S "$jsrc" -B "$b" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$top/cmake/musl-toolchain.cmake" \
		-DWIFI_MUSL_ARCH="$arch" -DWIFI_MUSL_SYSROOT="$root" -DCMAKE_BUILD_TYPE=Release \
		-DCMAKE_C_FLAGS_RELEASE="$target_cflags" -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_INSTALL_LIBDIR=lib \
		-DBUILD_STATIC_LIBS=OFF -DBUILD_TESTING=OFF -DDISABLE_WERROR=ON >"$b.configure.log" 2>&1 ||
		! cmake --build "$b" -j "$jobs" >"$b.build.log" 2>&1 ||
		! DESTDIR="$root" cmake --install "$b" >"$b.install.log" 2>&1; then
		echo "musl.sh: json-c for musl $arch failed; logs in $b.*.log" >&2
		return 1
	fi
	touch "$b/.built"
}

# musl_only <tool prefix> <musl loader> <objects...>: each object needs
# musl's libc.so and nothing of glibc or the C++ runtime; a program (not
# *.so*) also musl's loader.
musl_only() {
	local prefix=$1 loader=$2 bin ok=0
	shift 2
	for bin in "$@"; do
		local dyn
		dyn=$("${prefix}readelf" -d -l "$bin")
		if grep -Eq 'libc\.so\.6|libstdc\+\+|libgcc_s' <<<"$dyn" || ! grep -q 'Shared library: \[libc\.so\]' <<<"$dyn"; then
			echo "$bin: not a musl-only object:"; grep -E 'NEEDED|interpreter' <<<"$dyn"
			ok=1
		fi
		case "$bin" in
		*.so | *.so.*) ;;
		*) grep -q "interpreter: $loader" <<<"$dyn" || { echo "$bin: loader is not $loader"; ok=1; } ;;
		esac
	done
	return $ok
}

# musl_configure <build dir> <arch> <components> <what>: a musl build with
# the router's flags, configured afresh (the toolchain's flags are taken
# anew each run); on failure the log's end and "musl <arch>: <what>".
musl_configure() {
	local b=$1 arch=$2 components=$3 what=$4
	rm -f "$b/CMakeCache.txt"
	if ! cmake -C "$top/cmake/target-flags.cmake" -S "$top" -B "$b" -G Ninja \
		-DCMAKE_TOOLCHAIN_FILE="$top/cmake/musl-toolchain.cmake" -DWIFI_MUSL_ARCH="$arch" \
		-DWIFI_MUSL_SYSROOT="$work/sysroot-$arch" -DWIFI_TESTS=OFF -DWIFI_BENCH=OFF -DWIFI_WERROR=ON \
		-DWIFI_HOST_SYMBOL_STUBS=ON -DWIFI_COMPONENTS="$components" >"$b.configure.log" 2>&1; then
		tail -n 20 "$b.configure.log"
		fail "musl $arch: $what (log $b.configure.log)"
		return 1
	fi
}

# plugin <arch> <tool prefix> <musl loader> <emulator...>: the statistics
# tools and the rpcd plugin against musl and their end-to-end tests that
# need no simulated router.
plugin() {
	local arch=$1 prefix=$2 loader=$3
	shift 3
	local b="$work/plugin-$arch" root="$work/sysroot-$arch"
	musl_configure "$b" "$arch" "channel;norvis;marlet;drovik;tools" "plugin configure" || return 1
	if ! cmake --build "$b" -j "$jobs" --target wifi-stats norvis-stats marlet-stats drovik-stats \
		>"$b.build.log" 2>&1; then
		grep -E 'error|FAILED' "$b.build.log" | head -n 20
		fail "musl $arch: tools and plugin build (log $b.build.log)"
		return 1
	fi
	local exe="$b/tools/wifi-stats"
	if musl_only "$prefix" "$loader" "$exe" "$b"/tools/norvis-stats "$b"/tools/marlet-stats \
		"$b"/tools/drovik-stats "$root"/usr/lib/libjson-c.so.5; then
		pass "musl $arch: wifi-stats, the three tools and json-c need musl's libc.so only (no glibc, no C++ runtime)"
	else
		fail "musl $arch: tools and wifi-stats runtime dependencies"
	fi
	local emulator group log
	emulator=$(IFS=,; echo "$*")
	for group in norvis_usage norvis_live_status marlet_usage drovik_usage; do
		log="$b/tools-e2e-$group.log"
		if python3 "$top/tools/tests/e2e.py" --tools "$b/tools" --emulator="$emulator" "$group" >"$log" 2>&1; then
			pass "musl $arch: tools end-to-end $group"
		else
			grep -v '^ok$' "$log" | head -n 10
			fail "musl $arch: tools end-to-end $group (log $log)"
		fi
	done
	for group in list roaming errors nodriver; do
		log="$b/e2e-$group.log"
		if python3 "$top/tools/rpcd/tests/e2e.py" --plugin "$exe" \
			--acl "$top/tools/rpcd/files/wifi-stats.acl.json" --emulator="$emulator" "$group" >"$log" 2>&1; then
			pass "musl $arch: wifi-stats end-to-end $group"
		else
			grep FAIL "$log" | head -n 10
			fail "musl $arch: wifi-stats end-to-end $group (log $log)"
		fi
	done
}

# deliverables <arch> <tool prefix> <musl loader>
deliverables() {
	local arch=$1 prefix=$2 loader=$3
	local b="$work/$arch"
	musl_configure "$b" "$arch" "channel;openwrt;zurstaroam;norvis;marlet;drovik" configure || return 1
	if ! cmake --build "$b" -j "$jobs" >"$b.build.log" 2>&1; then
		grep -E 'error|FAILED' "$b.build.log" | head -n 20
		fail "musl $arch: build (log $b.build.log)"
		return 1
	fi
	pass "musl $arch: the deliverables and the channel stand-in build with -Wl,--no-undefined"
	if musl_only "$prefix" "$loader" "$b/zurstaroam/zurstaroam" "$b"/norvis/libnorvis.so.1.0.0 \
		"$b"/telemetry/libmarlet.so.1.0.0 "$b"/drovik/libdrovik.so.1.0.0 \
		"$b"/platform/channel/libwifichan.so.1.0.0; then
		pass "musl $arch: every deliverable needs musl's libc.so only (no glibc, no C++ runtime)"
	else
		fail "musl $arch: runtime dependencies"
	fi
}

# e2e <arch> <extra cmake options...>: the daemon's end-to-end tests, built
# for glibc, run against the musl daemon.
e2e() {
	local arch=$1; shift
	local b="$work/e2e-$arch" daemon="$work/$arch/zurstaroam/zurstaroam"
	[ -x "$daemon" ] || { fail "musl $arch: end-to-end tests (no musl daemon)"; return 1; }
	if ! cmake -S "$top" -B "$b" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DWIFI_BENCH=OFF -DWIFI_WERROR=ON \
		-DWIFI_COMPONENTS="channel;allocfail;openwrt;zurstaroam" -DZURSTAROAM_E2E_DAEMON="$daemon" "$@" \
		>"$b.configure.log" 2>&1 || ! cmake --build "$b" -j "$jobs" >"$b.build.log" 2>&1; then
		tail -n 20 "$b.configure.log" "$b.build.log" 2>/dev/null
		fail "musl $arch: end-to-end test build"
		return 1
	fi
	local log="$b/ctest.log" line n f
	ctest --test-dir "$b" -R '^EndToEnd\.' -j "$jobs" --output-on-failure --timeout 600 >"$log" 2>&1 || true
	line=$(grep -E '[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1 || true)
	if [ -z "$line" ]; then
		cat "$log"
		fail "musl $arch: end-to-end tests did not run"
		return 1
	fi
	f=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$line")
	n=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\2/' <<<"$line")
	if [ "$f" -ne 0 ] || [ "$n" -eq 0 ]; then
		grep -E 'Failed|\*\*\*' "$log" | head -n 20
		failed=$((failed + f))
		passed=$((passed + n - f))
		echo "FAILED: musl $arch: $f of $n end-to-end tests against the musl daemon (log $log)"
	else
		passed=$((passed + n))
		echo "ok: musl $arch: $n end-to-end tests against the musl daemon"
	fi
}

cpu_arm="-mcpu=cortex-a7 -mfpu=neon-vfpv4 -mfloat-abi=hard"
if sysroot x86_64 x86_64-linux-gnu x86_64-linux-musl "" ""; then
	# (A step that fails has counted itself; the next steps still run.)
	{ deliverables x86_64 "" /lib/ld-musl-x86_64.so.1 && e2e x86_64; } || true
	if jsonc x86_64; then
		plugin x86_64 "" /lib/ld-musl-x86_64.so.1
	else
		fail "musl x86_64: json-c"
	fi
else
	fail "musl x86_64: libnl"
fi
if sysroot armhf arm-linux-gnueabihf arm-linux-musleabihf arm-linux-gnueabihf- "$cpu_arm"; then
	{ deliverables armhf arm-linux-gnueabihf- /lib/ld-musl-armhf.so.1 &&
		e2e armhf -DCMAKE_TOOLCHAIN_FILE="$top/cmake/armhf-toolchain.cmake"; } || true
	if jsonc armhf; then
		plugin armhf arm-linux-gnueabihf- /lib/ld-musl-armhf.so.1 qemu-arm
	else
		fail "musl armhf: json-c"
	fi
else
	fail "musl armhf: libnl"
fi
echo "musl: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
