#!/bin/bash
# The soak: one station importing lots with a fault at a random step of a random data source
# for a while (15 minutes unless told), against its own PostgreSQL server on 127.0.0.1 (as
# tools/test.sh starts it), stopped afterwards. Prints one line per import and the figures at
# the end (threads, descriptors, memory and server sessions; what the clerk was told; every
# disagreement with the rows); exits non-zero on a disagreement or anything left once the
# station has closed. As root, from any folder:
#
#   bash tools/soak.sh [--minutes N] [--backend postgresql|sqlite-odbc|sqlite-file] [--seed S]
set -euo pipefail

# shellcheck source=tools/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
common_require_root "it runs the test server as its own user"
build=${LABELIMPORT_BUILD_DIR:-build}

common_deps "${DEPS_BUILD[@]}" "${DEPS_DRIVERS[@]}" "${DEPS_TEST_SERVICES[@]}"
common_build "$build" labelimport-soak

# shellcheck source=tools/test-env/env.sh
source tools/test-env/env.sh
common_at_exit testenv_stop
testenv_start

echo "load average $(cut -d' ' -f1-3 /proc/loadavg) at the start, $(nproc) cores"
status=0
QT_QPA_PLATFORM=offscreen "$build/bench/labelimport-soak" "$@" </dev/null || status=$?
echo "load average $(cut -d' ' -f1-3 /proc/loadavg) at the end"
exit "$status"
