#!/bin/bash
# The test command: `sudo bash tools/test.sh` (or as root `bash tools/test.sh`), from any
# folder, on Debian 12.
#
# Installs the Debian packages that are missing (tools/deps.sh), stops at once when a command
# it calls is missing (naming the package that brings it), configures and builds in
# build/ (another folder with LABELIMPORT_BUILD_DIR=...; LABELIMPORT_JOBS jobs, default one per
# processor), starts what the tests need, runs ctest, stops everything it started (also when a
# test fails or the run is interrupted) and exits with ctest's status. Arguments are passed on
# to ctest (e.g. `-R data`).
#
# A run without arguments (CI's) also checks the Debian package with tools/package-check.sh,
# beside the tests: builds it from the same build folder, runs lintian, installs it with
# apt-get, starts the installed programs and removes it again. A failed package check fails
# the run when ctest passed. LABELIMPORT_PACKAGE_CHECK=1 runs it with arguments too, =0 never.
#
# The tests run with:
#   QT_QPA_PLATFORM=offscreen
#   HOME, XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_CACHE_HOME, XDG_RUNTIME_DIR
#                                  folders of a temporary folder, removed afterwards
#   DBUS_SESSION_BUS_ADDRESS       a session bus of their own (dbus-run-session) with a
#                                  Secret Service: gnome-keyring-daemon, keyring unlocked
#   A PostgreSQL 15 server on 127.0.0.1 only, a fresh cluster for each run:
#   LABELIMPORT_TEST_PG_HOST       127.0.0.1
#   LABELIMPORT_TEST_PG_PORT       its port
#   LABELIMPORT_TEST_PG_USER       sa1, owner of the three databases
#   LABELIMPORT_TEST_PG_PASSWORD   sa1's password, generated for the run
#   LABELIMPORT_TEST_PG_ERP_DB     A01           (UTF8, empty; login with the password only,
#                                                 scram-sha-256)
#   LABELIMPORT_TEST_PG_QUEUE_DB   label_queue   (UTF8, empty; sa1 gets in without a password,
#   LABELIMPORT_TEST_PG_MASTER_DB  label_master   as the station keeps none for these two)
#   LABELIMPORT_TEST_PG_RESTART    a shell command (run it with /bin/sh -c) that restarts the
#                                  server and returns once it accepts connections again
#   unixODBC configured by ODBCSYSINI / ODBCINSTINI / ODBCINI (never /etc/odbc*.ini):
#     drivers "SQLite3", "PostgreSQL Unicode" and "FreeTDS";
#     data sources "Label-Acess" and "MAIN-Acess" over the SQLite3 driver on the files
#   LABELIMPORT_TEST_ODBC_QUEUE_FILE   the SQLite file behind DSN=Label-Acess (empty)
#   LABELIMPORT_TEST_ODBC_MASTER_FILE  the SQLite file behind DSN=MAIN-Acess (empty)
#   LABELIMPORT_TEST_TDS_PORT      a loopback port on which nothing listens
#   The TDS server of the tests (tests/tds) over an SQLite file, on 127.0.0.1, one port per
#   fault (login sa1, any database name):
#   LABELIMPORT_TEST_TDS_SERVER_PORT           answers normally (TLS when asked)
#   LABELIMPORT_TEST_TDS_STALL_PRELOGIN_PORT   answers PRELOGIN, then nothing
#   LABELIMPORT_TEST_TDS_STALL_LOGIN_PORT      takes the login, answers nothing
#   LABELIMPORT_TEST_TDS_STALL_STATEMENT_PORT  answers no request, only ATTENTION
#   LABELIMPORT_TEST_TDS_DELAY_PORT            answers each request after
#   LABELIMPORT_TEST_TDS_DELAY_MS              this many milliseconds (at once: ATTENTION)
#   LABELIMPORT_TEST_TDS_LOGIN_ONLY_PORT       answers "encryption off": TLS for the login only
#   LABELIMPORT_TEST_TDS_NO_ENCRYPTION_PORT    answers "encryption not supported"
#   LABELIMPORT_TEST_TDS_OTHER_HOST_PORT       shows a certificate for erp.other.example
#   LABELIMPORT_TEST_TDS_SELF_SIGNED_PORT      shows a self-signed certificate
#   LABELIMPORT_TEST_TDS_EXPIRED_PORT          shows an expired certificate
#   LABELIMPORT_TEST_TDS_RELAY_PORT            a relay: its own certificate, logs in upstream
#   LABELIMPORT_TEST_TDS_CA        the authority (PEM) that signed the others' certificates,
#                                  for localhost, 127.0.0.1 and ::1, made at the server's start
#   LABELIMPORT_TEST_TDS_INSTANCE  the named instance it also is (LABELTEST), answering
#   LABELIMPORT_TEST_TDS_INSTANCE_HOST  on a loopback address of the run's own (127.x.y.z): the
#                                  SQL Server Browser's UDP port 1434 there names
#   LABELIMPORT_TEST_TDS_INSTANCE_PORT  the instance's TCP port on that address (answers normally)
#   LABELIMPORT_TEST_TDS_PASSWORD  the password it takes, generated for the run
#   LABELIMPORT_TEST_TDS_FILE      its SQLite file (empty)
#   LABELIMPORT_TEST_TDS_LOG       its request log, a line per request (tests/tds/RequestLog.h)
#
# Tests in one set of these run one at a time: they share the server and the two ODBC files, and
# one of them restarts the server. A run without arguments runs each test labelled "long" (the
# fault matrix's backends, and the tests that wait longest) beside the others in a set of
# servers, folders and keyring of its own, and the others in LABELIMPORT_TEST_SHARDS shards
# (default 2), each with a set of its own (testenv_ctest_split in tools/test-env/env.sh).
set -euo pipefail

# shellcheck source=tools/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
common_require_root "it installs packages and runs the test servers as their own users"
build=${LABELIMPORT_BUILD_DIR:-build}

common_deps "${DEPS_BUILD[@]}" "${DEPS_DRIVERS[@]}" "${DEPS_TEST_SERVICES[@]}" \
    "${DEPS_FONTS[@]}" "${DEPS_PACKAGE[@]}" "${DEPS_DISPLAY[@]}"
common_build "$build"

# The package check runs beside the tests (it shares nothing with them but the build folder,
# which it only reads); its output follows theirs.
package_check=${LABELIMPORT_PACKAGE_CHECK:-$([ $# -eq 0 ] && echo 1 || true)}
if [ "$package_check" = 1 ]; then
    package_log=$(mktemp -t labelimport-package-check.XXXXXX)
    common_at_exit "rm -f '$package_log'"
    bash tools/package-check.sh "$build" </dev/null >"$package_log" 2>&1 &
    package_pid=$!
    common_kill_at_exit "$package_pid"
fi

# shellcheck source=tools/test-env/env.sh
source tools/test-env/env.sh
TESTENV_TDS_SERVER=$PWD/$build/tests/tds/labelimport-tds-server
[[ $build = /* ]] && TESTENV_TDS_SERVER=$build/tests/tds/labelimport-tds-server
common_at_exit testenv_stop
testenv_start

status=0
tests=(dbus-run-session -- bash tools/test-env/keyring-session.sh
    ctest --test-dir "$build" --output-on-failure --no-tests=error --timeout 600)
if [ $# -eq 0 ]; then
    testenv_ctest_split "${tests[@]}" </dev/null || status=$?
else
    "${tests[@]}" "$@" </dev/null || status=$?
fi

if [ "$package_check" = 1 ]; then
    package_status=0
    wait "$package_pid" || package_status=$?
    cat "$package_log"
    [ "$package_status" -eq 0 ] || [ "$status" -ne 0 ] || status=1
fi
exit "$status"
