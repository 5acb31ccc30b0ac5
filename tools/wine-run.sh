#!/bin/bash
# Runs a Windows program of the build under Wine (wine64, which Debian's `wine` picks): ctest's
# emulator for the Windows build (CMAKE_CROSSCOMPILING_EMULATOR, set by tools/windows.sh) and
# the station's starter in tools/windows-screenshot.sh.
#
#   bash tools/wine-run.sh PROGRAM.exe [ARGUMENT...]
#
# The environment, which tools/windows-env.sh prepares (winenv_wine_start):
#   LABELIMPORT_WINEPREFIX       the Wine prefix (required)
#   LABELIMPORT_WINE_PATH        Windows folders of the DLLs the program loads, ';'-separated
#   LABELIMPORT_WINE_FONTS       a folder of font files for the offscreen platform
#   LABELIMPORT_WINE_CREDENTIALS "broken": the program runs in a copy of the prefix whose
#                                credential store fails every call
# A Windows program sees the Unix environment, except the QT_ variables, which Wine keeps to
# itself: each QT_NAME is handed on as WINEQT_NAME, which Wine passes as QT_NAME. Qt's log goes
# to standard error rather than to the debugger. Exits with the program's status.
#
# The program's output goes to a file first, printed once the program has ended (and kept, in
# BUILD/wine-output, when this script is killed): the first program that uses the desktop
# starts Wine's desktop process, which keeps the program's standard output and error open for
# as long as any program of the prefix runs, and a reader of a pipe (ctest) would wait for it.
set -euo pipefail

prefix=${LABELIMPORT_WINEPREFIX:?wine-run: LABELIMPORT_WINEPREFIX is not set; see tools/windows.sh}
if [ "${LABELIMPORT_WINE_CREDENTIALS:-}" = broken ]; then
    prefix=$prefix-broken-credentials
fi
export WINEPREFIX=$prefix
export WINEDEBUG=${WINEDEBUG:--all}
export WINEPATH=${LABELIMPORT_WINE_PATH:-}

for name in $(compgen -e); do
    case "$name" in
    QT_*) export "WINE$name=${!name}" ;;
    esac
done
export WINEQT_FORCE_STDERR_LOGGING=1
if [ -n "${LABELIMPORT_WINE_FONTS:-}" ]; then
    export WINEQT_QPA_FONTDIR=Z:$LABELIMPORT_WINE_FONTS
fi

output_dir=$(dirname "$prefix")/wine-output
mkdir -p "$output_dir"
output=$(mktemp "$output_dir/$(basename "$1").XXXXXX")
status=0
wine "$@" >"$output" 2>&1 || status=$?
cat "$output"
rm -f "$output"
exit "$status"
