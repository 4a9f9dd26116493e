#!/bin/sh
# A failure of the start-up is reported over the main window once it shows;
# after a dialog closes the main window takes keys again without a click,
# also on a bare display; the editor cannot be maximized. Run by
# on_x_desktops.sh.
# Usage: dialogs_give_keys_back_session.sh
set -u
. "$HELPERS"
start_desktop

# The window, in decimal, that X window $1 is a dialog of; empty for none.
transient_for() {
    id=$(xprop -id "$1" WM_TRANSIENT_FOR 2> /dev/null | sed -n 's/.*window id # \(0x[0-9a-fA-F]*\).*/\1/p')
    [ -n "$id" ] && printf '%d\n' "$id"
}

# Whether two windows titled "Orbelin" show at once: the main window and the
# error report over it; sets $window and $report.
report_over_main() {
    window= report=
    for w in $(xdotool search --all --onlyvisible --pid "$pid" --name '^Orbelin$' 2> /dev/null); do
        if [ -n "$(transient_for "$w")" ]; then report=$w; else window=$w; fi
    done
    [ -n "$window" ] && [ -n "$report" ]
}

# F2 sent to whatever has the keyboard must reach the main window: the
# editor opens. $1 says after what.
f2_reaches_main() {
    keys F2
    if ! editor=$(wait_dialog 'Editing'); then
        fail "after $1, F2 did not reach the main window"
        return 1
    fi
    return 0
}

# A start file naming a file too short to be a structure: the report of it
# comes once the main window shows, as that window's dialog.
head -c 100 /dev/zero > "$WORK/short.orbl"
printf '%s' "$WORK/short.orbl" > "$ORBELIN_START_FILE"
"$PROGRAM" >> "$WORK/program.log" 2>&1 &
pid=$!
if ! wait_until report_over_main; then
    fail "the start-up's error report did not show over the main window"
    stop_program
    stop_desktop
    exit 1
fi
[ "$(transient_for "$report")" = "$window" ] || fail "the error report belongs to no main window"
window_size "$window"
height=$HEIGHT

# Closed with a key, then F2 with no click in between.
focus_window "$report"
keys Return
wait_gone "$report" "the error report did not close after Return"
f2_reaches_main "the error report closed" && {
    # The editor keeps its size: the same smallest and largest size, and no
    # maximize action offered by the window manager.
    hints=$(xprop -id "$editor" WM_NORMAL_HINTS 2> /dev/null)
    smallest=$(printf '%s\n' "$hints" | sed -n 's/.*minimum size: //p')
    largest=$(printf '%s\n' "$hints" | sed -n 's/.*maximum size: //p')
    [ -n "$smallest" ] && [ "$smallest" = "$largest" ] ||
        fail "the editor's size is not fixed (smallest '$smallest', largest '$largest')"
    if [ "$DESKTOP" = openbox ]; then
        actions=$(xprop -id "$editor" _NET_WM_ALLOWED_ACTIONS 2> /dev/null)
        case "$actions" in
        *_NET_WM_ACTION_RESIZE* | *_NET_WM_ACTION_MAXIMIZE*) fail "the editor may be resized or maximized: $actions" ;;
        esac
    fi
    focus_window "$editor"
    keys Escape
    wait_gone "$editor" "the editor did not close after Escape"
    f2_reaches_main "the editor closed" && {
        focus_window "$editor"
        keys Escape
        wait_gone "$editor" "the editor did not close after Escape"
    }
}

stop_program
stop_desktop
[ $failures -eq 0 ]
