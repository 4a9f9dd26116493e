#!/bin/sh
# The real program and its command line. Without a display: a wrong command
# line ends with status 2 and one line on stderr, --help and --version answer,
# and the program itself says in one line that there is no display (none
# named, or one named that cannot be reached) and ends with status 1. On a
# virtual X display: `orbelin FILE` shows FILE's markers in the three group
# colours and leaves the start file naming FILE; F1 opens the manual's window.
# Every wait is bounded; the user's own start file and settings are never
# touched (HOME, XDG folders and the start file all lie in a temporary folder).
# Usage: open_from_command_line.sh <orbelin> <write_structure> <find_group_markers>
set -u
program=$1
writer=$2
finder=$3
. "$(dirname "$0")/private_session.sh"

# No display at all: these must end before any window is attempted.
for args in "one.orbl two.orbl" "--no-such-option"; do
    # shellcheck disable=SC2086
    env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb "$program" $args \
        > "$work/out" 2> "$work/err"
    status=$?
    [ $status -eq 2 ] || fail "'orbelin $args' ended with $status, not 2"
    [ "$(wc -l < "$work/err")" -eq 1 ] || fail "'orbelin $args' wrote not one line on stderr: $(cat "$work/err")"
    [ -s "$work/out" ] && fail "'orbelin $args' wrote on stdout: $(cat "$work/out")"
done
env -u DISPLAY QT_QPA_PLATFORM=xcb "$program" --version > "$work/out" 2>&1 ||
    fail "--version ended with $?"
grep -q '^Orbelin [0-9]' "$work/out" || fail "--version printed: $(cat "$work/out")"
env -u DISPLAY -u WAYLAND_DISPLAY "$program" --help > "$work/out" 2> "$work/err" ||
    fail "--help without a display ended with $?"
grep -q '^Usage: orbelin' "$work/out" || fail "--help printed: $(cat "$work/out" "$work/err")"

# Starting the window: no display named (whichever window system the toolkit
# would try), then a display named that is not there.
unset_line="orbelin: no display to show the window on (DISPLAY and WAYLAND_DISPLAY are not set)"
for platform in "" xcb "wayland;xcb"; do
    env -u DISPLAY -u WAYLAND_DISPLAY ${platform:+QT_QPA_PLATFORM="$platform"} "$program" \
        > "$work/out" 2> "$work/err"
    status=$?
    [ $status -eq 1 ] || fail "without a display (platform '$platform') the program ended with $status, not 1"
    [ "$(cat "$work/err")" = "$unset_line" ] ||
        fail "without a display (platform '$platform') stderr was: $(cat "$work/err")"
    [ -s "$work/out" ] && fail "without a display the program wrote on stdout: $(cat "$work/out")"
done
env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY=:8765 "$program" > "$work/out" 2> "$work/err"
status=$?
[ $status -eq 1 ] || fail "with an unreachable display the program ended with $status, not 1"
[ "$(wc -l < "$work/err")" -eq 1 ] && grep -q '^orbelin: no display to show the window on (.*:8765' "$work/err" ||
    fail "with an unreachable display stderr was: $(cat "$work/err")"
[ -e "$work/Start.orbs" ] && fail "a command line that ends at once touched the start file"

"$writer" "$work/ring.orbl" || fail "could not write the sample structure"
: > "$work/Start.orbs"

cat > "$work/session.sh" <<'SESSION'
#!/bin/sh
set -u
# A relative name, as typed in a terminal.
cd "$WORK"
QT_QPA_PLATFORM=xcb "$PROGRAM" ring.orbl > "$WORK/program.log" 2>&1 &
pid=$!
status=1
if window=$(timeout 20 xdotool search --sync --name '^Orbelin$' 2> /dev/null | head -n 1); then
    tries=0
    while [ $tries -lt 20 ]; do
        sleep 0.5
        import -window root "$WORK/screen.png" 2> /dev/null
        if "$FINDER" "$WORK/screen.png" 3 > "$WORK/finder.log" 2>&1; then
            status=0
            break
        fi
        tries=$((tries + 1))
    done
    cp "$WORK/Start.orbs" "$WORK/start-after-open" 2> /dev/null
    xdotool windowfocus --sync "$window" 2> /dev/null
    xdotool key --clearmodifiers F1
    if timeout 10 xdotool search --sync --name '^Orbelin Manual$' > /dev/null 2>&1; then
        echo "manual window shown" > "$WORK/help.log"
    else
        echo "no manual window after F1" > "$WORK/help.log"
        status=1
    fi
else
    echo "the window 'Orbelin' did not appear" > "$WORK/finder.log"
fi
kill $pid 2> /dev/null
wait $pid 2> /dev/null
exit $status
SESSION

WORK=$work PROGRAM=$program FINDER=$finder \
    sh "$(dirname "$0")/on_own_display.sh" timeout 90 sh "$work/session.sh"
[ $? -eq 0 ] || fail "the session on the virtual display failed"
cat "$work/finder.log" "$work/help.log" 2> /dev/null
named=$(cat "$work/start-after-open" 2> /dev/null)
[ "$named" = "$work/ring.orbl" ] || fail "the start file names '$named', not '$work/ring.orbl'"

if [ $failures -ne 0 ]; then
    echo "program output:"
    cat "$work/program.log" 2> /dev/null
    exit 1
fi
echo "all checks passed"
