#!/bin/sh
# Closing and replacing never drop a structure or a commentary unasked: a
# run or an editor change makes closing ask "The structure was changed. Save
# it?" (one question with the commentary's when both are unsaved); a
# cancelled close is forgotten; Cancel on "The text was changed. Save now?"
# stops Open; a commentary saved by another program meanwhile is not
# replaced unasked. Run by on_x_desktops.sh.
# Usage: unsaved_work_kept_session.sh <write_structure>
set -u
writer=$1
. "$HELPERS"
start_desktop

# Turns the helpers to the program $1 with main window $2, raised over the
# other program's window.
use_program() {
    pid=$1 window=$2
    xdotool windowraise "$window"
    sleep 0.5
}

# Waits for a question of the program $pid titled $1 (not one of the other
# program's windows) and answers it with the keys that follow.
answer_own() {
    title=$1
    shift
    if ! question=$(new_window "$title" ""); then
        fail "no window '$title' appeared"
        return 1
    fi
    focus_window "$question"
    keys "$@"
    window_gone_within "$question" 5
}

# The close box under a window manager, Alt+X on a bare display.
close_window() {
    focus_main
    if [ "$DESKTOP" = openbox ]; then
        # Alt+F4 goes to the window openbox holds active.
        tries=0
        while [ $tries -lt 40 ] && [ "$(xdotool getactivewindow 2> /dev/null)" != "$window" ]; do
            sleep 0.25
            tries=$((tries + 1))
        done
        keys alt+F4
    else
        keys alt+x
    fi
}

"$writer" "$WORK/a.orbl" || fail "no sample structure"
printf 'about a' > "$WORK/a..txt"
cp "$WORK/a.orbl" "$WORK/a.before"

# A structure nothing was done to closes without a question.
printf '%s' "$WORK/a.orbl" > "$WORK/Start.orbs"
if start_program; then
    focus_main
    keys alt+x
    if ! program_ended 10; then
        if dialog_shows '^Orbelin$' 1; then
            fail "closing an unchanged structure asked a question"
        else
            fail "closing an unchanged structure did not end the program"
        fi
    fi
    stop_program
fi

# After a run, with typed commentary: one question for both. Cancel keeps
# the window, and the close is forgotten: a later Go and Stop do not end the
# program. No ends it and saves nothing.
if start_program; then
    enter_commentary
    type_text " typed"
    leave_commentary
    answer '^Orbelin$' n
    click_go
    wait_until history_reaches 1 || fail "Go ran no run"
    keys alt+x
    answer '^Orbelin$' Escape
    # Watched while the run is stopped and started again.
    watch_for 3 program_gone
    cancelled=$watcher
    cmp -s "$WORK/a.orbl" "$WORK/a.before" || fail "Cancel on closing saved the structure"
    click_go
    sleep 1
    click_go
    watch_for "$QUIET" program_gone
    dialog_shows '^Orbelin$' "$QUIET" && fail "a cancelled close came back after Go and Stop"
    watched && fail "a cancelled close ended the program after Go and Stop"
    watched "$cancelled" && fail "Cancel on closing after a run ended the program"
    close_window
    answer '^Orbelin$' n
    program_ended 10 || fail "No on closing did not end the program"
    cmp -s "$WORK/a.orbl" "$WORK/a.before" || fail "No on closing saved the structure"
    expect_content "$WORK/a..txt" "about a" "No on closing"
    stop_program
fi

# After a run, Yes saves the structure and ends the program.
if start_program; then
    click_go
    wait_until history_reaches 1 || fail "Go ran no run"
    click_go
    close_window
    answer '^Orbelin$' Return
    program_ended 10 || fail "Yes on closing after a run did not end the program"
    cmp -s "$WORK/a.orbl" "$WORK/a.before" && fail "Yes on closing did not save the structure"
    stop_program
fi

# An editor change left with Cancel is a change too.
cp "$WORK/a.before" "$WORK/a.orbl"
if start_program; then
    keys F2
    if editor=$(wait_dialog 'Editing of'); then
        focus_window "$editor"
        # X of slot 1, then Submit, then Cancel.
        xdotool mousemove --window "$editor" 348 234 click 1
        keys End
        type_text 5
        xdotool mousemove --window "$editor" 288 407 click 1
        keys Escape
        window_gone_within "$editor" || fail "Esc did not close the editor"
        close_window
        answer '^Orbelin$' n
        program_ended 10 || fail "No on closing after an editor change did not end the program"
        cmp -s "$WORK/a.orbl" "$WORK/a.before" || fail "No on closing after an editor change saved"
    else
        fail "F2 showed no editor"
    fi
    stop_program
fi

# Cancel (Esc) on the commentary question stops Open and keeps the text.
if start_program; then
    enter_commentary
    type_text " kept"
    keys F3
    answer '^Orbelin$' Escape
    dialog_shows '^Open$' "$QUIET" && fail "Cancel on the commentary question went on to Open"
    expect_content "$WORK/a..txt" "about a" "Cancel before Open"
    focus_main
    keys alt+x
    answer '^Orbelin$' Return
    program_ended 10 || fail "Yes on closing did not end the program"
    expect_content "$WORK/a..txt" "about a kept" "the text kept through a cancelled Open"
    stop_program
fi

# Two windows on one structure: B saves its commentary after A saved its
# own. B is asked; No keeps A's text in the file and B's text unsaved.
printf 'about a' > "$WORK/a..txt"
if start_program; then
    pidA=$pid windowA=$window
    if start_program; then
        pidB=$pid windowB=$window
        use_program "$pidA" "$windowA"
        enter_commentary
        type_text " from A"
        leave_commentary
        answer_own '^Orbelin$' Return
        expect_content "$WORK/a..txt" "about a from A" "the commentary saved by A"
        use_program "$pidB" "$windowB"
        enter_commentary
        type_text " from B"
        leave_commentary
        answer_own '^Orbelin$' Return
        # The question whether to replace A's text.
        answer_own '^Orbelin$' n
        expect_content "$WORK/a..txt" "about a from A" "B's save after A's"
        # B's text is still unsaved: closing asks, and Yes replaces now.
        focus_main
        keys alt+x
        answer_own '^Orbelin$' Return
        answer_own '^Orbelin$' Return
        program_ended 10 || fail "B did not end after its commentary was saved"
        expect_content "$WORK/a..txt" "about a from B" "B's save confirmed"
        stop_program
    fi
    use_program "$pidA" "$windowA"
    stop_program
fi

stop_desktop
[ $failures -eq 0 ]
