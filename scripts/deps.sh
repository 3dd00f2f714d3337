#!/usr/bin/env bash
# Installs what the build and the tests need and this machine lacks.
#   scripts/deps.sh            native build, tests, demo
#   scripts/deps.sh armhf      also the 32-bit ARM cross build and qemu
#   scripts/deps.sh tsan       also clang for ThreadSanitizer
#   scripts/deps.sh format     also clang-format for scripts/format.sh
#   scripts/deps.sh abi        also abidw/abidiff for scripts/abi.sh
#   scripts/deps.sh musl       also musl for amd64 and armhf, and the source
#                              package of libnl (deb-src entries derived from
#                              the machine's own apt sources)
set -euo pipefail

want=(cmake ninja-build make g++ pkg-config libnl-3-dev libnl-genl-3-dev
      libgtest-dev libgmock-dev googletest libbenchmark-dev python3 valgrind
      nlohmann-json3-dev tmux prometheus libjson-c-dev mount)
for extra in "$@"; do
	case "$extra" in
	armhf) want+=(g++-arm-linux-gnueabihf qemu-user libc6-dev:armhf
		      libnl-3-dev:armhf libnl-genl-3-dev:armhf libgtest-dev:armhf libjson-c-dev:armhf) ;;
	tsan) want+=(clang libclang-rt-14-dev) ;;
	format) want+=(clang-format) ;;
	abi) want+=(abigail-tools) ;;
	musl) want+=(musl-dev musl-tools musl-dev:armhf dpkg-dev flex bison g++-arm-linux-gnueabihf qemu-user
		     libc6-dev:armhf) ;;
	*) echo "deps.sh: unknown option '$extra'" >&2; exit 2 ;;
	esac
done

missing=()
for p in "${want[@]}"; do
	dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

sudo=""
need_root() {
	if [ "$(id -u)" -ne 0 ]; then
		command -v sudo >/dev/null || { echo "deps.sh: need root (or sudo) to $1" >&2; exit 1; }
		sudo=sudo
	fi
}

# Every change to apt's sources and architectures comes first, then one
# update, then one install: a package of a newly added architecture or
# source is known to apt only after the update that follows the change.
changed=0

# Foreign architectures of the packages still missing.
for p in "${missing[@]}"; do
	case "$p" in
	*:*)
		arch=${p##*:}
		if ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
			need_root "add the $arch architecture"
			$sudo dpkg --add-architecture "$arch"
			changed=1
		fi ;;
	esac
done

# Source packages (musl builds libnl from Debian's source): one deb-src
# entry beside every deb entry of the machine's own deb822 sources.
deb_src=/etc/apt/sources.list.d/wifi-deb-src.sources
if [[ " $* " == *" musl "* ]] && ! grep -rqs '^Types:.*deb-src' /etc/apt/sources.list.d/ &&
	! grep -qs '^deb-src' /etc/apt/sources.list; then
	need_root "add deb-src entries"
	awk 'BEGIN { RS = ""; ORS = "\n\n" }
	     /(^|\n)Types:[^\n]*deb([ \n]|$)/ {
		out = ""
		n = split($0, l, "\n")
		for (i = 1; i <= n; i++) {
			if (l[i] ~ /^[ \t]*#/) continue
			if (l[i] ~ /^Types:/) l[i] = "Types: deb-src"
			out = out l[i] "\n"
		}
		printf "%s\n", out
	     }' /etc/apt/sources.list.d/*.sources | $sudo tee "$deb_src" >/dev/null
	[ -s "$deb_src" ] || { echo "deps.sh: no deb822 apt sources to derive deb-src entries from" >&2; exit 1; }
	changed=1
fi

[ ${#missing[@]} -eq 0 ] && [ "$changed" = 0 ] && exit 0

need_root "update apt's package lists"
$sudo apt-get update -qq
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
need_root "install ${missing[*]}"
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
