# Sourced by the fake commands.  fake_record appends one record per call to
# the file named by ZUR_FAKE_LOG: the number of fields, then the program
# name and each argument, every field ended by a NUL byte, so that any
# argument (blanks, quotes, newlines) is recorded exactly.
fake_record() {
	[ -n "$ZUR_FAKE_LOG" ] || return 0
	{
		printf '%d\000' "$#"
		for arg in "$@"; do
			printf '%s\000' "$arg"
		done
	} >>"$ZUR_FAKE_LOG"
}
