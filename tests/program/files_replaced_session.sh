#!/bin/sh
# Files are replaced only where the user agreed: the save dialogs ask before
# replacing a file, and Save writes without asking only to the file the
# structure came from, unchanged since. Run by on_x_desktops.sh.
# Usage: files_replaced_session.sh <write_structure>
set -u
. "$HELPERS"
writer=$1
start_desktop

"$writer" "$WORK/a.orbl" || fail "no sample structure"
head -c 3784 /dev/zero > "$WORK/zeros"
cp "$WORK/zeros" "$WORK/e.orbl"
cp "$WORK/zeros" "$WORK/z.orbl"
printf 'old picture' > "$WORK/pic.png"
touch -d '2001-01-01 00:00:00' "$WORK/a.orbl"
printf '%s' "$WORK/a.orbl" > "$WORK/Start.orbs"

# Ctrl+S must ask for a name ($1 says why) and, cancelled, leave file $2
# holding what $3 holds.
save_asks() {
    focus_main
    keys ctrl+s
    if dialog_shows '^Save As$' "$PATIENCE"; then
        answer '^Save As$' Escape
    else
        fail "Save wrote over $1"
    fi
    cmp -s "$2" "$3" || fail "Save replaced $(basename "$2"): $1"
}

save_as() {
    focus_main
    click_main 20 $(((height - 377) / 2))
    keys Down Down Down Down Down Down Return  # New, Open, Open Run, Open Sweep, Save, Save As
}

if start_program; then
    # Save to the file the structure came from: no question.
    keys ctrl+s
    written() { [ "$(stat -c %Y "$WORK/a.orbl")" -gt 978307200 ]; }
    wait_until written || fail "Save did not write the file it loaded"
    dialog_shows '^Save As$' "$QUIET" && { fail "Save asked for a name for the unchanged file"; keys Escape; }

    # Save As onto an existing file asks; No keeps it.
    save_as
    choose_file "$WORK/e.orbl" 'Save As'
    answer_newest '^Save As$' n
    answer '^Save As$' Escape
    cmp -s "$WORK/e.orbl" "$WORK/zeros" || fail "Save As replaced e.orbl without asking"
    # Yes replaces it.
    save_as
    choose_file "$WORK/e.orbl" 'Save As'
    answer_newest '^Save As$' y
    wait_until cmp -s "$WORK/e.orbl" "$WORK/a.orbl" || fail "Save As with Yes did not replace e.orbl"

    # Export Picture onto an existing file asks.
    focus_main
    keys ctrl+e
    choose_file "$WORK/pic.png" 'Export Picture'
    answer_newest '^Export Picture$' n
    answer '^Export Picture$' Escape
    expect_content "$WORK/pic.png" "old picture" "Export Picture"

    # Another program replaces the current file: Save asks for a name.
    cp "$WORK/zeros" "$WORK/e.tmp" && mv "$WORK/e.tmp" "$WORK/e.orbl"
    save_asks "a file another program had replaced" "$WORK/e.orbl" "$WORK/zeros"
    # Changed in place, same size: asks as well.
    focus_main
    keys F3
    # No file holds the structure in memory any more: Open asks first.
    answer '^Orbelin$' n
    choose_file "$WORK/a.orbl" Open
    printf 'y' | dd of="$WORK/a.orbl" bs=1 seek=6 conv=notrunc 2> /dev/null
    cp "$WORK/a.orbl" "$WORK/a.changed"
    save_asks "a file changed in place by another program" "$WORK/a.orbl" "$WORK/a.changed"

    # The editor's OK onto an existing file asks.
    focus_main
    keys F2
    if editor=$(wait_dialog 'Editing of'); then
        focus_window "$editor"
        keys Return
        choose_file "$WORK/z.orbl" 'Save As'
        answer_newest '^Save As$' n
        answer '^Save As$' Escape
    else
        fail "New showed no editor"
    fi
    cmp -s "$WORK/z.orbl" "$WORK/zeros" || fail "the editor's OK replaced z.orbl without asking"
    stop_program
fi

# A structure file that appeared after start-up fell back to the easy square.
printf '%s' "$WORK/later.orbl" > "$WORK/Start.orbs"
if start_program; then
    cp "$WORK/zeros" "$WORK/later.orbl"
    save_asks "a file that appeared after start-up" "$WORK/later.orbl" "$WORK/zeros"
    stop_program
fi

stop_desktop
[ $failures -eq 0 ]
