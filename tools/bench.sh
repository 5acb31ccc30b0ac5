#!/bin/bash
# The benchmark: the station's data layer against a raw program of our own on the driver's
# C API, per command at a clerk's pace and back to back (lookup and import on PostgreSQL
# through psqlODBC, the SQLite ODBC driver and an SQLite file, at 10³ and 10⁶ rows; lookups
# at 10³ rows on the ERP of the tests' TDS server through FreeTDS); the round trips of both
# on PostgreSQL; 1, 10 and 50 stations importing on one PostgreSQL server and on shared
# SQLite files; the station's start-up and peak memory against a bare Qt window. Starts its
# own PostgreSQL server and the tests' TDS server on 127.0.0.1 (as tools/test.sh does) and
# stops them afterwards. Prints markdown tables with the goals beside the figures and keeps
# them in $build/bench-results.md. As root, from any folder:
#
#   bash tools/bench.sh [--large ROWS]
#                       [--backends postgresql,sqlite-odbc,sqlite-file,sqlserver-tds]
#                       [--stations 1,10,50] [--no-round-trips] [--no-startup]
#                       [--round-trips-only]
set -euo pipefail

# shellcheck source=tools/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
common_require_root "it installs packages and runs the test servers as their own users"
build=${LABELIMPORT_BUILD_DIR:-build}

common_deps "${DEPS_BUILD[@]}" "${DEPS_DRIVERS[@]}" "${DEPS_TEST_SERVICES[@]}" \
    "${DEPS_FONTS[@]}" "${DEPS_BENCH[@]}"
common_build "$build" labelimport-bench

# shellcheck source=tools/test-env/env.sh
source tools/test-env/env.sh
common_at_exit testenv_stop
# 50 stations hold three connections each.
export TESTENV_PG_MAX_CONNECTIONS=200
testenv_start

# The machine's load shows how far the figures can be trusted: on a shared machine every
# round trip may wait for a processor.
load() { cut -d' ' -f1-3 /proc/loadavg | sed 's/ /, /g'; }
{
    echo "\`bash tools/bench.sh${*:+ $*}\` on $(date -u '+%Y-%m-%d'), commit" \
        "$(git describe --always --dirty 2>/dev/null || echo '?'), $(nproc) cores" \
        "($(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)), load average" \
        "$(load) at the start"
    echo
    "$build/bench/labelimport-bench" "$@" </dev/null
    echo
    echo "Load average $(load) at the end."
} >"$build/bench-results.md.new"
mv "$build/bench-results.md.new" "$build/bench-results.md"
cat "$build/bench-results.md"
