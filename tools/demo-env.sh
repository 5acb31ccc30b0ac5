# The demo set-up shared by tools/run.sh and tools/screenshot.sh: three SQLite databases made
# from the plain SQL files of demo/, and a labelimport.ini that points the station at them.
# Sourced, in the caller's strict mode; defines functions only.
#
#   source tools/demo-env.sh
#   demo_databases DIR [--reset]   # DIR/erp.sqlite, DIR/print-queue.sqlite,
#                                  # DIR/product-master.sqlite
#   demo_settings CONFIG_HOME DIR  # CONFIG_HOME/labelimport/labelimport.ini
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
