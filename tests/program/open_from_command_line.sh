#!/bin/sh
# The real program and its command line. Without a display: a wrong command
# line ends with status 2 and one line on stderr, --version answers. On a
# virtual X display: `orbelin FILE` shows FILE's markers in the three group
# colours and leaves the start file naming FILE; F1 opens the manual's window.
# Every wait is bounded; the user's own start file and settings are never
# touched (HOME, XDG folders and the start file all lie in a temporary folder).
# Usage: open_from_command_line.sh <orbelin> <write_structure> <find_group_markers>
set -u
program=$1
writer=$2
finder=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/config" "$work/state" "$work/data" "$work/cache" "$work/runtime"
chmod 700 "$work/runtime"
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_STATE_HOME="$work/state" \
    XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache" XDG_RUNTIME_DIR="$work/runtime" \
    ORBELIN_START_FILE="$work/Start.orbs"
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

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
    timeout 90 xvfb-run -a -s "-screen 0 1024x768x24" sh "$work/session.sh"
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
