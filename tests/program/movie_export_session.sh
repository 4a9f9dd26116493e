#!/bin/sh
# A movie of the window's run, made from the Timeline window as a user makes
# one: Ctrl+E there, the steps, rate and size typed into its dialog, a name
# given in the save dialog. Cancelled half-way, it leaves neither the movie
# nor its hidden unfinished part; made to the end, ffprobe counts the frames
# asked for. Run by on_x_desktops.sh.
# Usage: movie_export_session.sh <write_structure>
set -u
writer=$1
. "$HELPERS"
start_desktop

movies="$WORK/movies"
mkdir -p "$movies"

# The files in the movies' folder, hidden ones included.
movie_files() {
    ls -A "$movies"
}

no_movie_files() {
    [ -z "$(movie_files)" ]
}

# Whether the ffmpeg the program started has read more than $1 bytes of
# frames.
ffmpeg_has_read() {
    for stat in /proc/[0-9]*/stat; do
        read -r child name _ parent _ < "$stat" 2> /dev/null || continue
        [ "$parent" = "$pid" ] && [ "$name" = "(ffmpeg)" ] || continue
        read_bytes=$(sed -n 's/^rchar: //p' "/proc/$child/io" 2> /dev/null)
        [ "${read_bytes:-0}" -gt "$1" ] && return 0
    done
    return 1
}

# Timeline > Export Movie... with Ctrl+E: steps $1 to $2, every $3-th, at $4
# frames a second and $5 x $6 pixels, saved as $movies/run.mp4.
export_movie() {
    focus_window "$timeline"
    keys ctrl+e
    if ! choices=$(wait_dialog '^Export Movie$'); then
        fail "Ctrl+E in the timeline showed no Export Movie dialog"
        return 1
    fi
    focus_window "$choices"
    for value in "$1" "$2" "$3" "$4" "$5" "$6"; do
        keys ctrl+a
        type_text "$value"
        keys Tab
    done
    keys Return
    wait_gone "$choices" "the Export Movie dialog did not close"
    choose_file "$movies/run.mp4" 'Save Movie As'
}

"$writer" "$WORK/a.orbl" || fail "no sample structure"
printf '%s' "$WORK/a.orbl" > "$WORK/Start.orbs"

if start_program; then
    run_past 300
    focus_main
    keys ctrl+t
    if timeline=$(wait_dialog '^Timeline$'); then
        # Large frames of every step, some seconds of work: cancelled once
        # ffmpeg has taken half of the frames.
        if export_movie 0 300 1 25 1280 720; then
            if wait_until ffmpeg_has_read $((301 * 1280 * 720 * 4 / 2)); then
                if progress=$(new_window '^Orbelin$' "$timeline"); then
                    focus_window "$progress"
                    keys Escape
                    wait_gone "$progress" "Escape did not cancel the movie"
                else
                    fail "the movie showed no progress"
                fi
            else
                fail "no movie was being written"
            fi
            # The movie ends at once, and nothing of it stays.
            wait_until no_movie_files || fail "a cancelled movie left: $(movie_files)"
        fi
        # Every tenth step to step 300, at the drawing area's size.
        if export_movie 0 300 10 25 694 184; then
            if wait_until [ -e "$movies/run.mp4" ]; then
                frames=$(ffprobe -v error -select_streams v:0 -count_frames -show_entries stream=nb_read_frames \
                    -of default=noprint_wrappers=1:nokey=1 "$movies/run.mp4" 2> /dev/null)
                [ "$frames" = 31 ] || fail "the movie has '$frames' frames, not 31"
                [ "$(movie_files)" = run.mp4 ] || fail "the movie's folder holds: $(movie_files)"
            else
                fail "the movie was not written"
            fi
        fi
    else
        fail "Ctrl+T showed no timeline"
    fi
    stop_program
fi

stop_desktop
[ $failures -eq 0 ]
