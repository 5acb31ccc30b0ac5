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
mkdir -p "$out"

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
    echo "clerk-screenshots: expected $1 station window(s), found $(windows | wc -l)" >&2
    cat "$work/station.log" >&2
    return 1
}

# grab WINDOW NAME — writes the window with its frame to OUT_DIR/NAME.png.
grab()
{
    xdotool mousemove 0 0
    sleep 0.7
    import -frame -window "$1" -strip "png:$out/$2.png"
    echo "clerk-screenshots: $out/$2.png" >&2
}

wait_windows 1
window="$(windows)"
xdotool windowactivate --sync "$window"
sleep 0.5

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
    wait_windows 2
    local dialog
    dialog="$(windows | grep -vx "$window" | head -n1)"
    grab "$dialog" "$1"
    xdotool windowactivate --sync "$dialog"
    xdotool key Return
    wait_windows 1
    xdotool windowactivate --sync "$window"
}

type_lot PA115A001
lookup
grab "$window" clerk-lookup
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
