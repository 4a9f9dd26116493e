#!/bin/sh
# The timeline's run kept through what ends a window, as a user meets it: a
# run killed with SIGKILL comes back at the next start with its whole
# timeline, its typed commentary and its file name; a history opened by name
# stays; a full cache keeps what is on disk and the window says so. Run by
# on_x_desktops.sh.
# Usage: timeline_recovery_session.sh <write_structure>
set -u
writer=$1
. "$HELPERS"
start_desktop

"$writer" "$WORK/a.orbl" || fail "no sample structure"
cp "$WORK/a.orbl" "$WORK/a.before"
printf '%s' "$WORK/a.orbl" > "$WORK/Start.orbs"

# Answers the question the program asks at its start with the keys $@. It
# is titled as the main window: of the program's windows so titled, the
# newest (the highest id) is the question, the first the main window.
answer_start_question() {
    titled() { xdotool search --all --onlyvisible --pid "$pid" --name '^Orbelin$' 2> /dev/null | sort -n; }
    asked() { [ "$(titled | wc -l)" -ge 2 ]; }
    if ! wait_until asked; then
        fail "the start asked nothing about the run left behind"
        return 1
    fi
    window=$(titled | head -n 1)
    question=$(titled | tail -n 1)
    # A window manager may hand the focus to the modal question by itself
    # and refuse a request for it; the keys show where they went.
    xdotool windowactivate "$question" 2> /dev/null || xdotool windowfocus "$question" 2> /dev/null
    happens_within 3 holds_focus "$question" || true
    sleep "$SETTLE"
    keys "$@"
    wait_gone "$question" "the question at the start did not close after $*"
}

# The structure record of the last frame of run file $1, to $2; prints its step.
last_frame() {
    frames=$((($(stat -c %s "$1") - 64) / 3808))
    dd if="$1" of="$2" bs=1 skip=$((64 + (frames - 1) * 3808 + 16)) count=3784 2> /dev/null
    frame_step "$1" $((frames - 1))
}

# Killed mid-run with typed commentary: the next start offers the run back;
# Restore shows its last step under its file name, step 0 is still there,
# Home Alt+C Ctrl+Z brings the run back, and the commentary is as typed.
cp "$WORK/a.before" "$WORK/a.orbl"
printf '%s' "$WORK/a.orbl" > "$WORK/Start.orbs"
if start_program; then
    click_go
    wait_until history_reaches 300 || fail "the run did not reach step 300"
    # Typed while the run goes on, and not left.
    enter_commentary
    type_text "typed before the kill"
    wait_until grep -qF "typed before the kill" "$XDG_CACHE_HOME"/orbelin/history-*.note ||
        fail "the typed commentary is not kept beside the history"
    kill -9 "$pid"
    wait "$pid" 2> /dev/null
    left=$(history_file)
    [ -n "$left" ] || fail "the killed window left no history"
    cp "$left" "$WORK/left.orbr"
    last=$(last_frame "$WORK/left.orbr" "$WORK/last.bin")
    if launch_program; then
        answer_start_question Return
        if timeline=$(wait_dialog '^Timeline$'); then
            # The last step, saved under the file name it had.
            focus_main
            save_with_ctrl_s "$WORK/a.orbl" "after Restore"
            cmp -s "$WORK/a.orbl" "$WORK/last.bin" || fail "Restore did not bring back step $last"
            # The whole timeline: step 0 is the file the run started from.
            focus_window "$timeline"
            keys Home alt+c
            focus_main
            save_with_ctrl_s "$WORK/a.orbl" "at step 0"
            cmp -s "$WORK/a.orbl" "$WORK/a.before" || fail "step 0 of the restored run is not where it started"
            # Ctrl+Z: the run is back as it was before Alt+C.
            focus_main
            keys ctrl+z
            save_with_ctrl_s "$WORK/a.orbl" "after Ctrl+Z"
            cmp -s "$WORK/a.orbl" "$WORK/last.bin" || fail "Ctrl+Z did not bring the run back to step $last"
            # The commentary as typed: closing asks about it, Yes saves it.
            focus_main
            keys alt+x
            answer '^Orbelin$' Return
            program_ended 10 || fail "the window did not close"
            grep -lF "typed before the kill" "$WORK"/a.* > /dev/null 2>&1 ||
                fail "the typed commentary did not come back with the run"
        else
            fail "Restore showed no timeline"
        fi
        stop_program
    fi
fi

# A history opened by name is read, never deleted: offered at the start
# (Later), then opened from the command line.
cp "$WORK/a.before" "$WORK/a.orbl"
if start_program; then
    run_past 150
    left=$(history_file)
    kill -9 "$pid"
    wait "$pid" 2> /dev/null
    if launch_program "$left"; then
        answer_start_question Escape
        wait_dialog '^Timeline$' > /dev/null || fail "the history opened by name showed no timeline"
        [ -e "$left" ] || fail "opening the history by name deleted it"
        focus_main
        keys alt+x
        answer '^Orbelin$' n
        program_ended 10 || fail "the window did not close"
        [ -e "$left" ] || fail "the history opened by name is gone after the window closed"
    fi
    rm -f "$XDG_CACHE_HOME"/orbelin/history-*
fi

# A full cache (a 20 MB file system, all but half a megabyte of it taken,
# which the run fills within a second or so): what is on disk stays
# readable, the window says once that earlier steps are no longer kept, and
# recording takes up again once there is room.
if mount -t tmpfs -o size=20m tmpfs "$XDG_CACHE_HOME" 2> /dev/null; then
    mkdir -m 700 "$XDG_CACHE_HOME/orbelin"
    dd if=/dev/zero of="$XDG_CACHE_HOME/filler" bs=64K count=312 2> /dev/null
    cp "$WORK/a.before" "$WORK/a.orbl"
    : > "$WORK/program.log"
    if start_program; then
        click_go
        wait_until grep -q "Earlier steps are no longer being kept: No space left on device" "$WORK/program.log" ||
            fail "the window did not say that earlier steps are no longer kept"
        file=$(history_file)
        size=$(stat -c %s "$file")
        [ $(((size - 64) % 3808)) -eq 0 ] && [ "$size" -gt 64 ] || fail "the history on disk is not whole frames ($size bytes)"
        step=$(frame_step "$file" $(((size - 64) / 3808 - 1)))
        rm -f "$XDG_CACHE_HOME/filler"
        wait_until history_reaches $((step + 100)) || fail "recording did not take up again once there was room"
        click_go
        [ "$(grep -c "Earlier steps are no longer being kept" "$WORK/program.log")" -eq 1 ] ||
            fail "the window said it more than once"
        [ "$(frame_step "$file" 0)" = 0 ] || fail "the beginning of the run is gone"
        stop_program
    fi
    umount "$XDG_CACHE_HOME"
else
    echo "timeline_session: cannot mount a small file system here (not root); the full cache case is left out" >&2
fi

stop_desktop
[ $failures -eq 0 ]
