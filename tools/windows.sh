#!/bin/bash
# The Windows build: `sudo bash tools/windows.sh` (or as root `bash tools/windows.sh`), from
# any folder, on Debian 12.
#
#   - installs the Debian packages that are missing (tools/deps.sh), and stops when a command
#     it calls is missing;
#   - makes Qt for Windows once per machine, or reuses it (tools/windows-qt.sh);
#   - cross-compiles both programs and the tests for 64-bit Windows with MinGW-w64 into
#     build-win/ (another folder with LABELIMPORT_WIN_BUILD_DIR=...), with LABELIMPORT_JOBS
#     jobs (default one per processor);
#   - runs every test under Wine (tools/wine-run.sh), with the servers and ODBC configuration
#     of tools/test.sh (tools/test-env/env.sh), in the Wine prefix build-win/wineprefix, and
#     beside the tests:
#   - packages, into build-win/packages/: labelimport-<version>-win64.exe (NSIS installer),
#     labelimport-<version>-win64.msi (tools/windows-msi.sh) and labelimport-<version>-win64.zip,
#     the same files;
#   - installs, starts and removes the installer and the MSI silently, in a Wine prefix of
#     their own (tools/windows-install-test.sh); not when only some tests run (arguments), unless
#     LABELIMPORT_INSTALL_TEST=1 (=0: never).
#
# Arguments are passed on to ctest (e.g. `-R data`). Stops what it started, also when a test
# fails or the run is interrupted, and exits non-zero when the build, the packaging, a test or
# the install test failed.
set -euo pipefail

# shellcheck source=tools/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
common_require_root "it installs packages, writes the Qt cache in /var/cache and runs the test servers"
common_deps "${DEPS_BUILD[@]}" "${DEPS_WINDOWS_QT[@]}" "${DEPS_WINDOWS[@]}" \
    "${DEPS_DRIVERS[@]}" "${DEPS_TEST_SERVICES[@]}" "${DEPS_FONTS[@]}" "${DEPS_DISPLAY[@]}"

# shellcheck source=tools/windows-env.sh
source tools/windows-env.sh
build=${LABELIMPORT_WIN_BUILD_DIR:-build-win}
mkdir -p "$build"
build=$(cd "$build" && pwd)

deps_compiler_cache "$COMMON_ROOT"
winenv_build "$build"

# Packaging, and then the install test, run beside the tests (they share nothing with them but
# the build folder, which they only read); their output follows the tests'.
install_test=${LABELIMPORT_INSTALL_TEST:-$([ $# -eq 0 ] && echo 1 || true)}
package_and_install()
{
    local package
    echo "windows: packaging"
    rm -rf "$build/packages"
    winenv_package "$build" "$build/packages" || return 1
    for package in "$build"/packages/labelimport-*-win64.{exe,msi,zip}; do
        echo "windows: $package"
    done
    if [ "$install_test" = 1 ]; then
        bash tools/windows-install-test.sh "$build" </dev/null || return 1
    fi
}
package_log=$(mktemp -t labelimport-windows-package.XXXXXX)
common_at_exit "rm -f '$package_log'"
package_and_install </dev/null >"$package_log" 2>&1 &
package_pid=$!
common_kill_at_exit "$package_pid"

# shellcheck source=tools/test-env/env.sh
source tools/test-env/env.sh
# The TDS server of the tests is a native program: built on its own beside the cross build.
TESTENV_TDS_BUILD=$build/tds-native
common_at_exit testenv_stop
common_at_exit winenv_wine_stop
winenv_wine_start "$build"
testenv_start

# A run without arguments runs the tests labelled "long" and shards of the others side by side,
# each with servers of their own, in the same Wine prefix (testenv_ctest_split).
tested=0
# Each set of servers beside the first has a Wine prefix of its own.
TESTENV_SPLIT_START=winenv_wine_fork
TESTENV_SPLIT_STOP=winenv_wine_stop
tests=(ctest --test-dir "$build" --output-on-failure --no-tests=error --timeout 600)
if [ $# -eq 0 ]; then
    testenv_ctest_split "${tests[@]}" </dev/null || tested=1
else
    "${tests[@]}" "$@" </dev/null || tested=1
fi

packaged=0
wait "$package_pid" || packaged=1
cat "$package_log" >&2
exit $((tested != 0 || packaged != 0))
