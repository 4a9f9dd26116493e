#!/bin/sh
# The timeline at a scale factor that leaves no room beside the main window
# (QT_SCALE_FACTOR=2 on a 1920x1200 screen): opened, and opened again after
# the main window moved, its frame lies whole on the screen. Run by
# on_x_desktops.sh with XVFB_SCREEN and QT_SCALE_FACTOR set.
# Usage: timeline_scaled_session.sh <write_structure>
set -u
writer=$1
. "$HELPERS"
start_desktop

# Sets left, right, top and bottom to the window manager's frame around
# window $1 (0 without one).
frame_of() {
    left=0 right=0 top=0 bottom=0
    extents=$(xprop -id "$1" _NET_FRAME_EXTENTS 2> /dev/null | sed -n 's/.*= *//p' | tr -d ' ')
    [ -n "$extents" ] || return 0
    left=${extents%%,*} extents=${extents#*,}
    right=${extents%%,*} extents=${extents#*,}
    top=${extents%%,*} bottom=${extents#*,}
}

# Whether window $1 with its frame lies whole on the screen.
framed_on_screen() {
    eval "$(xdotool getdisplaygeometry --shell)"
    screen_w=$WIDTH screen_h=$HEIGHT
    geometry_of "$1"
    frame_of "$1"
    [ $((X - left)) -ge 0 ] && [ $((Y - top)) -ge 0 ] &&
        [ $((X + WIDTH + right)) -le "$screen_w" ] && [ $((Y + HEIGHT + bottom)) -le "$screen_h" ]
}

where() {
    geometry_of "$1"
    frame_of "$1"
    echo "${WIDTH}x${HEIGHT} at $X,$Y, frame $left,$right,$top,$bottom"
}

"$writer" "$WORK/a.orbl" || fail "no sample structure"
printf '%s' "$WORK/a.orbl" > "$WORK/Start.orbs"

if start_program; then
    focus_main
    keys ctrl+t
    if timeline=$(wait_dialog '^Timeline$'); then
        sleep 1
        framed_on_screen "$timeline" || fail "the timeline lies off the screen: $(where "$timeline")"
        focus_window "$timeline"
        keys ctrl+w
        wait_until window_gone "$timeline" || fail "Ctrl+W did not close the timeline"
        xdotool windowmove --sync "$window" 300 400 2> /dev/null
        sleep "$SETTLE"
        focus_main
        keys ctrl+t
        if timeline=$(wait_dialog '^Timeline$'); then
            sleep 1
            framed_on_screen "$timeline" || fail "the timeline opened again off the screen: $(where "$timeline")"
        else
            fail "Ctrl+T did not open the timeline again"
        fi
    else
        fail "Ctrl+T showed no timeline"
    fi
    stop_program
fi

stop_desktop
[ $failures -eq 0 ]
