#!/bin/sh
# As a new user makes a structure: F2, type dt, A1 and B2 into the editor,
# let a calculator's error report appear over the editor and close it, press
# OK and save under a new name through the file dialog. The saved file must
# hold the typed values: no dialog closing over the editor, no expose and no
# repaint by the window manager may put the old values back into the fields.
# Run by on_x_desktops.sh.
# Usage: editor_keeps_typed_values_session.sh <check_structure>
set -u
checker=$1
. "$HELPERS"
start_desktop

# A start file naming nothing: the program starts with the easy square, whose
# dt, A1 and B2 (0.01, 1, 0.3) differ from the typed ones.
printf '%s' "$WORK/missing.orbl" > "$WORK/Start.orbs"
if start_program; then
    keys F2
    if editor=$(wait_dialog 'Editing of gravon'); then
        focus_window "$editor"
        # The editor's fixed layout: EditDT, EditA1, EditB2, Calculate 1, OK.
        type_into 260 10 0.0125
        type_into 252 50 2.5
        type_into 324 90 0.35
        # Both serial numbers 0 name the heading row: the calculator fails.
        # The editor carries the title "Orbelin" too, so the report is
        # told apart as the window that is new.
        before=$(program_windows '^Orbelin$')
        click_editor 460 316
        if report=$(new_window '^Orbelin$' "$before"); then
            focus_window "$report"
            keys Return
            wait_gone "$report" "the error report did not close"
        else
            fail "the calculator showed no error report"
        fi
        focus_window "$editor"
        click_editor 644 431
        choose_file "$WORK/typed.orbl" 'Save As'
        wait_gone "$editor" "the editor did not close after the save"
        "$checker" "$WORK/typed.orbl" dt=0.0125 A1=2.5 B2=0.35 ||
            fail "the saved structure does not hold the typed values"
    else
        fail "F2 showed no editor"
    fi
    stop_program
fi

stop_desktop
[ $failures -eq 0 ]
