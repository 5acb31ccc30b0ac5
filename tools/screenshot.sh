#!/usr/bin/env bash
# Takes the picture of the station window in docs/station.png, on a virtual display.
#
#   bash tools/screenshot.sh [LOT]      # as root on Debian 12; no display needed
#
# Installs what is missing (what tools/run.sh needs, plus Xvfb, a window manager for the
# window frame, xdotool and ImageMagick), builds into build/ (LABELIMPORT_BUILD_DIR
# overrides), makes fresh demo databases in a temporary folder, starts the station on them
# under Xvfb, types the demo lot LOT (default PA115A001) into the lot-number box, presses
# lookup and then import, closes the message that follows with Enter, grabs the window with
# its frame and stops everything.
# Prints the print-queue rows of the lot, so the run also shows that the import went through.
# OUT overrides the picture's path.
set -euo pipefail

# shellcheck source=tools/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
# shellcheck source=tools/display.sh
source tools/display.sh
# shellcheck source=tools/demo-env.sh
source tools/demo-env.sh

lot="${1:-PA115A001}"
out="${OUT:-$COMMON_ROOT/docs/station.png}"

common_deps "${DEPS_BUILD[@]}" "${DEPS_DRIVERS[@]}" "${DEPS_FONTS[@]}" "${DEPS_DISPLAY[@]}" \
    sqlite3
build="${LABELIMPORT_BUILD_DIR:-build}"
common_build "$build" labelimport >/dev/null

work="$(mktemp -d)"
common_at_exit 'rm -rf "$work"'

demo_databases "$work/db"
demo_settings "$work/config" "$work/db"
display_start "$work"

XDG_CONFIG_HOME="$work/config" "$build/station/labelimport" >"$work/station.log" 2>&1 &
station=$!
common_kill_at_exit "$station"

# windows — ids of the visible windows of the station.
windows()
{
    xdotool search --onlyvisible --pid "$station" 2>/dev/null || true
}

# wait_windows COUNT — waits up to 10 s until the station shows COUNT windows.
wait_windows()
{
    for _ in $(seq 100); do
        if [ "$(windows | wc -l)" -eq "$1" ]; then
            return 0
        fi
        sleep 0.1
    done
    echo "screenshot: expected $1 station window(s), found $(windows | wc -l)" >&2
    cat "$work/station.log" >&2
    return 1
}

wait_windows 1
window="$(windows)"
xdotool windowactivate --sync "$window"
sleep 0.5

# Positions inside the window: the lookup button at 213, 68 and the import button at 293, 68,
# both 23 x 24.
xdotool type --delay 40 "$lot"
xdotool mousemove --window "$window" 224 80 click 1
sleep 0.5
xdotool mousemove --window "$window" 304 80 click 1
wait_windows 2
sleep 0.5
xdotool key Return
wait_windows 1

xdotool mousemove 0 0
sleep 1
mkdir -p "$(dirname "$out")"
import -frame -window "$window" -strip "png:$out"
echo "screenshot: $out" >&2

echo "print queue rows of $lot:"
sqlite3 -header "$work/db/print-queue.sqlite" \
    "SELECT * FROM \"列印\" WHERE \"LotNo\" = '${lot//\'/\'\'}'"
