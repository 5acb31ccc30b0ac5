#!/bin/bash
# A throw-away PostgreSQL 15 server for the tests, in a folder of its own, run as the
# `postgres` OS user (the server refuses root), listening on 127.0.0.1 only.
#
#   pg.sh start DIR PORT PASSWORD DB...  creates the cluster in DIR (a folder that does not
#                                        exist yet, in one the `postgres` user may enter),
#                                        starts it on PORT, creates the role sa1 with
#                                        PASSWORD and the databases DB..., owned by sa1, in
#                                        UTF8
#   pg.sh restart DIR                    fast restart; returns once the server accepts
#                                        connections again
#   pg.sh stop DIR                       fast shutdown; nothing when it is not running
#
# Logins over TCP to the first DB need the password (scram-sha-256), as the ERP's server asks
# for one; the other DBs, standing for the label databases that the station reaches without a
# password, let sa1 in from 127.0.0.1 without one. The Unix socket lives in DIR and lets only
# the `postgres` OS user in (peer), for this script's own set-up.
#
# TESTENV_PG_MAX_CONNECTIONS: the server's max_connections (default 40; the benchmark's 50
# stations hold three connections each).
set -euo pipefail

PG_BIN=${PG_BIN:-/usr/lib/postgresql/15/bin}
command=$1
dir=$2

as_postgres()
{
    runuser -u postgres -- "$@"
}

pg_ctl()
{
    as_postgres "$PG_BIN/pg_ctl" -D "$dir/data" -l "$dir/server.log" "$@"
}

case "$command" in
start)
    port=$3
    password=$4
    shift 4
    install -d -o postgres -g postgres -m 700 "$dir" "$dir/data" "$dir/socket"
    as_postgres "$PG_BIN/initdb" -D "$dir/data" -U postgres -E UTF8 --locale=C \
        --auth-local=peer --auth-host=scram-sha-256 >"$dir/initdb.log"
    {
        echo "local all postgres peer"
        echo "host \"$1\" sa1 127.0.0.1/32 scram-sha-256"
        for db in "${@:2}"; do
            echo "host \"$db\" sa1 127.0.0.1/32 trust"
        done
    } >"$dir/data/pg_hba.conf"
    cat >>"$dir/data/postgresql.conf" <<CONF
listen_addresses = '127.0.0.1'
port = $port
unix_socket_directories = '$dir/socket'
password_encryption = 'scram-sha-256'
fsync = off
synchronous_commit = off
full_page_writes = off
max_connections = ${TESTENV_PG_MAX_CONNECTIONS:-40}
shared_buffers = 32MB
CONF
    pg_ctl -w -t 60 start >/dev/null
    psql=("$PG_BIN/psql" -X -q -v ON_ERROR_STOP=1 -h "$dir/socket" -p "$port" -U postgres -d postgres)
    # The password travels on stdin so that it shows in no process list.
    printf "CREATE ROLE sa1 LOGIN PASSWORD %s;\n" "'${password//\'/\'\'}'" | as_postgres "${psql[@]}"
    for db in "$@"; do
        as_postgres "${psql[@]}" -c "CREATE DATABASE \"$db\" OWNER sa1 ENCODING 'UTF8' TEMPLATE template0"
    done
    ;;
restart)
    pg_ctl -w -t 60 -m fast restart >/dev/null
    ;;
stop)
    if [ -f "$dir/data/postmaster.pid" ]; then
        pg_ctl -w -t 60 -m fast stop >/dev/null
    fi
    ;;
*)
    echo "usage: pg.sh start DIR PORT PASSWORD DB... | restart DIR | stop DIR" >&2
    exit 2
    ;;
esac
