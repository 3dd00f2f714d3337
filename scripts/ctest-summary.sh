# Sourced by the suite scripts.
# ctest_summary <suite> <ctest log>: prints "<suite>: N passed, N failed"
# from CTest's closing line; a log without one counts as one failure.
ctest_summary() {
	local suite=$1 log=$2 line failed total
	line=$(grep -E '[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1 || true)
	if [ -z "$line" ]; then
		echo "$suite: 0 passed, 1 failed"
		return 1
	fi
	failed=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$line")
	total=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\2/' <<<"$line")
	echo "$suite: $((total - failed)) passed, $failed failed"
}
