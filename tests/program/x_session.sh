# Helpers for driving the real program on a virtual X display as a user
# would: keys and clicks through xdotool, every wait bounded. Sourced by the
# session scripts; they run on a display of their own (on_own_display.sh) with these set:
#   PROGRAM  the orbelin binary
#   WORK     a temporary folder (HOME, the XDG folders and the start file
#            lie inside it, so the user's own files are never touched)
#   DESKTOP  "none" (no window manager) or "openbox"
#
# Waits end as soon as what they wait for shows (a window, a file's content,
# the program's end), with a generous limit for a loaded machine. Checks that
# something does NOT happen watch for QUIET seconds: a fault shows well within
# that, and a slow machine can only make such a check miss, never fail.

export HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/config" XDG_STATE_HOME="$WORK/state" \
    XDG_DATA_HOME="$WORK/data" XDG_CACHE_HOME="$WORK/cache" XDG_RUNTIME_DIR="$WORK/runtime" \
    ORBELIN_START_FILE="$WORK/Start.orbs" QT_QPA_PLATFORM=xcb
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_STATE_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

# Limit of a wait for something that must happen, in seconds.
PATIENCE=${PATIENCE:-30}
# How long a check watches for something that must not happen, in seconds.
QUIET=${QUIET:-1}
# How long a window that has just taken the focus is given to become the
# toolkit's active window, in seconds. Keys reach the program after the
# focus change that came before them, so this is a margin only.
SETTLE=${SETTLE:-0.2}

failures=0
fail() {
    echo "FAIL [$DESKTOP]: $*"
    failures=$((failures + 1))
}

# Sets $2 to the moment $1 seconds (whole or with up to two decimals) from
# now, in hundredths of a second since the machine started. Waits are
# measured by the clock, not by the number of tries: on a loaded machine a
# try takes longer than its pause.
deadline_in() {
    read up _ < /proc/uptime
    case $1 in
    *.*) whole=${1%.*} part=${1#*.}00 ;;
    *) whole=$1 part=00 ;;
    esac
    part=${part%"${part#??}"}
    eval "$2=$((${up%.*}${up#*.} + ${whole:-0} * 100 + 1$part - 100))"
}

# Whether the moment $1 (from deadline_in) has passed.
passed() {
    read up _ < /proc/uptime
    [ "${up%.*}${up#*.}" -gt "$1" ]
}

# Whether the command $@ succeeds within $PATIENCE seconds, tried every 0.1 s.
wait_until() {
    deadline_in "$PATIENCE" until_end
    while :; do
        "$@" && return 0
        passed "$until_end" && return 1
        sleep 0.1
    done
}

# Whether the command $@ succeeds at some moment within $1 seconds (a check
# for something that must not happen calls it with $QUIET).
happens_within() {
    deadline_in "$1" within_end
    shift
    while :; do
        "$@" && return 0
        passed "$within_end" && return 1
        sleep 0.1
    done
}

# Watches in the background, for $1 seconds, whether the command $@
# succeeds at some moment, while the session goes on: checks for things that
# must not happen share their quiet time with what comes next. watched tells
# the outcome.
watch_for() {
    watch_seconds=$1
    shift
    (happens_within "$watch_seconds" "$@") &
    watcher=$!
}

# Whether what the watch watched for happened; waits for its end. The watch
# is the last one started unless $1 names one (its $watcher).
watched() {
    wait "${1:-$watcher}"
}

# Whether openbox owns the display: it runs (a process that ended is at
# most a zombie) and has set the desktops on the root window, which it does
# once it manages the display.
openbox_owns_display() {
    state=$(cut -d ' ' -f 3 "/proc/$wm_pid/stat" 2> /dev/null)
    [ -n "$state" ] && [ "$state" != Z ] && xdotool get_num_desktops > /dev/null 2>&1
}

# Whether the display takes connections.
display_answers() {
    xdotool getdisplaygeometry > /dev/null 2>&1
}

# Starts the window manager asked for; "none" leaves the display bare. A
# window manager that does not take the display ends the session as failed:
# its half of the session would otherwise repeat the bare display's.
start_desktop() {
    wm_pid=
    # The server may still be starting on a loaded machine.
    if ! wait_until display_answers; then
        echo "FAIL [$DESKTOP]: the display $DISPLAY did not answer"
        exit 1
    fi
    if [ "$DESKTOP" = openbox ]; then
        openbox > "$WORK/openbox.log" 2>&1 &
        wm_pid=$!
        if ! wait_until openbox_owns_display; then
            echo "FAIL [$DESKTOP]: openbox did not take the display:"
            cat "$WORK/openbox.log"
            exit 1
        fi
    fi
}

# Ends the window manager; one that died during the session fails it.
stop_desktop() {
    if [ -n "$wm_pid" ]; then
        openbox_owns_display || fail "openbox no longer owned the display at the session's end"
        kill "$wm_pid" 2> /dev/null && wait "$wm_pid" 2> /dev/null
    fi
    wm_pid=
}

# The id of the program's visible main window, if it shows.
main_window() {
    window=$(xdotool search --all --onlyvisible --pid "$pid" --name '^Orbelin$' 2> /dev/null)
    window=${window%%[!0-9]*}
    [ -n "$window" ]
}

# Sets WIDTH and HEIGHT to window $1's size; leaves them as they were when
# the window is gone. The sessions start thousands of small programs, each
# costing milliseconds: the shell reads xdotool's answer itself.
window_size() {
    geometry=$(xdotool getwindowgeometry --shell "$1")
    case $geometry in
    *WIDTH=*HEIGHT=*) ;;
    *) return 1 ;;
    esac
    WIDTH=${geometry#*WIDTH=} HEIGHT=${geometry#*HEIGHT=}
    WIDTH=${WIDTH%%[!0-9]*} HEIGHT=${HEIGHT%%[!0-9]*}
}

# Starts the program with the given arguments and waits for its main
# window without bringing the keyboard to it (a start that asks a question
# at once holds the keyboard in the question): $pid and $window name it
# afterwards; $height is the window's height.
launch_program() {
    "$PROGRAM" "$@" >> "$WORK/program.log" 2>&1 &
    pid=$!
    window= main_sized=
    if ! wait_until main_window; then
        fail "the window 'Orbelin' did not appear"
        return 1
    fi
    window_size "$window"
    height=$HEIGHT
    return 0
}

# Starts the program as launch_program does and brings the keyboard to its
# main window.
start_program() {
    launch_program "$@" || return 1
    focus_main
    return 0
}

# Brings the keyboard and the pointer to the main window. The window keeps
# its size, asked once; giving the focus, moving the pointer and asking
# where the focus went are one call of xdotool.
focus_main() {
    if [ "${main_sized:-}" != "$window" ]; then
        window_size "$window"
        main_sized=$window main_x=$((WIDTH / 2)) main_y=$((HEIGHT / 8))
    fi
    if [ "$DESKTOP" = none ]; then give=windowfocus; else give=windowactivate; fi
    focused=$(xdotool $give --sync "$window" mousemove --window "$window" "$main_x" "$main_y" \
        getwindowfocus -f 2> /dev/null)
    [ "$focused" = "$window" ] && return 0
    # A window manager that refused to activate it: the focus is given.
    [ -n "$focused" ] || [ "$DESKTOP" = none ] || xdotool windowfocus --sync "$window" 2> /dev/null
    focus_window "$window" pointer
}

# Whether window $1 holds the keyboard focus itself.
holds_focus() {
    [ "$(xdotool getwindowfocus -f 2> /dev/null)" = "$1" ]
}

# Whether keys go to window $1: it holds the keyboard focus, or the focus
# follows the pointer (PointerRoot, or the root window once a focused window
# has closed without a window manager) and the pointer is over it.
has_focus() {
    focused=$(xdotool getwindowfocus -f 2> /dev/null)
    [ "$focused" = "$1" ] && return 0
    [ -n "${root_window:-}" ] || root_window=$(xdotool search --maxdepth 0 --name '' 2> /dev/null)
    [ "$focused" = 1 ] || [ "$focused" = "$root_window" ] || return 1
    eval "$(xdotool getmouselocation --shell 2> /dev/null)"
    [ "$WINDOW" = "$1" ]
}

# A visible window of the program titled $1 other than the main window and
# other than those listed in $2; sets $found.
other_window() {
    found= listed=" $window "
    for w in $2; do listed="$listed$w "; done
    for w in $(xdotool search --all --onlyvisible --pid "$pid" --name "$1" 2> /dev/null); do
        case $listed in *" $w "*) continue ;; esac
        found=$w
    done
    [ -n "$found" ]
}

# The visible window of the program, other than the main window, whose title
# matches $1; waits up to $PATIENCE seconds. Prints its id.
wait_dialog() {
    wait_until other_window "$1" "" || return 1
    echo "$found"
}

# Whether a window titled $1 other than the main window shows within $2 seconds.
dialog_shows() {
    happens_within "$2" other_window "$1" ""
}

# Keys to the window that has the focus (a dialog when one is open). The X
# server delivers them in order, so whatever comes next waits for its own
# condition, not for a fixed time.
keys() {
    xdotool key --clearmodifiers --delay 30 "$@"
}

type_text() {
    xdotool type --clearmodifiers --delay 20 "$1"
}

# Brings the keyboard to window $1. Without a window manager the keys go
# where the pointer is, so the pointer moves onto the window as well. A
# dialog just shown must hold the focus itself before keys go to it: the
# toolkit hands keys to the window it has activated. With "pointer" as $2,
# a window the pointer is over is enough (the main window, uncovered).
# A dialog just shown takes the focus on its own within a moment; one that
# does not is given it at once (giving it the focus it takes anyway does no
# harm), so a window shown a while ago costs no wait.
focus_window() {
    window_size "$1"
    focused=$(xdotool mousemove --window "$1" $((WIDTH / 2)) $((HEIGHT / 8)) getwindowfocus -f 2> /dev/null)
    if [ "${2:-}" = pointer ]; then
        happens_within 2 has_focus "$1" && return 0
    elif [ "$focused" = "$1" ] || happens_within 0.5 holds_focus "$1"; then
        # The toolkit makes a window active a moment after it takes the
        # focus (it smooths focus changes); keys sent sooner go to the
        # window active before.
        sleep "$SETTLE"
        return 0
    fi
    # A window uncovered when another closed may get no focus back: it is
    # given the focus, as a click on it would.
    if [ "$DESKTOP" = none ]; then
        xdotool windowfocus "$1" 2> /dev/null
    else
        xdotool windowactivate "$1" 2> /dev/null
    fi
    wait_until holds_focus "$1" || fail "window $1 did not take the keyboard focus"
    sleep "$SETTLE"
}

# Waits for dialog $1, answers it with the keys that follow and waits until
# it has closed.
answer() {
    title=$1
    shift
    if ! dialog=$(wait_dialog "$title"); then
        fail "no window '$title' appeared"
        return 1
    fi
    focus_window "$dialog"
    keys "$@"
    wait_gone "$dialog" "the window '$title' did not close after $*"
}

# Whether file dialog $1 titled $2 has closed, or a question of the same
# title shows over it.
file_dialog_done() {
    window_gone "$1" || other_window "^$2\$" "$1"
}

# Types $1 as the file name of an open or save dialog titled $2, accepts it
# and waits until the dialog has closed or asks a question.
choose_file() {
    if ! dialog=$(wait_dialog "^$2\$"); then
        fail "no file dialog '$2' appeared"
        return 1
    fi
    focus_window "$dialog"
    keys ctrl+a
    type_text "$1"
    keys Return
    wait_until file_dialog_done "$dialog" "$2" || fail "the dialog '$2' took no file name"
}

# A left click at ($1, $2) in the main window's own coordinates.
click_main() {
    xdotool mousemove --window "$window" "$1" "$2" click 1
}

# Clicks at (x, y) of the client area of the editor, $editor.
click_editor() {
    xdotool mousemove --window "$editor" "$1" "$2" click 1
}

# Replaces the text of the editor's field at (x, y) = ($1, $2) by $3 as
# typed: click, End, erase, type.
type_into() {
    click_editor "$1" "$2"
    keys End
    xdotool key --clearmodifiers --repeat 20 BackSpace
    type_text "$3"
}

# Go and, while running, Stop: the button at the same place.
click_go() {
    focus_main
    click_main 548 $((height - 19))
}

# Sets X, Y, WIDTH and HEIGHT to window $1's place on the screen.
geometry_of() {
    eval "$(xdotool getwindowgeometry --shell "$1")"
}

# The window's own run file, kept while the program runs.
history_file() {
    for history in "$XDG_CACHE_HOME"/orbelin/history-*.orbr; do
        [ -e "$history" ] && echo "$history"
        return
    done
}

# The step of frame $2 of run file $1.
frame_step() {
    step=$(od -An -t d8 -j $((64 + $2 * 3808)) -N 8 "$1")
    echo $step
}

# Whether the window's run file holds a frame of step $1 or later.
history_reaches() {
    file=$(history_file)
    [ -n "$file" ] || return 1
    frames=$((($(stat -c %s "$file") - 64) / 3808))
    [ "$frames" -gt 0 ] && [ "$(frame_step "$file" $((frames - 1)))" -ge "$1" ]
}

# Presses Ctrl+S and waits until file $1 is written again; $2 names the
# moment for the failure.
save_with_ctrl_s() {
    written=$(stat -c %y "$1")
    keys ctrl+s
    wait_until written_since "$1" "$written" || fail "Ctrl+S $2 did not save"
}

# Runs from the present until the window's run file has passed step $1.
run_past() {
    click_go
    wait_until history_reaches "$1" || fail "the run did not reach step $1"
    click_go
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

program_gone() {
    ! kill -0 "$pid" 2> /dev/null
}

# Whether the program has ended within $1 seconds.
program_ended() {
    happens_within "$1" program_gone
}

stop_program() {
    if kill -0 "$pid" 2> /dev/null; then
        kill "$pid" 2> /dev/null
    fi
    wait "$pid" 2> /dev/null
    # A program ended by a signal leaves its run for the next start to
    # offer; the next case of a session starts afresh.
    rm -f "$XDG_CACHE_HOME"/orbelin/history-* 2> /dev/null
}

# The file's content, or "<missing>".
content() {
    if [ -e "$1" ]; then cat "$1"; else printf '<missing>'; fi
}

holds() {
    [ "$(content "$1")" = "$2" ]
}

# File $1 holds $2, or comes to hold it within $PATIENCE seconds (the
# program writes it on its own time); $3 names the check.
expect_content() {
    wait_until holds "$1" "$2" && return 0
    fail "$3: $(basename "$1") holds '$(content "$1")', not '$2'"
}

# Whether file $1 was written since it had the time $2 (of stat -c %y).
written_since() {
    [ "$(stat -c %y "$1" 2> /dev/null)" != "$2" ]
}

# Whether window $1 is gone (closed or hidden).
window_gone() {
    for w in $(xdotool search --all --onlyvisible --pid "$pid" --name '' 2> /dev/null); do
        [ "$w" = "$1" ] && return 1
    done
    return 0
}

# Waits until window $1 is gone; fails the check $2 otherwise.
wait_gone() {
    wait_until window_gone "$1" || fail "$2"
}

# The keyboard to the newest window titled $1 other than the main window
# (a question over a dialog of the same title), then the keys that follow.
# The dialog answered last ($dialog) is not the newest.
answer_newest() {
    title=$1
    shift
    if ! wait_until other_window "$title" "${dialog:-}"; then
        fail "no window '$title' appeared"
        return 1
    fi
    newest=$found
    focus_window "$newest"
    keys "$@"
    wait_gone "$newest" "the window '$title' did not close after $*"
}

# The parts of the main window that show the mode: the picture and Go.
window_look() {
    import -window "$window" "$WORK/look-full.png" 2> /dev/null
    menu=$((height - 377))
    convert "$WORK/look-full.png" -crop "695x185+0+$menu" +repage "$WORK/look-picture.png"
    convert "$WORK/look-full.png" -crop "73x25+512+$((height - 31))" +repage "$WORK/look-go.png"
    convert "$WORK/look-picture.png" "$WORK/look-go.png" -append "$1"
}

# Takes the main window's look into $1 once it has stopped changing: two
# looks in a row agree.
steady_look() {
    window_look "$1"
    same_look() {
        cp "$1" "$WORK/look-previous.png"
        window_look "$1"
        [ "$(differing_pixels "$1" "$WORK/look-previous.png")" = 0 ]
    }
    wait_until same_look "$1" || fail "the window kept changing"
}

# Number of pixels in which two pictures differ.
differing_pixels() {
    compare -metric AE "$1" "$2" null: 2>&1 | cut -d' ' -f1
}

# Whether the main window's look ($2 names a scratch picture) is the one in $1.
looks_like() {
    window_look "$2"
    [ "$(differing_pixels "$1" "$2")" = 0 ]
}

# The visible windows of the program whose title matches $1, one id a line.
# (xdotool's search takes a window that meets any one condition unless told
# --all.)
program_windows() {
    xdotool search --all --onlyvisible --pid "$pid" --name "$1" 2> /dev/null
}

# Waits for a window titled $1 that is not among the ids listed in $2 (a
# dialog over another of the same title); prints its id.
new_window() {
    wait_until other_window "$1" "$2" || return 1
    echo "$found"
}

# Whether window $1 has gone within $2 seconds ($PATIENCE when not given).
window_gone_within() {
    happens_within "${2:-$PATIENCE}" window_gone "$1"
}

# Whether window $1 still shows.
window_shows() {
    ! window_gone "$1"
}

# Whether file $1 exists and differs from file $2.
file_differs() {
    [ -e "$1" ] && ! cmp -s "$1" "$2"
}

# Waits until file $1 exists and differs from file $2.
file_changed_from() {
    wait_until file_differs "$1" "$2"
}
