#!/bin/bash
# Times one import's statements on kept connections against fresh logins, on a PostgreSQL
# server started for the purpose on 127.0.0.1 (as tools/test.sh starts it), and stops the
# server afterwards. As root:  bash tools/bench.sh [IMPORTS]   (default 200)
set -uo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root" || exit 1
build=${LABELIMPORT_BUILD_DIR:-build}

# shellcheck source=tools/deps.sh
source tools/deps.sh
deps_install "${DEPS_BUILD[@]}" "${DEPS_DRIVERS[@]}" "${DEPS_TEST_SERVICES[@]}" || exit 1
cmake -S . -B "$build" >/dev/null || exit 1
cmake --build "$build" -j2 --target labelimport-bench-connections || exit 1

# shellcheck source=tools/test-env/env.sh
source tools/test-env/env.sh
trap testenv_stop EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP
testenv_start || exit 1

"$build/bench/labelimport-bench-connections" "$@" </dev/null
