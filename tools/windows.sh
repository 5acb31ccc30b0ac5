#!/bin/bash
# The Windows build: `sudo bash tools/windows.sh` (or as root `bash tools/windows.sh`), from
# any folder, on Debian 12.
#
#   - installs the Debian packages that are missing (tools/deps.sh);
#   - makes Qt for Windows once per machine, or reuses it (tools/windows-qt.sh);
#   - cross-compiles both programs and the tests for 64-bit Windows with MinGW-w64 into
#     build-win/ (another folder with LABELIMPORT_WIN_BUILD_DIR=...);
#   - packages: build-win/packages/labelimport-<version>-win64.exe (NSIS installer) and
#     build-win/packages/labelimport-<version>-win64.zip, the same files;
#   - runs every test under Wine (tools/wine-run.sh), with the servers and ODBC configuration
#     of tools/test.sh (tools/test-env/env.sh), in the Wine prefix build-win/wineprefix.
#
# Arguments are passed on to ctest (e.g. `-R data`). Stops what it started, also when a test
# fails or the run is interrupted, and exits non-zero when the build, the packaging or a test
# failed.
set -uo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root" || exit 1
build=${LABELIMPORT_WIN_BUILD_DIR:-build-win}
mkdir -p "$build" || exit 1
build=$(cd "$build" && pwd)

# shellcheck source=tools/deps.sh
source tools/deps.sh
installing_postgres=$(deps_missing postgresql)
deps_install "${DEPS_BUILD[@]}" "${DEPS_WINDOWS_QT[@]}" "${DEPS_WINDOWS[@]}" \
    "${DEPS_DRIVERS[@]}" "${DEPS_TEST_SERVICES[@]}" "${DEPS_FONTS[@]}" || exit 1
if [ -n "$installing_postgres" ] && command -v pg_ctlcluster >/dev/null; then
    pg_ctlcluster 15 main stop >/dev/null 2>&1 || true
fi

# shellcheck source=tools/windows-env.sh
source tools/windows-env.sh
deps_compiler_cache "$root"
winenv_build "$build" || exit 1

echo "windows: packaging" >&2
rm -rf "$build/packages"
packaged=0
(cd "$build" && cpack -B "$build/packages" >"$build/cpack.log" 2>&1) || packaged=1
for package in "$build"/packages/labelimport-*-win64.{exe,zip}; do
    if [ -f "$package" ]; then
        echo "windows: $package" >&2
    else
        packaged=1
    fi
done
if [ "$packaged" -ne 0 ]; then
    cat "$build/cpack.log" >&2
    echo "windows: packaging failed" >&2
fi

# shellcheck source=tools/test-env/env.sh
source tools/test-env/env.sh
trap 'winenv_wine_stop; testenv_stop' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP
winenv_wine_start "$build" || exit 1
testenv_start || exit 1

ctest --test-dir "$build" --output-on-failure --no-tests=error --timeout 600 "$@" </dev/null
tested=$?
exit $((tested != 0 || packaged != 0))
