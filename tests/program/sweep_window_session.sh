#!/bin/sh
# The Sweep window of the real program, as a user drives it: a sweep made by
# the Python package opens from the command line beside the main window; the
# arrow keys take the cursor to a cell and Enter runs that cell again in the
# main window, every step kept in its timeline; Ctrl+S then asks a name and
# saves the very bytes the sweep kept for that run. Run by on_x_desktops.sh.
# Usage: sweep_window_session.sh <python package folder> <ring example>
set -u
package=$1
ring=$2
. "$HELPERS"
start_desktop

# Whether windows $1 and $2 overlap on the screen.
overlap() {
    geometry_of "$1"
    ax=$X ay=$Y aw=$WIDTH ah=$HEIGHT
    geometry_of "$2"
    [ $ax -lt $((X + WIDTH)) ] && [ $X -lt $((ax + aw)) ] && [ $ay -lt $((Y + HEIGHT)) ] && [ $Y -lt $((ay + ah)) ]
}

# Whether the window's run file starts at step 0 and has reached step $1.
history_spans() {
    history_reaches "$1" && [ "$(frame_step "$(history_file)" 0)" = 0 ]
}

# A 2 x 2 sweep of the ring of taons over C2 (up) and A2 (across), 80 steps.
PYTHONPATH=$package /usr/bin/python3 -c '
import sys, orbelin
ring = orbelin.load(sys.argv[1])
ring.dt = "0.006"
orbelin.sweep(ring, {"C2": ["0.62", "0.64"], "A2": ["2", "6"]}, 80, kind="taon", out=sys.argv[2])
' "$ring" "$WORK/sweep" > "$WORK/sweep.log" 2>&1 || fail "the Python package made no sweep: $(cat "$WORK/sweep.log")"

if start_program "$WORK/sweep"; then
    if sweep=$(wait_dialog '^Sweep'); then
        overlap "$window" "$sweep" && fail "the Sweep window opened over the main window"
        focus_window "$sweep"
        # From the first cell (A2=2, C2=0.62): across to A2=6, up to
        # C2=0.64, run 3; Enter runs it in the main window.
        keys Right Up Return
        wait_until history_spans 80 || fail "Enter ran no run of 80 steps from step 0 in the main window"
        focus_main
        keys ctrl+s
        choose_file "$WORK/cell.orbl" 'Save As'
        wait_until test -s "$WORK/cell.orbl" || fail "Ctrl+S saved nothing"
        cmp -s "$WORK/cell.orbl" "$WORK/sweep/3.orbl" || fail "the cell run again is not the sweep's end state 3.orbl"
        # Saved: closing asks nothing.
        focus_main
        keys alt+x
        program_ended 10 || fail "closing asked about a structure just saved"
    else
        fail "orbelin FOLDER showed no Sweep window"
    fi
    stop_program
fi

stop_desktop
[ $failures -eq 0 ]
