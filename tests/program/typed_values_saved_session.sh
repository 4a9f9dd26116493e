#!/bin/sh
# What the user types reaches the file: a dt typed into the main window is
# the one Ctrl+S and the editor use without leaving the field first; after
# the editor closes, the main window's dt field shows what the model holds;
# an OK of the editor that fails keeps the editor open with every field as
# typed. Run by on_x_desktops.sh.
# Usage: typed_values_saved_session.sh <write_structure> <check_structure>
set -u
writer=$1
checker=$2
. "$HELPERS"
start_desktop

# Replaces the text of the main window's EditDT as typed, and leaves the
# focus in it.
type_dt() {
    focus_main
    click_main 657 $((height - 61))
    keys End
    xdotool key --clearmodifiers --repeat 20 BackSpace
    type_text "$1"
}

# Opens the editor with F2; $editor names it.
open_editor() {
    focus_main
    keys F2
    if ! editor=$(wait_dialog 'Editing of'); then
        fail "F2 showed no editor"
        return 1
    fi
    focus_window "$editor"
}

# Waits for the error report over the editor and closes it with Enter.
close_report() {
    if ! report=$(new_window '^Orbelin$' "$1"); then
        fail "$2: no error report appeared"
        return 1
    fi
    focus_window "$report"
    keys Return
    window_gone_within "$report" || fail "$2: the error report did not close"
}

"$writer" "$WORK/a.orbl" || fail "no sample structure"
cp "$WORK/a.orbl" "$WORK/a.before"
printf '%s' "$WORK/a.orbl" > "$WORK/Start.orbs"
if start_program; then
    # Ctrl+S while the typed dt still has the focus saves the typed dt.
    type_dt 0.005
    keys ctrl+s
    file_changed_from "$WORK/a.orbl" "$WORK/a.before" || fail "Ctrl+S in the dt field saved the old dt"
    "$checker" "$WORK/a.orbl" dt=0.005 || fail "Ctrl+S did not save the typed dt"

    # F2 while the typed dt has the focus: the editor starts from it.
    type_dt 0.007
    if open_editor; then
        click_editor 644 431
        choose_file "$WORK/b.orbl" 'Save As'
        window_gone_within "$editor" || fail "the editor did not close after its OK"
        "$checker" "$WORK/b.orbl" dt=0.007 || fail "the editor did not start from the typed dt"
    fi

    # The editor's Save As takes its dt into the model; after Cancel the
    # main window's field shows it, so leaving the field keeps it.
    if open_editor; then
        type_into 260 10 0.0033
        click_editor 377 407
        choose_file "$WORK/copy.orbl" 'Save As'
        # The editor stays open: the file is there once written.
        wait_until test -s "$WORK/copy.orbl" || fail "the editor's Save As wrote no file"
        "$checker" "$WORK/copy.orbl" dt=0.0033 || fail "the editor's Save As did not save its dt"
        focus_window "$editor"
        keys Escape
        window_gone_within "$editor" || fail "Esc did not close the editor"
        focus_main
        click_main 657 $((height - 61))
        cp "$WORK/b.orbl" "$WORK/b.before"
        keys Tab ctrl+s
        file_changed_from "$WORK/b.orbl" "$WORK/b.before" || fail "Ctrl+S after the editor's Cancel did not save"
        "$checker" "$WORK/b.orbl" dt=0.0033 || fail "after the editor's Cancel the dt field put the old dt back"
    fi

    # An OK that fails keeps the editor open with what was typed: a field
    # that is no number (the report, then the focus on that field), a
    # cancelled name, a save that fails.
    if open_editor; then
        type_into 260 10 0.0125
        type_into 324 130 1e
        before=$(program_windows '^Orbelin$')
        keys Return
        if close_report "$before" "OK with C2 '1e'"; then
            window_shows "$editor" || fail "the editor closed after OK with an invalid C2"
            focus_window "$editor"
            # The focus is back on C2: its text is selected.
            type_text 0.5
            keys Return
            if names=$(new_window '^Save As$' ""); then
                focus_window "$names"
                keys Escape
                window_gone_within "$names" || fail "Esc did not close the file dialog"
                window_shows "$editor" || fail "the editor closed after its file dialog was cancelled"
            else
                fail "OK with every field a number asked no file name"
            fi
            # A pipe is no file a structure may replace, not even for root.
            mkfifo "$WORK/pipe.orbl"
            focus_window "$editor"
            before=$(program_windows '^Orbelin$')
            click_editor 644 431
            choose_file "$WORK/pipe.orbl" 'Save As'
            # The file dialog asks before it replaces what is there.
            answer_newest '^Save As$' y
            close_report "$before" "a save onto a pipe"
            window_shows "$editor" || fail "the editor closed after a failed save"
            focus_window "$editor"
            click_editor 644 431
            choose_file "$WORK/c.orbl" 'Save As'
            window_gone_within "$editor" || fail "the editor did not close after a save that worked"
            "$checker" "$WORK/c.orbl" dt=0.0125 C2=0.5 || fail "the typed values did not reach the file"
        fi
    fi
    stop_program
fi

stop_desktop
[ $failures -eq 0 ]
