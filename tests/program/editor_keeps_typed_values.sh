#!/bin/sh
# The real program on a virtual X display, as a new user makes a structure:
# F2, type dt, A1 and B2 into the editor, let a calculator's error report
# appear over the editor and close it, press OK and save under a new name
# through the file dialog. The saved file must hold the typed values: no
# dialog closing over the editor, no expose and no repaint by the window
# manager may put the old values back into the fields. Every wait is bounded;
# HOME, the XDG folders and the start file all lie in a temporary folder.
# Usage: editor_keeps_typed_values.sh <orbelin> <check_structure> none|openbox
set -u
program=$1
checker=$2
wm=$3
. "$(dirname "$0")/private_session.sh"
# A start file naming nothing: the program starts with the easy square, whose
# dt, A1 and B2 (0.01, 1, 0.3) differ from the typed ones.
printf '%s' "$work/missing.orbl" > "$work/Start.orbs"

cat > "$work/session.sh" <<'SESSION'
#!/bin/sh
set -u
log() { echo "$*" >> "$WORK/session.log"; }
# Waits up to 10 s until `count` visible windows carry the title `name`.
wait_windows() {
    tries=0
    while [ "$(xdotool search --onlyvisible --name "$1" 2> /dev/null | wc -l)" -ne "$2" ]; do
        tries=$((tries + 1))
        [ $tries -gt 50 ] && return 1
        sleep 0.2
    done
}
# Clicks at (x, y) of the editor's client area and lets the program follow.
click() {
    xdotool mousemove --window "$editor" "$1" "$2" click 1
    sleep 0.3
}
# Replaces a field's text as typed: click, End, erase, type.
type_into() {
    click "$1" "$2"
    xdotool key --clearmodifiers End
    xdotool key --clearmodifiers --repeat 20 BackSpace
    xdotool type --delay 30 "$3"
    sleep 0.3
}

if [ "$WM" = openbox ]; then
    openbox --sm-disable --startup "touch $WORK/wm-ready" > "$WORK/wm.log" 2>&1 &
    wm=$!
    tries=0
    while [ ! -e "$WORK/wm-ready" ] && [ $tries -lt 50 ]; do sleep 0.2; tries=$((tries + 1)); done
    [ -e "$WORK/wm-ready" ] || log "openbox did not start"
fi

QT_QPA_PLATFORM=xcb "$PROGRAM" > "$WORK/program.log" 2>&1 &
pid=$!
status=1
if ! main=$(timeout 20 xdotool search --sync --onlyvisible --name '^Orbelin$' 2> /dev/null | head -n 1); then
    log "the window 'Orbelin' did not appear"
else
    sleep 1
    xdotool windowactivate --sync "$main" 2> /dev/null || xdotool windowfocus --sync "$main"
    xdotool key --clearmodifiers F2
    if ! editor=$(timeout 10 xdotool search --sync --onlyvisible --name "Editing of gravon" 2> /dev/null |
                  head -n 1); then
        log "F2 showed no editor"
    else
        sleep 1
        # The editor's fixed layout: EditDT, EditA1, EditB2, Calculate 1, OK.
        type_into 260 10 0.0125
        type_into 252 50 2.5
        type_into 324 90 0.35
        # Both serial numbers 0 name the heading row: the calculator fails.
        click 460 316
        reported=no
        if wait_windows '^Orbelin$' 2; then
            xdotool key --clearmodifiers Return
            wait_windows '^Orbelin$' 1 && reported=yes || log "the error report did not close"
        else
            log "the calculator showed no error report"
        fi
        sleep 0.5
        click 644 431
        if timeout 10 xdotool search --sync --onlyvisible --name '^Save As$' > /dev/null 2>&1; then
            sleep 0.5
            xdotool key --clearmodifiers ctrl+a
            xdotool type --delay 30 "$WORK/typed.orbl"
            sleep 0.3
            xdotool key --clearmodifiers Return
            if ! wait_windows 'Editing of gravon' 0; then
                log "the editor did not close after the save"
            elif [ $reported = yes ]; then
                status=0
            fi
        else
            log "OK showed no save dialog"
        fi
    fi
fi
kill $pid 2> /dev/null
wait $pid 2> /dev/null
[ "$WM" = openbox ] && kill "$wm" 2> /dev/null
exit $status
SESSION

failures=0
WORK=$work PROGRAM=$program WM=$wm \
    timeout 90 xvfb-run -a -s "-screen 0 1024x768x24" sh "$work/session.sh" || failures=1
cat "$work/session.log" 2> /dev/null
if [ $failures -eq 0 ]; then
    "$checker" "$work/typed.orbl" dt=0.0125 A1=2.5 B2=0.35 || failures=1
fi
if [ $failures -ne 0 ]; then
    echo "FAIL ($wm): the saved structure does not hold the typed values"
    echo "program output:"
    cat "$work/program.log" 2> /dev/null
    exit 1
fi
echo "all checks passed ($wm)"
