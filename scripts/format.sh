#!/usr/bin/env bash
# Formats the tree's C and C++ sources with clang-format (.clang-format).
#   scripts/format.sh          rewrite every tracked source in place
#   scripts/format.sh --check  change nothing; list the files that differ and
#                              exit 1 if any does
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
command -v clang-format >/dev/null || "$top/scripts/deps.sh" format
mapfile -t files < <(git ls-files '*.c' '*.cpp' '*.h' '*.hpp')
if [ "${1:-}" = "--check" ]; then
	bad=()
	for f in "${files[@]}"; do
		clang-format --dry-run --Werror "$f" >/dev/null 2>&1 || bad+=("$f")
	done
	if [ ${#bad[@]} -gt 0 ]; then
		printf 'not formatted: %s\n' "${bad[@]}"
		echo "format: 0 passed, ${#bad[@]} failed (run scripts/format.sh)"
		exit 1
	fi
	echo "format: ${#files[@]} passed, 0 failed"
	exit 0
fi
clang-format -i "${files[@]}"
