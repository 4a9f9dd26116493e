#!/bin/sh
# Runs a session script on one fresh virtual X display twice, each time in a
# fresh temporary folder: first with no window manager, then under openbox
# started on the same display. The bare half must leave no window behind,
# so the openbox half meets a display as fresh as a new one.
# Usage: on_x_desktops.sh <session script> <orbelin> [arguments for the session]
set -u
here=$(cd "$(dirname "$0")" && pwd)
if [ -z "${ON_X_DESKTOPS_DISPLAY:-}" ]; then
    ON_X_DESKTOPS_DISPLAY=1 exec sh "$here/on_own_display.sh" sh "$0" "$@"
fi
session=$1
program=$2
shift 2
# The windows shown on the display, other than the root window.
shown_windows() {
    root=$(xdotool search --maxdepth 0 --name '' 2> /dev/null)
    xdotool search --all --onlyvisible --name '' 2> /dev/null | grep -vx "$root"
}
status=0
for desktop in none openbox; do
    work=$(mktemp -d)
    WORK=$work PROGRAM=$program DESKTOP=$desktop HELPERS=$here/x_session.sh \
        timeout 300 sh "$session" "$@"
    result=$?
    if [ $result -ne 0 ]; then
        echo "session $(basename "$session") failed with $result on desktop '$desktop'; program output:"
        cat "$work/program.log" 2> /dev/null
        status=1
    fi
    rm -rf "$work"
    left=$(shown_windows)
    if [ -n "$left" ]; then
        echo "session $(basename "$session") left windows on desktop '$desktop':"
        for w in $left; do echo "$w $(xdotool getwindowname "$w" 2> /dev/null)"; done
        status=1
        break
    fi
done
[ $status -eq 0 ] && echo "all checks passed"
exit $status
