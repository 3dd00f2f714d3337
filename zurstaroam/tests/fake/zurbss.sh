#!/bin/sh
# Fake frequency-learning script: records its arguments and prints the file
# named by FAKE_ZURBSS_OUTPUT, if any (one frequency per line).
. "${0%/*}/record.sh"
fake_record zurbss.sh "$@"
if [ -n "$FAKE_ZURBSS_OUTPUT" ] && [ -f "$FAKE_ZURBSS_OUTPUT" ]; then
	cat "$FAKE_ZURBSS_OUTPUT"
fi
exit 0
