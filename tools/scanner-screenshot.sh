#!/usr/bin/env bash
# Pictures of the station in scanner mode at 1x, 1.5x and 2x scale (QT_SCALE_FACTOR), driven
# by the keyboard alone as a clerk with a barcode scanner drives it, on a virtual display:
#
#   bash tools/scanner-screenshot.sh     # as root on Debian 12; no display needed
#
# Installs what tools/screenshot.sh installs, builds into build/ (LABELIMPORT_BUILD_DIR
# overrides), and for each scale, on fresh demo databases with ScannerMode=true:
#   - types the demo lot and Enter, as a scanner does: the lookup; grabs the window
#     (OUT/scanner-<scale>x.png);
#   - Enter in the quantity: the import; grabs its information message at 1.5x and 2x
#     (OUT/scanner-message-<scale>x.png; at 1x it is tools/clerk-screenshots.sh's
#     clerk-success.png) and closes it with Enter;
# and at 1x also
#   - a scan of a lot that has no order: panel 1 says so (OUT/scanner-notfound.png);
#   - a scan while another program holds the ERP's database file locked, a second into the
#     wait: panel 1 names the data source and its bound (OUT/scanner-waiting.png); the lock
#     then ends and the lookup answers;
#   - F4 and F5 clear the lot and the memo, Alt+X closes the window.
# Prints the print-queue rows of each import. OUT is docs/ unless given.
set -euo pipefail

# shellcheck source=tools/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
# shellcheck source=tools/display.sh
source tools/display.sh
# shellcheck source=tools/demo-env.sh
source tools/demo-env.sh

lot=PA115A001
out="${OUT:-$COMMON_ROOT/docs}"

demo_screen_setup

for scale in 1 1.5 2; do
    demo_databases "$work/db" --reset 2>/dev/null
    demo_settings "$work/config" "$work/db"
    echo "ScannerMode=true" >>"$work/config/labelimport/labelimport.ini"
    QT_SCALE_FACTOR=$scale demo_station_start

    xdotool type --delay 40 "$lot"
    xdotool key Return
    display_grab "$window" "$out/scanner-${scale}x.png"
    xdotool key Return
    demo_wait_station 2
    if [ "$scale" != 1 ]; then
        message="$(display_other_window "$window" --pid "$station")"
        display_grab "$message" "$out/scanner-message-${scale}x.png"
    fi
    xdotool key Return
    demo_wait_station 1

    if [ "$scale" = 1 ]; then
        xdotool type --delay 40 PA999A001
        xdotool key Return
        display_grab "$window" "$out/scanner-notfound.png"

        { echo "BEGIN EXCLUSIVE;"; sleep 4; } | sqlite3 "$work/db/erp.sqlite" &
        locker=$!
        sleep 0.5
        xdotool type --delay 40 "$lot"
        xdotool key Return
        sleep 0.5
        display_grab "$window" "$out/scanner-waiting.png"
        wait "$locker"
        sleep 1
        xdotool key F4 F5
    fi
    xdotool key alt+x
    wait "$station" || {
        echo "scanner-screenshot: the station ended with status $?" >&2
        exit 1
    }

    echo "print queue rows of $lot at ${scale}x:"
    sqlite3 -header "$work/db/print-queue.sqlite" "SELECT * FROM \"列印\" WHERE \"LotNo\" = '$lot'"
done
