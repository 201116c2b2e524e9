#!/bin/sh
# The driver starts this in place of the program, so the test learns how the
# program ended and what it wrote (the driver drops the program's output).
# The status file appears whole or not at all.
"$ZT_E2E_PROGRAM" "$@" >>"$ZT_E2E_PROGRAM_LOG" 2>&1
status=$?
printf '%s\n' "$status" > "$ZT_E2E_STATUS_FILE.part" && mv "$ZT_E2E_STATUS_FILE.part" "$ZT_E2E_STATUS_FILE"
exit "$status"
