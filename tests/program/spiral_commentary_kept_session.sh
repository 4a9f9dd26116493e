#!/bin/sh
# The spiral's commentary is kept in the user's data folder: typed at a first
# start from one folder, it is there again at a start from another, and no
# working folder gets a file. Run by on_x_desktops.sh.
# Usage: spiral_commentary_kept_session.sh
set -u
. "$HELPERS"
start_desktop

kept="$XDG_DATA_HOME/orbelin/ZivazuVe.txt"
mkdir -p "$WORK/first" "$WORK/second"
rm -f "$ORBELIN_START_FILE"

# No start file: the spiral. Typed commentary saved on leaving the box.
cd "$WORK/first" || exit 1
if start_program; then
    enter_commentary
    keys ctrl+a
    type_text "spiral notes"
    leave_commentary
    answer '^Orbelin$' Return
    expect_content "$kept" "spiral notes" "the spiral's commentary saved"
    stop_program
fi

# Started from another folder, the box shows it: typing at its end and
# saving again gives the whole text.
cd "$WORK/second" || exit 1
if start_program; then
    enter_commentary
    type_text ", more"
    leave_commentary
    answer '^Orbelin$' Return
    expect_content "$kept" "spiral notes, more" "the spiral's commentary found from another folder"
    stop_program
fi
for folder in first second; do
    [ -z "$(ls -A "$WORK/$folder")" ] || fail "the folder '$folder' Orbelin was started from got $(ls -A "$WORK/$folder")"
done

stop_desktop
[ $failures -eq 0 ]
