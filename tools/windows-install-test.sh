#!/bin/bash
# The Windows packages installed, started and removed under Wine as a plant's IT runs them,
# without a person: tools/windows.sh runs it after the tests. As root on Debian 12:
#
#   bash tools/windows-install-test.sh [BUILD]    # BUILD: build-win, built and packaged
#
# In a fresh Wine prefix of its own (BUILD/wineprefix-install, copied from a clean one made
# once), with a user's settings file in %APPDATA%\labelimport:
#
#  NSIS installer
#   1. an older installer (made here, as 1.0 made them: its uninstall entry named after its
#      version) with /S /D=C:\Apps\labelimport, then the build's with /S: labelimport.exe
#      under Program Files, the two Start-menu shortcuts for all users, one entry in "Apps and
#      features", of the new version, and nothing left of the older one;
#   2. the installed station, with nothing of the build's, on a virtual display: its window
#      "開單人員作資料匯入確認" is mapped, Alt+X closes it, exit status 0;
#   3. the uninstaller with /S: no file, folder or shortcut left, no entry;
#  MSI
#   4. msiexec /i … SCANNERMODE=0 /qn, without ERPSERVER, writes no machine-wide setting;
#      /x … /qn;
#   5. msiexec /i … ERPSERVER=… SCANNERMODE=1 /qn: HKLM\Software\labelimport holds the server
#      and ScannerMode "true" and nothing else; the installed settings editor's window is
#      mapped and closes (Alt+F4);
#   6. an MSI of a newer version (made here), /i … /qn over it: one installed product, of the
#      new version, the server and scanner mode kept;
#   7. msiexec /x … /qn: no file, folder, shortcut, entry or machine-wide setting left;
#  and the user's settings file is still there, unchanged.
#
# Prints what it checked and the time it took; exits 0 when everything passed.
set -euo pipefail

# shellcheck source=tools/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
common_require_root "it installs packages"
# shellcheck source=tools/display.sh
source tools/display.sh

build=$(cd "${1:-${LABELIMPORT_WIN_BUILD_DIR:-build-win}}" && pwd)
packages=$build/packages
say() { echo "windows-install: $*" >&2; }
fail()
{
    say "FAILED: $*"
    exit 1
}

common_deps "${DEPS_WINDOWS[@]}" "${DEPS_DISPLAY[@]}"
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
[ -n "$version" ] || fail "no CPACK_PACKAGE_VERSION in $build/CPackConfig.cmake"
nsis=$packages/labelimport-$version-win64.exe
msi=$packages/labelimport-$version-win64.msi
[ -f "$nsis" ] && [ -f "$msi" ] || fail "$nsis and $msi must be made first (tools/windows.sh)"

work=$(mktemp -d -t labelimport-install.XXXXXX)
common_at_exit 'rm -rf "$work"'

# A newer version than the build's (1.0 → 1.0.1, 1.0.1 → 1.0.2) and an older one, for the
# upgrades; the files are the build's.
newer=$(awk -F. -v OFS=. '{ if (NF < 3) $3 = 1; else $NF += 1; print }' <<<"$version")
older=0.9
(cd "$build" && cpack -G NSIS -B "$work/older" -D CPACK_PACKAGE_VERSION=$older \
    -D CPACK_PACKAGE_FILE_NAME=labelimport-$older-win64 \
    -D "CPACK_NSIS_DISPLAY_NAME=labelimport $older" \
    -D "CPACK_PACKAGE_INSTALL_REGISTRY_KEY=labelimport $older") >"$work/cpack.log" 2>&1 ||
    {
        cat "$work/cpack.log" >&2
        fail "making the older installer"
    }
older_nsis=$work/older/labelimport-$older-win64.exe
newer_msi=$(bash tools/windows-msi.sh "$build" "$newer" "$work/newer")

# The prefix: a clean one, made once per build folder, copied afresh for each run.
export WINEDEBUG=-all
# No desktop menu entries of the host's for what is installed into the prefix.
export WINEDLLOVERRIDES="winemenubuilder.exe=d"
clean=$build/wineprefix-install-clean
if [ ! -f "$clean/.labelimport-ready" ]; then
    say "making the clean Wine prefix $clean"
    rm -rf "$clean"
    WINEPREFIX=$clean WINEDLLOVERRIDES="$WINEDLLOVERRIDES;mscoree,mshtml=" \
        wine wineboot --init >/dev/null 2>&1
    WINEPREFIX=$clean wineserver --wait
    touch "$clean/.labelimport-ready"
fi
export WINEPREFIX=$build/wineprefix-install
rm -rf "$WINEPREFIX"
cp -a "$clean" "$WINEPREFIX"
wineserver --persistent
common_at_exit 'wineserver --kill 2>/dev/null || true'

wine_quiet() { wine "$@" </dev/null 2>/dev/null | tr -d '\r'; }
unix_path() { winepath -u "$1" 2>/dev/null; }
drive_c=$(unix_path 'C:\')
program_files=$(unix_path "$(wine_quiet cmd /c 'echo %ProgramW6432%')")
install_dir=$program_files/labelimport
appdata=$(unix_path "$(wine_quiet cmd /c 'echo %APPDATA%')")

# The uninstall entries of "Apps and features" named labelimport, in either registry view:
# one "DisplayName|DisplayVersion" line each.
entries()
{
    local view
    for view in 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' \
        'HKLM\Software\WOW6432Node\Microsoft\Windows\CurrentVersion\Uninstall'; do
        wine_quiet reg query "$view" /s || true
    done | awk '
        /^HKEY_/ { if (name ~ /^labelimport/) print name "|" ver; name = ""; ver = "" }
        $1 == "DisplayName" { name = $3; for (i = 4; i <= NF; i++) name = name " " $i }
        $1 == "DisplayVersion" { ver = $3 }
        END { if (name ~ /^labelimport/) print name "|" ver }'
}

# The values and subkeys under HKLM\Software\labelimport, one per line (none: empty).
machine_layer()
{
    local found
    found=$(wine_quiet reg query 'HKLM\Software\labelimport' /s) || return 0
    grep -v '^HKEY_LOCAL_MACHINE\\Software\\labelimport$' <<<"$found" | sed '/^[[:space:]]*$/d' ||
        true
}

# What of the package is on disk: the install folder's files and the shortcut folders.
installed_files()
{
    find "$install_dir" "$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/labelimport" \
        "$appdata/Microsoft/Windows/Start Menu/Programs/labelimport" 2>/dev/null | sort || true
}

expect_entries()
{
    local found
    found=$(entries)
    [ "$found" = "$1" ] || fail "$2: uninstall entries '${found//$'\n'/; }', expected '$1'"
}

expect_installed()
{
    local link
    [ -f "$install_dir/bin/labelimport.exe" ] || fail "$1: no $install_dir/bin/labelimport.exe"
    for link in 開單人員作資料匯入確認 資料來源設定; do
        installed_files | grep -q "/labelimport/$link\.lnk\$" ||
            fail "$1: no Start-menu shortcut $link"
    done
}

expect_removed()
{
    local left
    left=$(installed_files)
    [ -z "$left" ] || fail "$1 left: ${left//$'\n'/ }"
    expect_entries "" "$1"
}

# The NSIS uninstaller copies itself away and returns at once; the copy removes the files.
wait_removed()
{
    for _ in $(seq 100); do
        [ -e "$install_dir" ] || return 0
        sleep 0.2
    done
}

# start_window PROGRAM TITLE KEYS — starts the installed PROGRAM with Qt's Windows platform on
# the virtual display, waits for its window TITLE, presses KEYS in it, and expects the program
# to end with status 0 within 30 s (display_press_until_gone).
start_window()
{
    local program=$1 title=$2 keys=$3 pid window status=0
    QT_QPA_PLATFORM=windows setsid bash tools/wine-run.sh "$install_dir/bin/$program" \
        >"$work/$program.log" 2>&1 &
    pid=$!
    common_kill_at_exit "$pid"
    window=$(display_window 60 --name "^$title\$") || {
        cat "$work/$program.log" >&2
        fail "the installed $program showed no window '$title'"
    }
    display_press_until_gone "$pid" "$window" "$keys" || fail "$program did not end after $keys"
    wait "$pid" || status=$?
    [ "$status" -eq 0 ] || {
        cat "$work/$program.log" >&2
        fail "$program ended with status $status after $keys"
    }
}

display_start "$work"
export LABELIMPORT_WINEPREFIX=$WINEPREFIX LABELIMPORT_WINE_PATH=
settings=$appdata/labelimport/labelimport.ini
mkdir -p "$(dirname "$settings")"
printf '[General]\r\nADOQuery2.ConnectionString="DSN=Label-Acess"\r\n' >"$settings"
cp "$settings" "$work/settings.ini"

step_start=$SECONDS
step()
{
    say "$1 ($((SECONDS - step_start)) s)"
    step_start=$SECONDS
}

# 1-3. NSIS.
# The older one into another folder, which the newer one's installation empties.
wine_quiet "$older_nsis" /S '/D=C:\Apps\labelimport' || fail "the $older installer /S /D="
[ -f "$drive_c/Apps/labelimport/bin/labelimport.exe" ] ||
    fail "the $older installer /S /D=C:\Apps\labelimport: no C:\Apps\labelimport\bin\labelimport.exe"
expect_entries "labelimport $older|$older" "the $older installer"
wine_quiet "$nsis" /S || fail "the $version installer /S"
expect_installed "the $version installer over $older"
expect_entries "labelimport $version|$version" "the $version installer over $older"
[ -z "$(find "$drive_c/Apps/labelimport" -type f 2>/dev/null)" ] ||
    fail "the $version installer left the $older files in C:\Apps\labelimport"
step "NSIS: $older (/D=C:\Apps\labelimport), then $version, with /S: installed under Program Files, one entry"
start_window labelimport.exe 開單人員作資料匯入確認 alt+x
step "NSIS: the installed station's window is mapped and Alt+X closes it (status 0)"
wine_quiet "$install_dir/Uninstall.exe" /S || fail "the uninstaller /S"
wait_removed
expect_removed "the uninstaller /S"
step "NSIS: the uninstaller /S leaves no file, shortcut or entry"

# 4-7. MSI.
wine_quiet msiexec /i "$msi" SCANNERMODE=0 /qn || fail "msiexec /i $(basename "$msi") SCANNERMODE=0 /qn"
expect_installed "msiexec /i"
[ -z "$(machine_layer)" ] ||
    fail "without ERPSERVER, with SCANNERMODE=0, the MSI wrote: $(machine_layer)"
wine_quiet msiexec /x "$msi" /qn || fail "msiexec /x /qn"
expect_removed "msiexec /x"
step "MSI: /i SCANNERMODE=0 without ERPSERVER writes no machine-wide setting; /x"

wine_quiet msiexec /i "$msi" ERPSERVER=erp.plant.lan SCANNERMODE=1 /qn ||
    fail "msiexec /i $(basename "$msi") ERPSERVER=erp.plant.lan SCANNERMODE=1 /qn"
expect_installed "msiexec /i ERPSERVER=… SCANNERMODE=1"
expect_entries "labelimport|$version" "msiexec /i ERPSERVER=… SCANNERMODE=1"
layer=$(machine_layer)
if ! [ "$(wc -l <<<"$layer")" -eq 2 ] ||
    ! grep -Eq '^[[:space:]]*ErpServer[[:space:]]+REG_SZ[[:space:]]+erp\.plant\.lan$' <<<"$layer" ||
    ! grep -Eq '^[[:space:]]*ScannerMode[[:space:]]+REG_SZ[[:space:]]+true$' <<<"$layer"; then
    fail "the machine-wide layer holds '${layer//$'\n'/; }', not the server and scanner mode alone"
fi
start_window labelimport-settings.exe '標簽資料匯入 - 連線設定' alt+F4
step "MSI: /i ERPSERVER=erp.plant.lan SCANNERMODE=1: the machine-wide layer holds the server and ScannerMode=true alone"

wine_quiet msiexec /i "$newer_msi" /qn || fail "msiexec /i $(basename "$newer_msi") /qn"
expect_installed "the $newer MSI over $version"
expect_entries "labelimport|$newer" "the $newer MSI over $version"
[ "$(machine_layer)" = "$layer" ] ||
    fail "the $newer MSI lost the server or scanner mode: $(machine_layer)"
step "MSI: $newer over $version: one installed product, the server and scanner mode kept"

wine_quiet msiexec /x "$newer_msi" /qn || fail "msiexec /x /qn"
expect_removed "msiexec /x"
[ -z "$(machine_layer)" ] || fail "msiexec /x left: $(machine_layer)"
cmp -s "$settings" "$work/settings.ini" || fail "the user's settings file changed or went"
step "MSI: /x leaves nothing; the user's settings file is as it was"
say "passed in $SECONDS s"
