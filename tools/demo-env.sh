# The demo set-up shared by tools/run.sh and the screenshot scripts: three SQLite databases made
# from the plain SQL files of demo/, a labelimport.ini that points the station at them, and
# for the scripts that take pictures of the native build, the station on a virtual display.
# Sourced, in the caller's strict mode; defines functions only.
#
#   source tools/demo-env.sh
#   demo_databases DIR [--reset]   # DIR/erp.sqlite, DIR/print-queue.sqlite,
#                                  # DIR/product-master.sqlite
#   demo_settings CONFIG_HOME DIR  # CONFIG_HOME/labelimport/labelimport.ini
#   demo_screen_setup              # deps, build, a work folder, the display (sets build, work)
#   demo_station_start             # the station on $work's demo, its window (sets station,
#                                  # window)
#   demo_station_windows           # the ids of the station's visible windows
#   demo_wait_station COUNT        # until the station shows COUNT windows, within 10 s
#
# The station reads its settings from $XDG_CONFIG_HOME/labelimport/labelimport.ini; started
# with XDG_CONFIG_HOME=CONFIG_HOME it uses the demo databases and leaves the user's own
# settings alone.

DEMO_SQL_DIR="$(cd "$(dirname "${BASH_SOURCE[0]}")/../demo" && pwd)"

# The databases of the demo, each made from demo/NAME.sql.
DEMO_DATABASES=(erp print-queue product-master)

# demo_databases DIR [--reset] — creates each demo database in DIR that is not there yet;
# with --reset, recreates all of them. A database is built under a temporary name and moved
# into place, so an interrupted run leaves no half-made file behind.
demo_databases()
{
    local dir="$1" reset="${2:-}" name file
    mkdir -p "$dir"
    for name in "${DEMO_DATABASES[@]}"; do
        file="$dir/$name.sqlite"
        if [ "$reset" = "--reset" ]; then
            rm -f "$file" "$file-journal"
        fi
        if [ -e "$file" ]; then
            continue
        fi
        rm -f "$file.new"
        if ! sqlite3 -bail "$file.new" <"$DEMO_SQL_DIR/$name.sql"; then
            rm -f "$file.new"
            echo "demo: could not create $file from demo/$name.sql" >&2
            return 1
        fi
        mv "$file.new" "$file"
        echo "demo: created $file" >&2
    done
}

# demo_ini_value PATH — PATH as a quoted "sqlite:" setting ("\" and the quote escaped).
demo_ini_value()
{
    local value="sqlite:$1"
    value="${value//\\/\\\\}"
    value="${value//\"/\\\"}"
    printf '"%s"' "$value"
}

# demo_settings CONFIG_HOME DIR — writes CONFIG_HOME/labelimport/labelimport.ini with the
# three connection settings on the databases in DIR (absolute paths).
demo_settings()
{
    local config="$1" dir ini
    dir="$(cd "$2" && pwd)"
    ini="$config/labelimport/labelimport.ini"
    mkdir -p "$config/labelimport"
    {
        echo "[General]"
        echo "ADOQuery1.ConnectionString=$(demo_ini_value "$dir/erp.sqlite")"
        echo "ADOQuery2.ConnectionString=$(demo_ini_value "$dir/print-queue.sqlite")"
        echo "ADOQuery3.ConnectionString=$(demo_ini_value "$dir/product-master.sqlite")"
    } >"$ini.new"
    mv "$ini.new" "$ini"
}

# demo_screen_setup — the start of a script that takes pictures of the native station (after
# tools/common.sh and tools/display.sh): installs what is missing, builds the station into
# build (LABELIMPORT_BUILD_DIR overrides), makes a temporary folder work, removed at exit, and
# starts a virtual display on it. Sets the variables build and work.
demo_screen_setup()
{
    common_deps "${DEPS_BUILD[@]}" "${DEPS_DRIVERS[@]}" "${DEPS_FONTS[@]}" "${DEPS_DISPLAY[@]}" \
        sqlite3
    build="${LABELIMPORT_BUILD_DIR:-build}"
    common_build "$build" labelimport >/dev/null
    work="$(mktemp -d)"
    # shellcheck disable=SC2016 # expanded at exit
    common_at_exit 'rm -rf "$work"'
    display_start "$work"
}

# demo_station_start — starts the station of demo_screen_setup's build on the settings in
# $work/config (demo_settings), its output in $work/station.log, stopped at exit; waits for its
# window and activates it. Variables of the call (QT_SCALE_FACTOR=2 demo_station_start) reach
# the station. Sets station (its process id) and window (its window's id).
demo_station_start()
{
    XDG_CONFIG_HOME="$work/config" "$build/station/labelimport" >"$work/station.log" 2>&1 &
    station=$!
    common_kill_at_exit "$station"
    demo_wait_station 1
    window="$(demo_station_windows)"
    xdotool windowactivate --sync "$window"
    sleep 0.5
}

# demo_station_windows — the ids of the visible windows of the station (demo_station_start).
demo_station_windows()
{
    display_windows --pid "$station"
}

# demo_wait_station COUNT — waits up to 10 s until the station shows COUNT windows.
demo_wait_station()
{
    display_wait_windows 10 "$1" "$work/station.log" --pid "$station"
}
