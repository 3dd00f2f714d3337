#!/usr/bin/env bash
# Installs what the build and the tests need and this machine lacks.
#   scripts/deps.sh            native build, tests, demo
#   scripts/deps.sh armhf      also the 32-bit ARM cross build and qemu
#   scripts/deps.sh tsan       also clang for ThreadSanitizer
#   scripts/deps.sh format     also clang-format for scripts/format.sh
set -euo pipefail

want=(cmake ninja-build g++ pkg-config libnl-3-dev libnl-genl-3-dev
      libgtest-dev libgmock-dev googletest libbenchmark-dev python3 valgrind
      nlohmann-json3-dev tmux prometheus)
for extra in "$@"; do
	case "$extra" in
	armhf) want+=(g++-arm-linux-gnueabihf qemu-user libc6-dev:armhf
		      libnl-3-dev:armhf libnl-genl-3-dev:armhf libgtest-dev:armhf) ;;
	tsan) want+=(clang libclang-rt-14-dev) ;;
	format) want+=(clang-format) ;;
	*) echo "deps.sh: unknown option '$extra'" >&2; exit 2 ;;
	esac
done

missing=()
for p in "${want[@]}"; do
	dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then
	command -v sudo >/dev/null || { echo "deps.sh: need root (or sudo) to install ${missing[*]}" >&2; exit 1; }
	sudo=sudo
fi
for p in "${missing[@]}"; do
	case "$p" in
	*:armhf) dpkg --print-foreign-architectures | grep -qx armhf || $sudo dpkg --add-architecture armhf ;;
	esac
done
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
