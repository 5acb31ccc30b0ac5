#!/usr/bin/env bash
# Takes the picture of the settings editor in docs/settings-editor.png, on a virtual display.
#
#   bash tools/settings-screenshot.sh     # as root on Debian 12; no display needed
#
# Installs what is missing (what the build needs, the fonts, Xvfb, a window manager for the
# window frame, xdotool, ImageMagick, a Secret Service), builds labelimport-settings into
# build/ (LABELIMPORT_BUILD_DIR overrides) and starts it as a plant's clerk would see it: in a
# mount namespace of its own, so that the paths it shows are a workstation's, it finds a
# machine-wide /etc/xdg/labelimport/labelimport.ini that names the ERP server and the print
# queue, the user's /home/operator/.config/labelimport/labelimport.ini that names the product
# master, and a Secret Service of its own. It types the ERP password and saves, closes the
# message with Enter, grabs the window with its frame and stops everything. Nothing outside
# the namespace is written but the pictures. OUT overrides the picture's path; the message
# "設定已儲存。" goes to docs/settings-saved.png (MESSAGE_OUT overrides).
set -euo pipefail

# shellcheck source=tools/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
# shellcheck source=tools/display.sh
source tools/display.sh

out="${OUT:-$COMMON_ROOT/docs/settings-editor.png}"
message_out="${MESSAGE_OUT:-$COMMON_ROOT/docs/settings-saved.png}"

common_deps "${DEPS_BUILD[@]}" "${DEPS_FONTS[@]}" "${DEPS_DISPLAY[@]}" \
    dbus dbus-daemon gnome-keyring
build="${LABELIMPORT_BUILD_DIR:-build}"
common_build "$build" labelimport-settings >/dev/null
editor="$(cd "$build/settings" && pwd)/labelimport-settings"

work="$(mktemp -d)"
# shellcheck disable=SC2016 # expanded at exit
common_at_exit 'rm -rf "$work"'

# What the namespace shows at /etc/xdg and /home/operator.
mkdir -p "$work/xdg/labelimport" "$work/home/operator/.config/labelimport" "$work/runtime"
chmod 700 "$work/runtime"
cat >"$work/xdg/labelimport/labelimport.ini" <<'EOF'
[General]
ErpServer=erp.plant.lan
ADOQuery2.ConnectionString="DSN=Label-Acess"
EOF
cat >"$work/home/operator/.config/labelimport/labelimport.ini" <<'EOF'
[General]
ADOQuery3.ConnectionString="DSN=MAIN-Acess"
EOF

display_start "$work"

# shellcheck disable=SC2016 # expanded by the inner shell
unshare --mount --propagation private -- env WORK="$work" EDITOR_BIN="$editor" \
    ROOT="$COMMON_ROOT" bash -c '
    set -eu
    mount --bind "$WORK/xdg" /etc/xdg
    mount -t tmpfs tmpfs /home
    cp -a "$WORK/home/operator" /home/operator
    export HOME=/home/operator XDG_RUNTIME_DIR="$WORK/runtime"
    unset XDG_CONFIG_HOME XDG_CONFIG_DIRS XDG_DATA_HOME XDG_CACHE_HOME QT_QPA_PLATFORM
    exec dbus-run-session -- bash "$ROOT/tools/test-env/keyring-session.sh" "$EDITOR_BIN"
' >"$work/editor.log" 2>&1 &
common_kill_at_exit "$!"

# wait_windows COUNT — waits up to 10 s until the editor shows COUNT windows.
wait_windows()
{
    display_wait_windows 10 "$1" "$work/editor.log" --class labelimport-settings
}

wait_windows 1
window="$(display_window 1 --class labelimport-settings)"
xdotool windowactivate --sync "$window"
sleep 0.5

# Tab order: server, port, other settings, password.
xdotool key --delay 60 Tab Tab Tab
xdotool type --delay 40 "Pl4nt-Secret"
# On to "儲存": remove password, test, print queue, its test, product master, its test,
# scanner mode, the trial's LotNo, quantity and button.
xdotool key --delay 60 Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab space
wait_windows 2
sleep 0.3
message="$(display_other_window "$window" --class labelimport-settings)"
display_grab "$message" "$message_out"
xdotool key Return
wait_windows 1

display_grab "$window" "$out"
