#!/bin/sh
# The real program and the names it keeps in the start file, on a virtual X
# display. A start file written by hand (with the line feed an editor or echo
# ends it with) reopens its structure at start-up. A file name that is not
# valid UTF-8 (an old Latin-1 name) opens from the command line, goes into the
# start file byte for byte and reopens from there. Each start shows the
# structure's markers in the three group colours. Every wait is bounded; HOME,
# the XDG folders and the start file all lie in a temporary folder.
# Usage: start_file_names.sh <orbelin> <write_structure> <find_group_markers>
set -u
program=$1
writer=$2
finder=$3
. "$(dirname "$0")/private_session.sh"

"$writer" "$work/ring.orbl" || fail "could not write the sample structure"
latin1=$(printf 'caf\351.orbl')
cp "$work/ring.orbl" "$work/$latin1"
printf '%s' "$work/$latin1" > "$work/expected-start"

cat > "$work/session.sh" <<'SESSION'
#!/bin/sh
set -u
# Starts the program with the given arguments, waits for the markers of all
# three groups, keeps a copy of the start file and ends the program.
start() {
    label=$1
    shift
    QT_QPA_PLATFORM=xcb "$PROGRAM" "$@" > "$WORK/$label.log" 2>&1 &
    pid=$!
    result="$label: no markers of the three groups"
    if timeout 20 xdotool search --sync --name '^Orbelin$' > /dev/null 2>&1; then
        tries=0
        while [ $tries -lt 20 ]; do
            sleep 0.5
            import -window root "$WORK/screen.png" 2> /dev/null
            if "$FINDER" "$WORK/screen.png" 3 > /dev/null 2>&1; then
                result=""
                break
            fi
            tries=$((tries + 1))
        done
    else
        result="$label: the window 'Orbelin' did not appear"
    fi
    cp "$ORBELIN_START_FILE" "$WORK/$label.start" 2> /dev/null
    kill $pid 2> /dev/null
    wait $pid 2> /dev/null
    [ -z "$result" ] || echo "$result" >> "$WORK/failures"
}
cd "$WORK"
# As `echo NAME > Start.orbs` writes it.
echo "$WORK/ring.orbl" > "$ORBELIN_START_FILE"
start written-by-hand
: > "$ORBELIN_START_FILE"
start latin1-argument "$(printf 'caf\351.orbl')"
start latin1-start-file
SESSION

WORK=$work PROGRAM=$program FINDER=$finder \
    sh "$(dirname "$0")/on_own_display.sh" timeout 120 sh "$work/session.sh"
[ $? -eq 0 ] || fail "the session on the virtual display failed"
if [ -s "$work/failures" ]; then
    while read -r line; do fail "$line"; done < "$work/failures"
fi
cmp -s "$work/latin1-argument.start" "$work/expected-start" ||
    fail "after 'orbelin caf\\351.orbl' the start file holds '$(od -c "$work/latin1-argument.start" 2> /dev/null)'"

if [ $failures -ne 0 ]; then
    echo "program output:"
    cat "$work"/*.log 2> /dev/null
    exit 1
fi
echo "all checks passed"
