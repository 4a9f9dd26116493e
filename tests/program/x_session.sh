# Helpers for driving the real program on a virtual X display as a user
# would: keys and clicks through xdotool, every wait bounded. Sourced by the
# session scripts; they run inside xvfb-run with these set:
#   PROGRAM  the orbelin binary
#   WORK     a temporary folder (HOME, the XDG folders and the start file
#            lie inside it, so the user's own files are never touched)
#   DESKTOP  "none" (no window manager) or "openbox"

export HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/config" XDG_STATE_HOME="$WORK/state" \
    XDG_DATA_HOME="$WORK/data" XDG_CACHE_HOME="$WORK/cache" XDG_RUNTIME_DIR="$WORK/runtime" \
    ORBELIN_START_FILE="$WORK/Start.orbs" QT_QPA_PLATFORM=xcb
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_STATE_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

failures=0
fail() {
    echo "FAIL [$DESKTOP]: $*"
    failures=$((failures + 1))
}

# Starts the window manager asked for; "none" leaves the display bare.
start_desktop() {
    wm_pid=
    if [ "$DESKTOP" = openbox ]; then
        openbox > "$WORK/openbox.log" 2>&1 &
        wm_pid=$!
        sleep 1
    fi
}

stop_desktop() {
    [ -n "$wm_pid" ] && kill "$wm_pid" 2> /dev/null && wait "$wm_pid" 2> /dev/null
    wm_pid=
}

# Starts the program with the given arguments and waits for its main window:
# $pid and $window name it afterwards; $height is the window's height.
start_program() {
    "$PROGRAM" "$@" >> "$WORK/program.log" 2>&1 &
    pid=$!
    window=
    tries=0
    while [ $tries -lt 40 ] && [ -z "$window" ]; do
        sleep 0.25
        window=$(xdotool search --onlyvisible --pid "$pid" --name '^Orbelin$' 2> /dev/null | head -n 1)
        tries=$((tries + 1))
    done
    if [ -z "$window" ]; then
        fail "the window 'Orbelin' did not appear"
        return 1
    fi
    sleep 1
    focus_main
    eval "$(xdotool getwindowgeometry --shell "$window" | grep HEIGHT)"
    height=$HEIGHT
    return 0
}

focus_main() {
    xdotool windowactivate --sync "$window" > /dev/null 2>&1 || xdotool windowfocus --sync "$window" 2> /dev/null
    focus_window "$window"
}

# The visible window of the program, other than the main window, whose title
# matches $1; waits up to 10 s. Prints its id.
wait_dialog() {
    tries=0
    while [ $tries -lt 40 ]; do
        for w in $(xdotool search --onlyvisible --pid "$pid" --name "$1" 2> /dev/null); do
            if [ "$w" != "$window" ]; then
                sleep 0.5
                echo "$w"
                return 0
            fi
        done
        sleep 0.25
        tries=$((tries + 1))
    done
    return 1
}

# Whether a window titled $1 other than the main window shows within $2 seconds.
dialog_shows() {
    tries=0
    while [ $tries -lt $(($2 * 4)) ]; do
        for w in $(xdotool search --onlyvisible --pid "$pid" --name "$1" 2> /dev/null); do
            [ "$w" != "$window" ] && return 0
        done
        sleep 0.25
        tries=$((tries + 1))
    done
    return 1
}

# Keys to the window that has the focus (a dialog when one is open).
keys() {
    xdotool key --clearmodifiers --delay 60 "$@"
    sleep 0.4
}

type_text() {
    xdotool type --clearmodifiers --delay 40 "$1"
    sleep 0.3
}

# Brings the keyboard to window $1. Without a window manager the keys go
# where the pointer is, so the pointer moves onto the window as well.
focus_window() {
    eval "$(xdotool getwindowgeometry --shell "$1" | grep -e WIDTH -e HEIGHT)"
    xdotool mousemove --window "$1" $((WIDTH / 2)) $((HEIGHT / 8)) 2> /dev/null
    sleep 0.5
}

# Waits for dialog $1 and answers it with the keys that follow.
answer() {
    title=$1
    shift
    if ! dialog=$(wait_dialog "$title"); then
        fail "no window '$title' appeared"
        return 1
    fi
    focus_window "$dialog"
    keys "$@"
}

# Types $1 as the file name of an open or save dialog titled $2 and accepts it.
choose_file() {
    if ! dialog=$(wait_dialog "^$2\$"); then
        fail "no file dialog '$2' appeared"
        return 1
    fi
    focus_window "$dialog"
    keys ctrl+a
    type_text "$1"
    keys Return
}

# A left click at ($1, $2) in the main window's own coordinates.
click_main() {
    xdotool mousemove --window "$window" "$1" "$2" click 1
    sleep 0.4
}

# Puts the focus at the end of the commentary box: the "Listing" tab takes
# the focus, Right shows the "Commentary" page and Tab enters its box.
enter_commentary() {
    focus_main
    click_main 30 $((height - 172))
    keys Right Tab ctrl+End
}

# Leaves the commentary box for the "Listing" tab.
leave_commentary() {
    focus_main
    keys shift+Tab
}

# Whether the program has ended within $1 seconds.
program_ended() {
    tries=0
    while [ $tries -lt $(($1 * 4)) ]; do
        kill -0 "$pid" 2> /dev/null || return 0
        sleep 0.25
        tries=$((tries + 1))
    done
    return 1
}

stop_program() {
    if kill -0 "$pid" 2> /dev/null; then
        kill "$pid" 2> /dev/null
    fi
    wait "$pid" 2> /dev/null
}

# The file's content, or "<missing>".
content() {
    if [ -e "$1" ]; then cat "$1"; else printf '<missing>'; fi
}

expect_content() {
    actual=$(content "$1")
    [ "$actual" = "$2" ] || fail "$3: $(basename "$1") holds '$actual', not '$2'"
}

# The keyboard to the newest window titled $1 other than the main window
# (a question over a dialog of the same title), then the keys that follow.
answer_newest() {
    title=$1
    shift
    sleep 1
    newest=
    for w in $(xdotool search --onlyvisible --pid "$pid" --name "$title" 2> /dev/null); do
        [ "$w" != "$window" ] && newest=$w
    done
    if [ -z "$newest" ]; then
        fail "no window '$title' appeared"
        return 1
    fi
    focus_window "$newest"
    keys "$@"
}

# The parts of the main window that show the mode: the picture and Go.
window_look() {
    import -window "$window" "$WORK/look-full.png" 2> /dev/null
    menu=$((height - 377))
    convert "$WORK/look-full.png" -crop "695x185+0+$menu" +repage "$WORK/look-picture.png"
    convert "$WORK/look-full.png" -crop "73x25+512+$((height - 31))" +repage "$WORK/look-go.png"
    convert "$WORK/look-picture.png" "$WORK/look-go.png" -append "$1"
}

# Number of pixels in which two pictures differ.
differing_pixels() {
    compare -metric AE "$1" "$2" null: 2>&1 | cut -d' ' -f1
}

# The visible windows of the program whose title matches $1, one id a line.
# (xdotool's search takes a window that meets any one condition unless told
# --all.)
program_windows() {
    xdotool search --all --onlyvisible --pid "$pid" --name "$1" 2> /dev/null
}

# Waits up to 20 s for a window titled $1 that is not among the ids listed
# in $2 (a dialog over another of the same title); prints its id.
new_window() {
    tries=0
    while [ $tries -lt 80 ]; do
        for w in $(program_windows "$1"); do
            [ "$w" = "$window" ] && continue
            printf '%s\n' "$2" | grep -qx "$w" || { sleep 0.3; echo "$w"; return 0; }
        done
        sleep 0.25
        tries=$((tries + 1))
    done
    return 1
}

# Whether window $1 has gone within $2 seconds (20 when not given).
window_gone() {
    tries=0
    while [ $tries -lt $((${2:-20} * 4)) ]; do
        program_windows '' | grep -qx "$1" || return 0
        sleep 0.25
        tries=$((tries + 1))
    done
    return 1
}

# Whether window $1 still shows.
window_shows() {
    program_windows '' | grep -qx "$1"
}

# Waits up to 20 s until file $1 exists and differs from file $2.
file_changed_from() {
    tries=0
    while [ $tries -lt 80 ]; do
        [ -e "$1" ] && ! cmp -s "$1" "$2" && return 0
        sleep 0.25
        tries=$((tries + 1))
    done
    return 1
}
