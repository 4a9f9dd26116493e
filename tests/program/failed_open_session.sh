#!/bin/sh
# A failed Open, and New whose save dialog and then editor were cancelled,
# change nothing the user sees: from the spiral, the spiral stays and Go
# stays disabled. Run by on_x_desktops.sh.
# Usage: failed_open_session.sh <write_structure>
set -u
. "$HELPERS"
start_desktop

head -c 100 /dev/zero > "$WORK/short.orbl"
# No start file: the spiral.
if start_program; then
    steady_look "$WORK/before.png"
    for chosen in "$WORK/missing.orbl" "$WORK/short.orbl"; do
        focus_main
        keys F3
        choose_file "$chosen" Open
        # The error report; the window, drawn again, looks as before.
        answer '^Orbelin$' Return
        wait_until looks_like "$WORK/before.png" "$WORK/after.png" ||
            fail "the window changed after a failed Open of $(basename "$chosen")"
    done
    focus_main
    keys F2
    if editor=$(wait_dialog 'Editing of'); then
        focus_window "$editor"
        keys Return
        answer '^Save As$' Escape
        # The editor stays open after its file dialog is cancelled.
        focus_window "$editor"
        keys Escape
    else
        fail "New showed no editor"
    fi
    wait_until looks_like "$WORK/before.png" "$WORK/after.png" ||
        fail "the window changed after New whose save was cancelled"
    stop_program
fi

stop_desktop
[ $failures -eq 0 ]
