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

demo_screen_setup
demo_databases "$work/db"
demo_settings "$work/config" "$work/db"
demo_station_start

# Positions inside the window: the lookup button at 213, 68 and the import button at 293, 68,
# both 23 x 24.
xdotool type --delay 40 "$lot"
xdotool mousemove --window "$window" 224 80 click 1
sleep 0.5
xdotool mousemove --window "$window" 304 80 click 1
demo_wait_station 2
sleep 0.5
xdotool key Return
demo_wait_station 1

display_grab "$window" "$out"

echo "print queue rows of $lot:"
sqlite3 -header "$work/db/print-queue.sqlite" \
    "SELECT * FROM \"列印\" WHERE \"LotNo\" = '${lot//\'/\'\'}'"
