#!/bin/sh
# Runs a session script on a fresh virtual X display, once with no window
# manager and once under openbox, each time in a fresh temporary folder.
# Usage: on_x_desktops.sh <session script> <orbelin> [arguments for the session]
set -u
session=$1
program=$2
shift 2
here=$(cd "$(dirname "$0")" && pwd)
status=0
for desktop in none openbox; do
    work=$(mktemp -d)
    WORK=$work PROGRAM=$program DESKTOP=$desktop HELPERS=$here/x_session.sh \
        sh "$here/on_own_display.sh" timeout 300 sh "$session" "$@"
    result=$?
    if [ $result -ne 0 ]; then
        echo "session $(basename "$session") failed with $result on desktop '$desktop'; program output:"
        cat "$work/program.log" 2> /dev/null
        status=1
    fi
    rm -rf "$work"
done
[ $status -eq 0 ] && echo "all checks passed"
exit $status
