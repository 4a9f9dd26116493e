#!/bin/sh
# The commentary box as a user meets it: closing the window and opening
# other structures never lose typed text, nor save it as another file's
# commentary. Run by on_x_desktops.sh.
# Usage: commentary_kept_session.sh <write_structure>
set -u
. "$HELPERS"
writer=$1
start_desktop

"$writer" "$WORK/a.orbl" && "$writer" "$WORK/b.orbl" && "$writer" "$WORK/c.orbl" || fail "no sample structures"
printf 'about a' > "$WORK/a..txt"
printf 'about c' > "$WORK/c..txt"
"$writer" "$WORK/w.orbl"
mkdir "$WORK/w..txt" # the commentary of w.orbl cannot be written

# Closing with a changed commentary: Cancel keeps the window, Yes saves.
printf '%s' "$WORK/a.orbl" > "$WORK/Start.orbs"
if start_program; then
    enter_commentary
    type_text " more"
    keys alt+x
    answer '^Orbelin$' Escape
    program_ended "$QUIET" && fail "Cancel on closing ended the program"
    expect_content "$WORK/a..txt" "about a" "Cancel on closing"
    focus_main
    keys alt+x
    answer '^Orbelin$' Return
    program_ended "$PATIENCE" || fail "Yes on closing did not end the program"
    expect_content "$WORK/a..txt" "about a more" "Yes on closing"
    stop_program
fi

# No closes without saving; under a window manager through its close box.
if start_program; then
    enter_commentary
    type_text " dropped"
    if [ "$DESKTOP" = openbox ]; then keys alt+F4; else keys alt+x; fi
    answer '^Orbelin$' n
    program_ended "$PATIENCE" || fail "No on closing did not end the program"
    expect_content "$WORK/a..txt" "about a more" "No on closing"
    stop_program
fi

# A save that fails is reported, and the window stays open.
printf '%s' "$WORK/w.orbl" > "$WORK/Start.orbs"
if start_program; then
    enter_commentary
    type_text " lost?"
    keys alt+x
    answer '^Orbelin$' Return
    # The error report over the window.
    answer '^Orbelin$' Return
    program_ended "$QUIET" && fail "closing went on after the commentary could not be saved"
    focus_main
    keys alt+x
    answer '^Orbelin$' n
    program_ended "$PATIENCE" || fail "No on closing did not end the program"
    stop_program
fi

# Open, Taons and New ask about the typed text first and save it beside its
# own structure; afterwards the box shows the new structure's commentary.
printf '%s' "$WORK/a.orbl" > "$WORK/Start.orbs"
if start_program; then
    enter_commentary
    type_text " typed"
    keys F3
    answer '^Orbelin$' Return
    choose_file "$WORK/b.orbl" Open
    expect_content "$WORK/a..txt" "about a more typed" "text typed for a.orbl before Open"
    expect_content "$WORK/b..txt" "<missing>" "Open of b.orbl"
    # The box's text was replaced by the load, so leaving it asks again.
    leave_commentary
    answer '^Orbelin$' n

    # b.orbl has no commentary: the box shows "No Comment".
    enter_commentary
    type_text "X"
    keys F3
    answer '^Orbelin$' Return
    choose_file "$WORK/c.orbl" Open
    expect_content "$WORK/b..txt" "No CommentX" "text typed for b.orbl before Open"
    expect_content "$WORK/c..txt" "about c" "Open of c.orbl"
    leave_commentary
    answer '^Orbelin$' n

    # No keeps the file; "Taons" reloads c.orbl and shows its commentary.
    enter_commentary
    type_text "Y"
    keys F5
    answer '^Orbelin$' n
    expect_content "$WORK/c..txt" "about c" "No before Taons"
    leave_commentary
    answer '^Orbelin$' n
    enter_commentary
    type_text "Z"
    keys F2
    answer '^Orbelin$' Return
    expect_content "$WORK/c..txt" "about cZ" "text typed before New"
    # The editor: OK saves under a new name.
    if editor=$(wait_dialog 'Editing of'); then
        xdotool windowfocus --sync "$editor" 2> /dev/null
        xdotool mousemove --window "$editor" 640 430 click 1
        choose_file "$WORK/d.orbl" 'Save As'
    else
        fail "New showed no editor"
    fi
    wait_until test -s "$WORK/d.orbl" || fail "the editor's OK wrote no d.orbl"
    leave_commentary
    answer '^Orbelin$' n
    enter_commentary
    type_text "V"
    keys alt+x
    answer '^Orbelin$' Return
    program_ended "$PATIENCE" || fail "Yes on closing did not end the program"
    expect_content "$WORK/d..txt" "No CommentV" "the commentary after New"
    expect_content "$WORK/c..txt" "about cZ" "c.orbl's commentary after New"
    stop_program
fi

# A file named on the command line shows its own commentary.
printf '%s' "$WORK/a.orbl" > "$WORK/Start.orbs"
rm -f "$WORK/b..txt"
if start_program "$WORK/b.orbl"; then
    enter_commentary
    type_text "Q"
    keys alt+x
    answer '^Orbelin$' Return
    program_ended "$PATIENCE" || fail "Yes on closing did not end the program"
    expect_content "$WORK/b..txt" "No CommentQ" "the commentary of a file named on the command line"
    stop_program
fi

stop_desktop
[ $failures -eq 0 ]
