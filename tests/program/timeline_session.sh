#!/bin/sh
# The timeline of the real program, as a user drives it: a run taken back to
# its first step and saved is the file it started from; a run taken back and
# run on reaches the same state at the same step; the timeline opened again
# after the main window moved lies beside it again, on the screen; a run
# recorded by orbelin-replay opens, and its last step saves as replay's OUT.
# What ends a window is timeline_recovery_session.sh's. Run by
# on_x_desktops.sh.
# Usage: timeline_session.sh <write_structure> <orbelin-replay>
set -u
writer=$1
replay=$2
. "$HELPERS"
start_desktop

# Writes the structure record of the frame of step $1 in run file $2 to $3.
frame_record() {
    frames=$((($(stat -c %s "$2") - 64) / 3808))
    k=0
    while [ $k -lt "$frames" ]; do
        if [ "$(frame_step "$2" $k)" = "$1" ]; then
            dd if="$2" of="$3" bs=1 skip=$((64 + k * 3808 + 16)) count=3784 2> /dev/null
            return 0
        fi
        k=$((k + 1))
    done
    return 1
}

# Presses the keys $@ and Alt+C in the timeline and at once clicks Go's
# place in the main window, with no pause between, as a quick user does.
continue_and_go() {
    xdotool key --clearmodifiers --delay 30 "$@" alt+c \
        mousemove --window "$window" 548 $((height - 19)) click 1
}

# Whether windows $1 and $2 overlap on the screen.
overlap() {
    geometry_of "$1"
    ax=$X ay=$Y aw=$WIDTH ah=$HEIGHT
    geometry_of "$2"
    [ $ax -lt $((X + WIDTH)) ] && [ $X -lt $((ax + aw)) ] && [ $ay -lt $((Y + HEIGHT)) ] && [ $Y -lt $((ay + ah)) ]
}

# Whether window $1 lies whole on the screen.
on_screen() {
    eval "$(xdotool getdisplaygeometry --shell)"
    screen_w=$WIDTH screen_h=$HEIGHT
    geometry_of "$1"
    [ $X -ge 0 ] && [ $Y -ge 0 ] && [ $((X + WIDTH)) -le $screen_w ] && [ $((Y + HEIGHT)) -le $screen_h ]
}

# Opens the timeline with Ctrl+T; it must take the keyboard focus itself.
open_timeline() {
    focus_main
    keys ctrl+t
    if ! timeline=$(wait_dialog '^Timeline$'); then
        fail "Ctrl+T showed no timeline"
        return 1
    fi
    happens_within 3 holds_focus "$timeline" || fail "the timeline did not take the keyboard focus"
    focus_window "$timeline"
}

"$writer" "$WORK/a.orbl" || fail "no sample structure"
cp "$WORK/a.orbl" "$WORK/a.before"
printf '%s' "$WORK/a.orbl" > "$WORK/Start.orbs"

# One window through the cases below, each starting from where the one
# before left the run.
if start_program; then
    # Step 200, reached again from step 100: the same state as the first
    # time. Go is clicked right after Alt+C, as a user does.
    run_past 200
    frame_record 200 "$(history_file)" "$WORK/first200.bin" || fail "no frame of step 200"
    open_timeline
    continue_and_go ctrl+g 1 0 0 Return
    wait_until history_reaches 200 || fail "Go right after Alt+C at step 100 ran no run to step 200"
    click_go
    open_timeline
    keys ctrl+g 2 0 0 Return alt+c
    focus_main
    keys ctrl+s
    file_changed_from "$WORK/a.orbl" "$WORK/a.before" || fail "Ctrl+S did not save step 200"
    cmp -s "$WORK/a.orbl" "$WORK/first200.bin" || fail "step 200 run again from step 100 is not step 200 of the first run"

    # Closed, the main window moved over the place it had, opened again: the
    # timeline goes beside the main window again, not over it.
    if open_timeline; then
        geometry_of "$timeline"
        old_x=$X old_y=$Y
        keys ctrl+w
        wait_until window_gone "$timeline" || fail "Ctrl+W did not close the timeline"
        xdotool windowmove --sync "$window" "$old_x" "$old_y" 2> /dev/null
        sleep "$SETTLE"
        open_timeline
        # Watched while the keys below go on.
        watch_for 3 overlap "$window" "$timeline"
        # The main window's Alt keys move through the run: Alt+Home shows
        # step 0, and Alt+C there continues from it.
        focus_main
        keys alt+Home
        focus_window "$timeline"
        keys alt+c
        focus_main
        save_with_ctrl_s "$WORK/a.orbl" "after Alt+Home"
        cmp -s "$WORK/a.orbl" "$WORK/a.before" || fail "Alt+Home in the main window did not show step 0"
        watched && fail "the timeline opened again over the main window"
        on_screen "$timeline" || fail "the timeline opened again off the screen"
    fi

    # File > Open Run… shows the run-file dialog, not the structure one.
    focus_main
    click_main 15 10
    keys Down Down Down Return
    if dialog=$(wait_dialog '^Open Run$'); then
        focus_window "$dialog"
        keys Escape
        wait_gone "$dialog" "the Open Run dialog did not close"
    else
        fail "File > Open Run showed no run-file dialog"
    fi

    # Back to the first step, continued and saved: the file the run started
    # from.
    run_past 200
    open_timeline
    keys Home alt+c
    focus_main
    save_with_ctrl_s "$WORK/a.orbl" "at step 0"
    cmp -s "$WORK/a.orbl" "$WORK/a.before" || fail "step 0 saved is not the file the run started from"
    # What the window holds is what the file holds: no question at closing.
    focus_main
    keys alt+x
    program_ended 10 || fail "closing asked about a structure just saved"
    stop_program
    [ -z "$(history_file)" ] || fail "the run file of the window is left after it closed"
fi

# A run of orbelin-replay, opened from the command line: its last step saves
# as replay's OUT.
cp "$WORK/a.before" "$WORK/a.orbl"
"$replay" "$WORK/a.orbl" "$WORK/out.orbl" --steps 250 --record "$WORK/run.orbr" --every 50 --quiet ||
    fail "orbelin-replay failed"
if start_program "$WORK/run.orbr"; then
    if timeline=$(wait_dialog '^Timeline$'); then
        focus_window "$timeline"
        keys Home End alt+c
        focus_main
        keys ctrl+s
        choose_file "$WORK/saved.orbl" 'Save As'
        wait_until [ -e "$WORK/saved.orbl" ] || fail "Save asked for no name"
        cmp -s "$WORK/saved.orbl" "$WORK/out.orbl" || fail "the run's last step saved is not orbelin-replay's OUT"
    else
        fail "opening a run file showed no timeline"
    fi
    stop_program
fi

stop_desktop
[ $failures -eq 0 ]
