# The services and configuration that the tests run against, all in one temporary folder.
# Sourced by tools/test.sh, tools/bench.sh and tools/windows.sh, in their strict mode:
#
#   source tools/test-env/env.sh
#   testenv_start        # or testenv_start_postgres alone
#   common_at_exit testenv_stop
#
# testenv_start exports the LABELIMPORT_TEST_* variables described in tools/test.sh, points
# HOME and the XDG folders at the temporary folder and writes a unixODBC configuration of
# its own there. testenv_stop stops the servers and removes the folder; it may run more than
# once. Needs root (the server runs as the `postgres` OS user).
#
# testenv_ctest_split COMMAND... runs a ctest command line (COMMAND, which ends in ctest and its
# options) for each test labelled "long", each in a test environment of its own (started and
# stopped here, in a subshell), and for the others in LABELIMPORT_TEST_SHARDS shards (default
# 2; tests 1, 1 + N, 1 + 2N, … in the caller's environment, which testenv_start has started,
# the others each in one of its own), all side by side. Their tests wait on servers and bounds
# far more than they compute, so that they fit beside each other on two processors. The output
# of the caller's shard comes first, the others' follows. Fails when any failed.
#
# The TDS server of the tests (tests/tds) is the program TESTENV_TDS_SERVER names when set
# (tools/test.sh: the one of its build); otherwise testenv_start builds it natively, on its
# own, in TESTENV_TDS_BUILD (default build-tds/ in the repository), through the compiler cache.

TESTENV_TOOLS=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
TESTENV_PG_BIN=/usr/lib/postgresql/15/bin
TESTENV_DIR=
TESTENV_TDS_SERVER=${TESTENV_TDS_SERVER:-}
# Commands that testenv_ctest_split runs in each environment of its own: after testenv_start
# (with a folder of that environment's as argument), and before testenv_stop.
TESTENV_SPLIT_START=${TESTENV_SPLIT_START:-}
TESTENV_SPLIT_STOP=${TESTENV_SPLIT_STOP:-}
TESTENV_TDS_BUILD=${TESTENV_TDS_BUILD:-$(cd "$TESTENV_TOOLS/../.." && pwd)/build-tds}
# The modes of the TDS server's ports and the variables that name them.
TESTENV_TDS_MODES=(
    normal:LABELIMPORT_TEST_TDS_SERVER_PORT
    stall-prelogin:LABELIMPORT_TEST_TDS_STALL_PRELOGIN_PORT
    stall-login:LABELIMPORT_TEST_TDS_STALL_LOGIN_PORT
    stall-statement:LABELIMPORT_TEST_TDS_STALL_STATEMENT_PORT
    delay:LABELIMPORT_TEST_TDS_DELAY_PORT
    login-only:LABELIMPORT_TEST_TDS_LOGIN_ONLY_PORT
    no-encryption:LABELIMPORT_TEST_TDS_NO_ENCRYPTION_PORT
    other-host:LABELIMPORT_TEST_TDS_OTHER_HOST_PORT
    self-signed:LABELIMPORT_TEST_TDS_SELF_SIGNED_PORT
    expired:LABELIMPORT_TEST_TDS_EXPIRED_PORT
    relay:LABELIMPORT_TEST_TDS_RELAY_PORT
)

# testenv_free_port [FIRST] — prints a loopback TCP port on which nothing listens now, from
# FIRST (default 15000) to FIRST + 7499. The servers' ports come from 15000 on, and the port
# where nothing may ever listen from 22500 on, so that with test environments side by side,
# one's server never takes another's silent port.
testenv_free_port()
{
    local port tries first=${1:-15000}
    for tries in $(seq 1 200); do
        port=$((first + RANDOM % 7500))
        if ! timeout 2 bash -c "exec 3<>/dev/tcp/127.0.0.1/$port" 2>/dev/null; then
            echo "$port"
            return 0
        fi
    done
    echo "testenv: no free loopback port found" >&2
    return 1
}

testenv_make_dir()
{
    if [ -z "$TESTENV_DIR" ]; then
        TESTENV_DIR=$(mktemp -d -t labelimport-test.XXXXXX) || return 1
        chmod 755 "$TESTENV_DIR"
    fi
}

# The folder in which the unixODBC driver manager finds a driver library.
testenv_odbc_driver_dir()
{
    local multiarch dir
    multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || gcc -print-multiarch 2>/dev/null || true)
    for dir in "/usr/lib/$multiarch/odbc" /usr/lib/*-linux-*/odbc /usr/lib/odbc; do
        if [ -f "$dir/libsqlite3odbc.so" ]; then
            echo "$dir"
            return 0
        fi
    done
    echo "testenv: no ODBC driver folder with libsqlite3odbc.so found" >&2
    return 1
}

# Starts PostgreSQL on a free loopback port with the role sa1 and the three databases.
testenv_start_postgres()
{
    testenv_make_dir || return 1
    local port password attempt
    password=$(head -c 18 /dev/urandom | base64 | tr -dc 'A-Za-z0-9')
    for attempt in 1 2 3; do
        port=$(testenv_free_port) || return 1
        rm -rf "$TESTENV_DIR/pg"
        if PG_BIN=$TESTENV_PG_BIN bash "$TESTENV_TOOLS/pg.sh" start "$TESTENV_DIR/pg" "$port" \
            "$password" A01 label_queue label_master; then
            break
        fi
        PG_BIN=$TESTENV_PG_BIN bash "$TESTENV_TOOLS/pg.sh" stop "$TESTENV_DIR/pg" 2>/dev/null ||
            true
        if [ "$attempt" -eq 3 ]; then
            cat "$TESTENV_DIR/pg/server.log" >&2 2>/dev/null
            echo "testenv: PostgreSQL did not start" >&2
            return 1
        fi
    done
    export LABELIMPORT_TEST_PG_HOST=127.0.0.1
    export LABELIMPORT_TEST_PG_PORT=$port
    export LABELIMPORT_TEST_PG_USER=sa1
    export LABELIMPORT_TEST_PG_PASSWORD=$password
    export LABELIMPORT_TEST_PG_ERP_DB=A01
    export LABELIMPORT_TEST_PG_QUEUE_DB=label_queue
    export LABELIMPORT_TEST_PG_MASTER_DB=label_master
    export LABELIMPORT_TEST_PG_RESTART="PG_BIN=$TESTENV_PG_BIN bash '$TESTENV_TOOLS/pg.sh' restart '$TESTENV_DIR/pg'"
}

# Writes the ODBC drivers and the data sources "Label-Acess" and "MAIN-Acess" (SQLite3 ODBC
# driver over two empty SQLite files) and points unixODBC at them.
testenv_write_odbc()
{
    testenv_make_dir || return 1
    local odbc=$TESTENV_DIR/odbc drivers
    drivers=$(testenv_odbc_driver_dir) || return 1
    mkdir -p "$odbc"
    cat >"$odbc/odbcinst.ini" <<INI
[SQLite3]
Description=SQLite3 ODBC Driver
Driver=$drivers/libsqlite3odbc.so

[PostgreSQL Unicode]
Description=PostgreSQL ODBC driver (Unicode version)
Driver=$drivers/psqlodbcw.so

[FreeTDS]
Description=TDS driver (Sybase/MS SQL)
Driver=$drivers/libtdsodbc.so
INI
    cat >"$odbc/odbc.ini" <<INI
[Label-Acess]
Description=Print queue
Driver=SQLite3
Database=$odbc/label-queue.sqlite
Timeout=5000

[MAIN-Acess]
Description=Product master
Driver=SQLite3
Database=$odbc/main.sqlite
Timeout=5000
INI
    : >"$odbc/label-queue.sqlite"
    : >"$odbc/main.sqlite"
    export ODBCSYSINI=$odbc
    export ODBCINSTINI=odbcinst.ini
    export ODBCINI=$odbc/odbc.ini
    export LABELIMPORT_TEST_ODBC_QUEUE_FILE=$odbc/label-queue.sqlite
    export LABELIMPORT_TEST_ODBC_MASTER_FILE=$odbc/main.sqlite
    export LABELIMPORT_TEST_TDS_PORT
    LABELIMPORT_TEST_TDS_PORT=$(testenv_free_port 22500) || return 1
}

# A home and XDG folders of the tests' own, so that nothing of the user's is read or changed
# (settings file, keyrings, ODBC user data sources).
testenv_home()
{
    testenv_make_dir || return 1
    export HOME=$TESTENV_DIR/home
    export XDG_CONFIG_HOME=$HOME/.config
    export XDG_DATA_HOME=$HOME/.local/share
    export XDG_CACHE_HOME=$HOME/.cache
    export XDG_RUNTIME_DIR=$TESTENV_DIR/runtime
    mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME"
    install -d -m 700 "$XDG_RUNTIME_DIR"
    export QT_QPA_PLATFORM=offscreen
}

# Prints the path of the TDS server's program, building it first when TESTENV_TDS_SERVER
# names none.
testenv_tds_program()
{
    if [ -n "$TESTENV_TDS_SERVER" ]; then
        echo "$TESTENV_TDS_SERVER"
        return 0
    fi
    local root
    root=$(cd "$TESTENV_TOOLS/../.." && pwd)
    if declare -F deps_compiler_cache >/dev/null; then
        deps_compiler_cache "$root"
    fi
    {
        cmake -S "$root/tests/tds" -B "$TESTENV_TDS_BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo &&
            cmake --build "$TESTENV_TDS_BUILD" --parallel "${LABELIMPORT_JOBS:-$(nproc)}"
    } >"$TESTENV_DIR/tds-build.log" 2>&1 || {
        cat "$TESTENV_DIR/tds-build.log" >&2
        echo "testenv: the TDS server did not build" >&2
        return 1
    }
    echo "$TESTENV_TDS_BUILD/labelimport-tds-server"
}

# Starts the TDS server over an empty SQLite file, one loopback port per mode, with a
# password and a request log of the run's own.
testenv_start_tds()
{
    testenv_make_dir || return 1
    local program dir=$TESTENV_DIR/tds modes=() entry waited
    program=$(testenv_tds_program) || return 1
    mkdir -p "$dir"
    : >"$dir/erp.sqlite"
    : >"$dir/requests.log"
    chmod 666 "$dir/erp.sqlite" "$dir/requests.log"
    for entry in "${TESTENV_TDS_MODES[@]}"; do
        modes+=("${entry%%:*}")
    done
    export LABELIMPORT_TEST_TDS_PASSWORD
    LABELIMPORT_TEST_TDS_PASSWORD=$(head -c 18 /dev/urandom | base64 | tr -dc 'A-Za-z0-9')
    export LABELIMPORT_TEST_TDS_DELAY_MS=3000
    "$program" --database "$dir/erp.sqlite" --password "$LABELIMPORT_TEST_TDS_PASSWORD" \
        --log "$dir/requests.log" --delay-ms "$LABELIMPORT_TEST_TDS_DELAY_MS" --ca "$dir/ca.pem" \
        --instance LABELTEST --instance-address auto \
        --ports "$dir/ports" "${modes[@]}" </dev/null >"$dir/server.log" 2>&1 &
    echo $! >"$dir/pid"
    for waited in $(seq 1 100); do
        [ -s "$dir/ports" ] && break
        sleep 0.1
    done
    if [ ! -s "$dir/ports" ]; then
        cat "$dir/server.log" >&2
        echo "testenv: the TDS server did not start" >&2
        return 1
    fi
    for entry in "${TESTENV_TDS_MODES[@]}"; do
        export "${entry#*:}=$(awk -v mode="${entry%%:*}" '$1 == mode { print $2 }' "$dir/ports")"
    done
    # The named instance, behind the Browser's UDP port 1434 on a loopback address of this
    # environment's own (drivers always ask port 1434, so environments side by side differ
    # by address).
    export LABELIMPORT_TEST_TDS_INSTANCE LABELIMPORT_TEST_TDS_INSTANCE_HOST
    export LABELIMPORT_TEST_TDS_INSTANCE_PORT
    LABELIMPORT_TEST_TDS_INSTANCE=$(awk '$1 == "instance" { print $2 }' "$dir/ports")
    LABELIMPORT_TEST_TDS_INSTANCE_HOST=$(awk '$1 == "instance-address" { print $2 }' "$dir/ports")
    LABELIMPORT_TEST_TDS_INSTANCE_PORT=$(awk '$1 == "instance-port" { print $2 }' "$dir/ports")
    export LABELIMPORT_TEST_TDS_FILE=$dir/erp.sqlite
    export LABELIMPORT_TEST_TDS_LOG=$dir/requests.log
    export LABELIMPORT_TEST_TDS_CA=$dir/ca.pem
}

testenv_stop_tds()
{
    local pid
    if [ -f "$TESTENV_DIR/tds/pid" ]; then
        pid=$(cat "$TESTENV_DIR/tds/pid")
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
        rm -f "$TESTENV_DIR/tds/pid"
    fi
}

testenv_start()
{
    testenv_make_dir && testenv_home && testenv_start_postgres && testenv_write_odbc &&
        testenv_start_tds
}

testenv_stop()
{
    if [ -n "$TESTENV_DIR" ] && [ -d "$TESTENV_DIR" ]; then
        PG_BIN=$TESTENV_PG_BIN bash "$TESTENV_TOOLS/pg.sh" stop "$TESTENV_DIR/pg" || true
        testenv_stop_tds
        rm -rf "$TESTENV_DIR"
    fi
    TESTENV_DIR=
}

testenv_ctest_split()
{
    local ctest_args=() names=() selections=() logs=() pids=() name log i status=0 seen=0 arg
    local shards=${LABELIMPORT_TEST_SHARDS:-2}
    # The ctest command line alone, to list the long tests.
    for arg in "$@"; do
        [ "$seen" -eq 1 ] && ctest_args+=("$arg")
        [ "$arg" = ctest ] && seen=1
    done
    mapfile -t names < <(ctest "${ctest_args[@]}" -N -L long | sed -n 's/^ *Test *#[0-9]*: //p')
    for name in "${names[@]}"; do
        selections+=("-R ^$(sed 's/[][\.*^$+?(){}|]/\\&/g' <<<"$name")\$")
    done
    for i in $(seq 2 "$shards"); do
        names+=("Tests $i, $((i + shards)), … of the others")
        selections+=("-LE long -I $i,,$shards")
    done
    # Each environment uses the TDS server that the caller's testenv_start built or found.
    [ -n "$TESTENV_TDS_SERVER" ] || TESTENV_TDS_SERVER=$TESTENV_TDS_BUILD/labelimport-tds-server
    for i in "${!selections[@]}"; do
        log=$(mktemp -t labelimport-tests.XXXXXX)
        (
            TESTENV_DIR=
            trap '[ -z "$TESTENV_SPLIT_STOP" ] || "$TESTENV_SPLIT_STOP"; testenv_stop' EXIT
            trap 'exit 143' TERM HUP
            trap 'exit 130' INT
            testenv_start || exit 1
            [ -z "$TESTENV_SPLIT_START" ] || "$TESTENV_SPLIT_START" "$TESTENV_DIR/split" || exit 1
            # shellcheck disable=SC2086 # the selection's words
            "$@" ${selections[$i]}
        ) </dev/null >"$log" 2>&1 &
        pids+=($!)
        logs+=("$log")
    done
    "$@" -LE long -I "1,,$shards" || status=$?
    for i in "${!pids[@]}"; do
        wait "${pids[$i]}" || status=1
        echo "${names[$i]}, run beside in a test environment of its own:"
        cat "${logs[$i]}"
        rm -f "${logs[$i]}"
    done
    return "$status"
}
