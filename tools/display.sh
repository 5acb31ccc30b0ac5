# A virtual X display with a window manager, for the scripts that show a window without a
# screen: tools/screenshot.sh, tools/clerk-screenshots.sh, tools/scanner-screenshot.sh,
# tools/settings-screenshot.sh, tools/trial-screenshot.sh, tools/windows-screenshot.sh,
# tools/windows-install-test.sh and tools/package-check.sh. Sourced
# after tools/common.sh, whose exit stops what it starts; needs DEPS_DISPLAY of tools/deps.sh.
#
#   display_start WORK [SIZE]   # Xvfb on a free display number, DISPLAY exported, openbox on
#                               # it; SIZE is the screen's WIDTHxHEIGHTxDEPTH (1024x768x24)
#   display_window SECONDS CRITERIA...   # waits until a window that xdotool's search
#                                        # CRITERIA find is mapped; prints its id
#   display_press_until_gone PID WINDOW KEYS   # activates WINDOW and presses KEYS until the
#                                              # process PID has ended, within 30 s
#   display_windows CRITERIA...   # the ids of the visible windows xdotool's search finds
#   display_other_window WINDOW CRITERIA...   # the first of those that is not WINDOW
#   display_wait_windows SECONDS COUNT LOG CRITERIA...   # until COUNT such windows show
#   display_grab WINDOW FILE      # the window with its frame as the PNG file FILE
#
# Xvfb's and openbox's logs go to WORK/xvfb.log and WORK/openbox.log. openbox draws the frames
# and gives a window the focus as a desktop does, so that a key reaches the window that shows.

display_start()
{
    local work=$1 size=${2:-1024x768x24} attempt
    # A display that a client cannot reach at once (seen when several runs start displays at
    # the same moment) is started again, twice at the most.
    for attempt in 1 2 3; do
        display_try "$work" "$size" && return 0
        echo "display: attempt $attempt failed" >&2
        sleep 1
    done
    return 1
}

# One attempt of display_start: Xvfb and openbox, both stopped again when it fails.
display_try()
{
    local work=$1 size=$2 xvfb openbox
    rm -f "$work/display"
    # Xvfb picks a free number and writes it to descriptor 3 once it accepts clients.
    Xvfb -displayfd 3 -screen 0 "$size" -nolisten tcp 3>"$work/display" \
        2>"$work/xvfb.log" &
    xvfb=$!
    common_kill_at_exit "$xvfb"
    for _ in $(seq 100); do
        [ -s "$work/display" ] && break
        kill -0 "$xvfb" 2>/dev/null || break
        sleep 0.1
    done
    if [ ! -s "$work/display" ]; then
        cat "$work/xvfb.log" >&2
        echo "display: Xvfb did not start" >&2
        kill "$xvfb" 2>/dev/null || true
        return 1
    fi
    DISPLAY=":$(cat "$work/display")"
    export DISPLAY
    unset WAYLAND_DISPLAY

    openbox --sm-disable >"$work/openbox.log" 2>&1 &
    openbox=$!
    common_kill_at_exit "$openbox"
    # The window manager is ready once it has claimed the root window.
    for _ in $(seq 100); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
        kill -0 "$openbox" 2>/dev/null || break
        sleep 0.1
    done
    cat "$work/xvfb.log" "$work/openbox.log" >&2
    echo "display: openbox did not start on $DISPLAY" >&2
    kill "$openbox" "$xvfb" 2>/dev/null || true
    return 1
}

# display_window SECONDS CRITERIA... — the id of the first visible window that
# `xdotool search CRITERIA...` finds (e.g. --name '^TITLE$', --class NAME), once it is mapped,
# within SECONDS. The search is made again every 0.2 s: a search ends with an X error when a
# window it walks past is destroyed meanwhile (as a starting program's passing windows are).
display_window()
{
    local seconds=$1 window deadline
    shift
    deadline=$((SECONDS + seconds))
    while :; do
        window=$(timeout 10 xdotool search --onlyvisible "$@" 2>/dev/null | head -n1) || true
        if [ -n "$window" ]; then
            echo "$window"
            return 0
        fi
        [ "$SECONDS" -lt "$deadline" ] || break
        sleep 0.2
    done
    echo "display: no window ($*) within $seconds s" >&2
    return 1
}

# display_press_until_gone PID WINDOW KEYS — activates WINDOW and presses KEYS (xdotool's names,
# e.g. alt+x) in it, again every 5 s, until the process PID has ended; fails after six presses
# (30 s). A window that is mapped may not take keys yet: on a busy machine the first press can
# land before the program's window has the focus, and is lost.
display_press_until_gone()
{
    local pid=$1 window=$2 keys=$3 presses=0
    while kill -0 "$pid" 2>/dev/null; do
        if [ "$presses" -ge 6 ]; then
            echo "display: $keys pressed $presses times in 30 s, and the program goes on" >&2
            return 1
        fi
        timeout 5 xdotool windowactivate --sync "$window" 2>/dev/null || true
        xdotool key --clearmodifiers "$keys" 2>/dev/null || true
        presses=$((presses + 1))
        timeout 5 tail --pid="$pid" -f /dev/null 2>/dev/null || true
    done
    [ "$presses" -le 1 ] || echo "display: the program ended after $keys was pressed $presses times" >&2
}

# display_windows CRITERIA... — the ids of the visible windows that `xdotool search CRITERIA...`
# finds (e.g. --pid PID), one a line; none when there are none.
display_windows()
{
    xdotool search --onlyvisible "$@" 2>/dev/null || true
}

# display_other_window WINDOW CRITERIA... — the id of the first visible window of
# display_windows CRITERIA... other than WINDOW (a program's dialog beside its main window);
# fails when there is none.
display_other_window()
{
    local window=$1
    shift
    display_windows "$@" | grep -vx "$window" | head -n1
}

# display_wait_windows SECONDS COUNT LOG CRITERIA... — waits up to SECONDS until exactly COUNT
# windows of display_windows CRITERIA... show; else says so and how many there are, shows
# the file LOG (the program's output) and fails.
display_wait_windows()
{
    local seconds=$1 count=$2 log=$3
    shift 3
    for _ in $(seq $((seconds * 10))); do
        if [ "$(display_windows "$@" | wc -l)" -eq "$count" ]; then
            return 0
        fi
        sleep 0.1
    done
    echo "$(basename "$0" .sh): expected $count window(s) ($*), found" \
        "$(display_windows "$@" | wc -l)" >&2
    cat "$log" >&2
    return 1
}

# display_grab WINDOW FILE — moves the pointer out of the way and writes the window with its
# frame to the PNG file FILE (its folder made where missing).
display_grab()
{
    xdotool mousemove 0 0
    sleep 1
    mkdir -p "$(dirname "$2")"
    import -frame -window "$1" -strip "png:$2"
    echo "$(basename "$0" .sh): $2" >&2
}
