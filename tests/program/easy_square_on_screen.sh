#!/bin/sh
# Starts the real program on a virtual X display with a start file naming a
# missing structure file, waits for its window and looks for the easy
# square's four yellow markers in a screenshot. Every wait is bounded.
# Usage: easy_square_on_screen.sh <orbelin> <find_markers>
set -u
program=$1
finder=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

printf '%s' "$work/missing.orbl" > "$work/Start.orbs"

cat > "$work/session.sh" <<'SESSION'
#!/bin/sh
set -u
ORBELIN_START_FILE="$WORK/Start.orbs" QT_QPA_PLATFORM=xcb "$PROGRAM" > "$WORK/program.log" 2>&1 &
pid=$!
status=1
if timeout 20 xdotool search --sync --name '^Orbelin$' > /dev/null 2>&1; then
    tries=0
    while [ $tries -lt 20 ]; do
        sleep 0.5
        import -window root "$WORK/screen.png" 2> /dev/null
        if "$FINDER" "$WORK/screen.png" > "$WORK/finder.log" 2>&1; then
            status=0
            break
        fi
        tries=$((tries + 1))
    done
else
    echo "the window 'Orbelin' did not appear" > "$WORK/finder.log"
fi
kill $pid 2> /dev/null
wait $pid 2> /dev/null
# A sanitizer build reports what it found on the program's error output.
if grep -q -e 'Sanitizer' -e 'runtime error:' "$WORK/program.log"; then
    echo "the program's sanitizer reported a fault" >> "$WORK/finder.log"
    status=1
fi
exit $status
SESSION

WORK=$work PROGRAM=$program FINDER=$finder \
    sh "$(dirname "$0")/on_own_display.sh" timeout 60 sh "$work/session.sh"
status=$?
cat "$work/finder.log" 2> /dev/null
if [ $status -ne 0 ]; then
    echo "program output:"
    cat "$work/program.log" 2> /dev/null
fi
exit $status
