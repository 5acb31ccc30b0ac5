#!/bin/bash
# Takes the picture of the Windows build's station window under Wine, docs/station-windows.png,
# on a virtual display.
#
#   bash tools/windows-screenshot.sh [LOT]    # as root on Debian 12; no display needed
#
# Builds as tools/windows.sh does (into build-win/, LABELIMPORT_WIN_BUILD_DIR overrides),
# installs the build into a temporary folder as the installer lays it out (programs, Qt's DLLs
# and plugins, MinGW-w64's runtime), makes fresh demo databases and points the station's
# %APPDATA%\labelimport\labelimport.ini in the Wine prefix at them, and starts the installed
# station under Xvfb with Qt's Windows platform plugin. Then, as tools/screenshot.sh does, it
# types the demo lot LOT (default PA115A001), presses lookup and import, closes the message,
# grabs the window with its frame and stops everything. OUT overrides the picture's path.
set -euo pipefail

# shellcheck source=tools/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
# shellcheck source=tools/display.sh
source tools/display.sh
# shellcheck source=tools/demo-env.sh
source tools/demo-env.sh
# shellcheck source=tools/windows-env.sh
source tools/windows-env.sh

lot=${1:-PA115A001}
out=${OUT:-$COMMON_ROOT/docs/station-windows.png}
build=${LABELIMPORT_WIN_BUILD_DIR:-build-win}
mkdir -p "$build"
build=$(cd "$build" && pwd)

common_deps "${DEPS_BUILD[@]}" "${DEPS_WINDOWS_QT[@]}" "${DEPS_WINDOWS[@]}" \
    "${DEPS_FONTS[@]}" "${DEPS_DISPLAY[@]}" sqlite3
winenv_build "$build" >/dev/null

work=$(mktemp -d)
common_at_exit 'rm -rf "$work"'

cmake --install "$build" --prefix "$work/install" >/dev/null
# The display first: the prefix's services that winenv_wine_start starts stay for the
# station, and one started without a display leaves it unable to create its window.
display_start "$work"
common_at_exit winenv_wine_stop
winenv_wine_start "$build"
# Only the installed files: no DLL from elsewhere.
export LABELIMPORT_WINE_PATH=

demo_databases "$work/db" 2>/dev/null
appdata=$(WINEPREFIX=$LABELIMPORT_WINEPREFIX wine cmd /c 'echo %APPDATA%' 2>/dev/null | tr -d '\r')
config=$(WINEPREFIX=$LABELIMPORT_WINEPREFIX winepath -u "$appdata" 2>/dev/null)
mkdir -p "$config/labelimport"
{
    echo "[General]"
    echo "ADOQuery1.ConnectionString=\"sqlite:Z:$work/db/erp.sqlite\""
    echo "ADOQuery2.ConnectionString=\"sqlite:Z:$work/db/print-queue.sqlite\""
    echo "ADOQuery3.ConnectionString=\"sqlite:Z:$work/db/product-master.sqlite\""
} >"$config/labelimport/labelimport.ini"

QT_QPA_PLATFORM=windows bash tools/wine-run.sh "$work/install/bin/labelimport.exe" \
    >"$work/station.log" 2>&1 &
common_kill_at_exit $!

title="開單人員作資料匯入確認"
# wait_windows COUNT — waits up to 60 s until COUNT visible windows of Wine's programs show.
wait_windows() { display_wait_windows 60 "$1" "$work/station.log" --class labelimport; }

wait_windows 1
window=$(display_window 60 --name "^$title\$")
xdotool windowactivate --sync "$window"
sleep 1
xdotool type --delay 60 "$lot"
xdotool mousemove --window "$window" 224 80 click 1
sleep 1
xdotool mousemove --window "$window" 304 80 click 1
wait_windows 2
sleep 1
xdotool key Return
wait_windows 1
display_grab "$window" "$out"
echo "print queue rows of $lot:"
sqlite3 -header "$work/db/print-queue.sqlite" \
    "SELECT * FROM \"列印\" WHERE \"LotNo\" = '${lot//\'/\'\'}'"
