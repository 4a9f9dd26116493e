#!/bin/sh
# Runs a command on a virtual X display of its own and ends the display
# afterwards. Display numbers are spread by this process's id and each is
# taken by the server's own lock, so sessions that start together (ctest -j)
# never share one, and a number freed a moment ago (its sockets may still be
# closing) is not taken again at once. -noreset: a bare display's server
# would otherwise reset whenever its last client left, refusing the
# connection of a program or window manager started in that moment.
# The screen is 1024x768 unless XVFB_SCREEN names another (WIDTHxHEIGHTxDEPTH).
# Usage: on_own_display.sh <command> [arguments]
set -u
state=$(mktemp -d)
attempt=0
while :; do
    number=$(( ($$ * 7 + attempt * 131) % 900 + 100 ))
    : > "$state/display"
    Xvfb ":$number" -displayfd 3 -screen 0 "${XVFB_SCREEN:-1024x768x24}" -nolisten tcp -noreset \
        3> "$state/display" 2> "$state/xvfb.log" &
    server=$!
    # The server writes its number once it takes connections; it ends at
    # once when the number is in use.
    tries=0
    until grep -q '^[0-9][0-9]*$' "$state/display" 2> /dev/null; do
        kill -0 "$server" 2> /dev/null || break
        [ $tries -ge 300 ] && break
        sleep 0.1
        tries=$((tries + 1))
    done
    grep -q '^[0-9][0-9]*$' "$state/display" 2> /dev/null && break
    kill "$server" 2> /dev/null
    wait "$server" 2> /dev/null
    attempt=$((attempt + 1))
    if [ $attempt -ge 20 ]; then
        echo "no virtual X display could be started:"
        cat "$state/xvfb.log"
        rm -rf "$state"
        exit 1
    fi
done
DISPLAY=:$number
export DISPLAY
"$@"
status=$?
kill "$server" 2> /dev/null
wait "$server" 2> /dev/null
rm -rf "$state"
exit $status
