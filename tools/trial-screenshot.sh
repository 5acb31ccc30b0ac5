#!/usr/bin/env bash
# Takes the picture of the settings editor's trial import in docs/settings-trial.png, on a
# virtual display.
#
#   bash tools/trial-screenshot.sh [LOT]    # as root on Debian 12; no display needed
#
# Installs what is missing (as tools/screenshot.sh does, plus the keyring for the credential
# store), builds the settings editor into build/ (LABELIMPORT_BUILD_DIR overrides), makes
# fresh demo databases in a temporary folder, starts the editor on them under Xvfb with its
# own Secret Service, types the demo lot LOT (default PA115A001) into the trial's LotNo box,
# presses Enter, shows the end of the report's window, sets that window beside the editor,
# grabs both with their frames into one picture and stops everything. The databases are unchanged afterwards: it prints their checksums before and
# after. OUT overrides the picture's path.
set -euo pipefail

# shellcheck source=tools/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
# shellcheck source=tools/display.sh
source tools/display.sh

lot="${1:-PA115A001}"
out="${OUT:-$COMMON_ROOT/docs/settings-trial.png}"
build="${LABELIMPORT_BUILD_DIR:-build}"

if [ -z "${LABELIMPORT_TRIAL_SCREENSHOT_SESSION:-}" ]; then
    common_deps "${DEPS_BUILD[@]}" "${DEPS_DRIVERS[@]}" "${DEPS_FONTS[@]}" \
        "${DEPS_DISPLAY[@]}" "${DEPS_TEST_SERVICES[@]}" sqlite3
    common_build "$build" labelimport-settings >/dev/null
    # A session bus and a Secret Service of its own, in a temporary home.
    home="$(mktemp -d)"
    # shellcheck disable=SC2016 # expanded at exit
    common_at_exit 'rm -rf "$home"'
    mkdir -p "$home/runtime" && chmod 700 "$home/runtime"
    HOME="$home" XDG_DATA_HOME="$home/data" XDG_RUNTIME_DIR="$home/runtime" \
        LABELIMPORT_TRIAL_SCREENSHOT_SESSION=1 dbus-run-session -- \
        bash tools/test-env/keyring-session.sh bash "$0" "$@"
    exit
fi

# shellcheck source=tools/demo-env.sh
source tools/demo-env.sh

work="$(mktemp -d)"
# shellcheck disable=SC2016 # expanded at exit
common_at_exit 'rm -rf "$work"'

demo_databases "$work/db"
demo_settings "$work/config" "$work/db"
before="$(md5sum "$work"/db/*.sqlite)"

# Room for the editor and the report's window side by side.
display_start "$work" 1400x1024x24

XDG_CONFIG_HOME="$work/config" "$build/settings/labelimport-settings" >"$work/editor.log" 2>&1 &
editor=$!
common_kill_at_exit "$editor"

if ! window="$(display_window 10 --pid "$editor")"; then
    echo "trial-screenshot: the editor showed no window" >&2
    cat "$work/editor.log" >&2
    exit 1
fi
xdotool windowactivate --sync "$window"
sleep 0.5

# Alt+L goes to the trial's LotNo box, Enter there runs the trial and opens the report's
# window, with the keyboard focus in the report; Ctrl+End shows its end, the last line.
xdotool key alt+l
xdotool type --delay 40 "$lot"
xdotool key Return
report=""
for _ in $(seq 100); do
    report="$(xdotool search --onlyvisible --pid "$editor" 2>/dev/null | grep -vx "$window" | head -n 1 || true)"
    [ -n "$report" ] && break
    sleep 0.1
done
if [ -z "$report" ]; then
    echo "trial-screenshot: the trial showed no report" >&2
    cat "$work/editor.log" >&2
    exit 1
fi
sleep 1
xdotool key ctrl+End

# The editor and the report's window side by side, apart, then in one picture.
xdotool windowmove "$window" 20 40
xdotool windowmove "$report" 650 40
xdotool mousemove 0 0
sleep 1
mkdir -p "$(dirname "$out")"
import -frame -window "$window" -strip "png:$work/editor.png"
import -frame -window "$report" -strip "png:$work/report.png"
convert "$work/editor.png" -size 12x1 xc:white "$work/report.png" -background white \
    -gravity north +append -strip "png:$out"
echo "trial-screenshot: $out" >&2

after="$(md5sum "$work"/db/*.sqlite)"
echo "demo databases before and after the trial:"
echo "$before"
echo "$after"
[ "$before" = "$after" ]
