#!/usr/bin/env bash
# Takes the pictures of the clerk's guide (docs/clerk.md): the station after a lookup, and
# each dialog a clerk meets in a normal day, on a virtual display.
#
#   bash tools/clerk-screenshots.sh     # as root on Debian 12; no display needed
#
# Installs what is missing (as tools/screenshot.sh), builds into build/
# (LABELIMPORT_BUILD_DIR overrides), makes fresh demo databases in a temporary folder, starts
# the station on them under Xvfb and works through demo lots as a clerk does, with the
# mouse: lookup, import, the bin. Writes into docs/ (OUT_DIR overrides):
#
#   clerk-lookup.png        the window after looking up PA115A001
#   clerk-success.png       "資料匯入標籤成功!!" (PA115A001 imported)
#   clerk-no-lot.png        "注意!!請檢查是否有輸入LotNo!!" (import with an empty LotNo)
#   clerk-not-found.png     "注意~找不到此筆資料~!!LotNo:PA999Z999"
#   clerk-duplicate.png     "注意~是否重覆作匯入動作!!" (PA512B006, already queued)
#   clerk-bad-quantity.png  the integer conversion error (quantity "abc" for PA322A003)
#   clerk-bad-date.png      the date conversion error (PA431A005, 31 April)
set -euo pipefail

# shellcheck source=tools/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
# shellcheck source=tools/display.sh
source tools/display.sh
# shellcheck source=tools/demo-env.sh
source tools/demo-env.sh

out="${OUT_DIR:-$COMMON_ROOT/docs}"

demo_screen_setup
demo_databases "$work/db"
demo_settings "$work/config" "$work/db"
demo_station_start

# Positions inside the window (each control's left, top plus half its size): LotNo at 82, 68
# (130 x 24), lookup at 213, 68, the quantity at 237, 68 (50 x 24), import at 293, 68 and the
# bin that clears LotNo at 315, 68; the buttons 23 x 24.
click() { xdotool mousemove --window "$window" "$1" "$2" click 1; sleep 0.4; }
lookup() { click 224 80; }
clear_lot() { click 326 80; click 147 80; }
type_lot() { clear_lot; xdotool type --delay 40 "$1"; sleep 0.2; }

# import_and_grab NAME — presses import, grabs the dialog that follows and closes it.
import_and_grab()
{
    click 304 80
    demo_wait_station 2
    local dialog
    dialog="$(display_other_window "$window" --pid "$station")"
    display_grab "$dialog" "$out/$1.png"
    xdotool windowactivate --sync "$dialog"
    xdotool key Return
    demo_wait_station 1
    xdotool windowactivate --sync "$window"
}

type_lot PA115A001
lookup
display_grab "$window" "$out/clerk-lookup.png"
import_and_grab clerk-success

clear_lot
lookup
import_and_grab clerk-no-lot

type_lot PA999Z999
lookup
import_and_grab clerk-not-found

type_lot PA512B006
lookup
import_and_grab clerk-duplicate

type_lot PA322A003
lookup
click 262 80
xdotool key ctrl+a
xdotool type --delay 40 abc
import_and_grab clerk-bad-quantity

type_lot PA431A005
lookup
import_and_grab clerk-bad-date
