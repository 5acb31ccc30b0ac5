#!/bin/bash
# The packages, in one command: `sudo bash tools/package.sh` (or as root `bash tools/package.sh`),
# from any folder, on Debian 12.
#
#   - installs the Debian packages that building and packaging need and are missing
#     (tools/deps.sh), and stops when a command it calls is missing;
#   - builds what ships, the two programs (no test program), in Release, in build-package/
#     (another folder with LABELIMPORT_PACKAGE_BUILD_DIR=...), with LABELIMPORT_JOBS jobs
#     (default one per processor), and makes the Debian package
#     labelimport_<version>_<arch>.deb;
#   - where the Windows toolchain (DEPS_WINDOWS_QT and DEPS_WINDOWS of tools/deps.sh) and
#     Qt for Windows (made once by tools/windows-qt.sh) are there already, cross-builds the
#     two programs in <build>-win/ and makes the NSIS installer labelimport-<version>-win64.exe,
#     the MSI labelimport-<version>-win64.msi (tools/windows-msi.sh) and the zip; else says
#     why it makes none (LABELIMPORT_PACKAGE_WINDOWS=0: never; =1: a missing part fails).
#
# Every package goes into <build>/packages/. The maintainer that the packages name is the
# CMake cache variable LABELIMPORT_PACKAGE_CONTACT ("Name <address>"), set with
#   LABELIMPORT_PACKAGE_CONTACT="IT department <it@plant.example>" bash tools/package.sh
# (kept in the build folder afterwards). Prints each step as it starts, with the time so far.
set -euo pipefail

# shellcheck source=tools/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
common_require_root "it installs the packages that the build needs"
build=${LABELIMPORT_PACKAGE_BUILD_DIR:-build-package}
windows=${LABELIMPORT_PACKAGE_WINDOWS:-auto}
started=$SECONDS

say() { echo "package: $* ($((SECONDS - started)) s)" >&2; }

options=(-DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF)
[ -z "${LABELIMPORT_PACKAGE_CONTACT:-}" ] ||
    options+=("-DLABELIMPORT_PACKAGE_CONTACT=$LABELIMPORT_PACKAGE_CONTACT")

say "packages that the build needs"
common_deps "${DEPS_BUILD[@]}" "${DEPS_PACKAGE[@]}"
mkdir -p "$build/packages"
build=$(cd "$build" && pwd)
out=$build/packages
rm -f "$out"/labelimport[_-]*

# 1. Linux: the programs and the .deb.
say "configuring $build and building the programs with $(common_jobs) jobs"
common_build "$build" "${options[@]}"
say "making the Debian package"
(cd "$build" && cpack -G DEB -B "$build/cpack-deb" >"$build/cpack-deb.log" 2>&1) || {
    cat "$build/cpack-deb.log" >&2
    say "FAILED: cpack -G DEB"
    exit 1
}
mv "$build"/cpack-deb/labelimport_*.deb "$out/"

# 2. Windows, where its toolchain and Qt are there.
windows_missing()
{
    local missing
    mapfile -t missing < <(deps_missing "${DEPS_WINDOWS_QT[@]}" "${DEPS_WINDOWS[@]}")
    if [ "${#missing[@]}" -gt 0 ]; then
        echo "the Windows toolchain is not installed (${missing[*]})"
        return 0
    fi
    bash tools/windows-qt.sh --reuse-only >/dev/null 2>&1 ||
        echo "Qt for Windows is not made yet (bash tools/windows-qt.sh makes it)"
}
if [ "$windows" != 0 ]; then
    why=$(windows_missing)
    if [ -n "$why" ] && [ "$windows" = 1 ]; then
        say "FAILED: no Windows packages: $why"
        exit 1
    elif [ -n "$why" ]; then
        say "no Windows packages: $why"
    else
        # shellcheck source=tools/windows-env.sh
        source tools/windows-env.sh
        say "cross-building the programs for Windows in $build-win with $(common_jobs) jobs"
        winenv_build "$build-win" "${options[@]}"
        say "making the NSIS installer, the MSI and the zip"
        winenv_package "$build-win" "$out"
    fi
fi

say "done"
for package in "$out"/labelimport[_-]*; do
    echo "$package"
done
