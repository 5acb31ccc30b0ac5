#!/usr/bin/env bash
# Builds the station and starts it on the demo databases, leaving the user's own settings alone.
#
#   bash tools/run.sh            # as root on Debian 12, with a display
#   bash tools/run.sh --reset    # the same, with the demo databases made afresh
#
# Installs what is missing (compiler, Qt 6 with its SQLite and ODBC drivers, the Chinese fonts,
# sqlite3), builds into build/ (LABELIMPORT_BUILD_DIR overrides), creates the demo databases
# in .demo/ from demo/*.sql when they are not there yet, writes
# .demo/config/labelimport/labelimport.ini with their three "sqlite:" settings, and starts
# build/station/labelimport with XDG_CONFIG_HOME=.demo/config. The demo databases keep what
# the station writes until --reset.
set -euo pipefail

# shellcheck source=tools/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
root=$COMMON_ROOT

reset=""
for arg in "$@"; do
    case "$arg" in
    --reset) reset="--reset" ;;
    -h | --help)
        sed -n '2,12s/^# \{0,1\}//p' "$0"
        exit 0
        ;;
    *)
        echo "run: unknown option $arg (try --help)" >&2
        exit 2
        ;;
    esac
done

# shellcheck source=tools/demo-env.sh
source tools/demo-env.sh

common_deps "${DEPS_BUILD[@]}" "${DEPS_DRIVERS[@]}" "${DEPS_FONTS[@]}" sqlite3

build="${LABELIMPORT_BUILD_DIR:-build}"
common_build "$build" labelimport labelimport-settings

demo_databases "$root/.demo" "$reset"
demo_settings "$root/.demo/config" "$root/.demo"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "run: no display (DISPLAY and WAYLAND_DISPLAY are unset); start it from a desktop" \
        "session, or take a picture with tools/screenshot.sh" >&2
    exit 1
fi

echo "run: settings in $root/.demo/config/labelimport/labelimport.ini" >&2
XDG_CONFIG_HOME="$root/.demo/config" exec "$build/station/labelimport"
