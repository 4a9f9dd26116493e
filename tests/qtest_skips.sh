#!/bin/sh
# Runs a QtTest program for CTest. QtTest ends with 0 when cases were
# skipped, so a skip would read as a pass: a program that failed nothing but
# skipped a case or a data row ends with 77, which CTest shows as skipped
# (its output names the rows that did run and pass). A failure keeps its own
# status.
# Usage: qtest_skips.sh <test program> [arguments]
set -u
log=$(mktemp)
trap 'rm -f "$log"' EXIT
"$@" > "$log" 2>&1
status=$?
cat "$log"
if [ $status -eq 0 ] && grep -Eq '^Totals: .*, [1-9][0-9]* skipped' "$log"; then
    exit 77
fi
exit $status
