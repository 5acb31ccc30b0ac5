# The Windows build and the Wine it runs in, shared by tools/windows.sh and
# tools/windows-screenshot.sh. Sourced after tools/common.sh, in its strict mode; defines
# functions only:
#
#   source tools/windows-env.sh
#   winenv_build BUILD [CMAKE_OPTION...]
#                              # Qt for Windows (tools/windows-qt.sh), SQLite, configure, build
#   winenv_package BUILD OUT   # NSIS installer, MSI and zip of a built BUILD into OUT
#   winenv_wine_start BUILD    # the Wine prefix BUILD/wineprefix, exports for tools/wine-run.sh
#   common_at_exit winenv_wine_stop
#
# winenv_build configures BUILD with Ninja, MinGW-w64 and the cached Qt, in Release, with
# tools/wine-run.sh as the emulator through which ctest runs every test, and the build options
# of the environment (common_build_options) and the CMAKE_OPTIONs given (tools/package.sh:
# no tests), and builds it with common_jobs jobs. It sets WINENV_QT to Qt's prefix.
#
# winenv_package writes OUT/labelimport-<version>-win64.exe (cpack's NSIS installer),
# OUT/labelimport-<version>-win64.zip and OUT/labelimport-<version>-win64.msi
# (tools/windows-msi.sh), their output in BUILD/cpack.log; fails, showing that log, when one
# of the three is not made.
#
# winenv_wine_start makes the prefix once (and a copy of it whose credential store fails every
# call, for the test that needs a store that does not answer; see tools/wine-run.sh), keeps a
# Wine server running for it until winenv_wine_stop, and exports LABELIMPORT_WINEPREFIX,
# LABELIMPORT_WINE_PATH (Qt's DLLs, MinGW-w64's runtime) and LABELIMPORT_WINE_FONTS (links to
# the fonts of DEPS_FONTS: CJK, DejaVu and Nimbus Sans, for the offscreen platform).

WINENV_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=tools/windows-sqlite.sh
source "$WINENV_ROOT/tools/windows-sqlite.sh"
WINENV_TOOLCHAIN=$WINENV_ROOT/cmake/clang-mingw-w64-x86_64.cmake
WINENV_QT=
WINENV_PREFIX=

# SQLite for the data layer, which opens SQLite files through SQLite's API: compiled from the
# amalgamation (tools/windows-sqlite.sh) into BUILD/sqlite/sqlite3.h and
# BUILD/sqlite/libsqlite3.a.
winenv_sqlite()
{
    local out=$1/sqlite cache=${LABELIMPORT_QT_CACHE:-/var/cache/labelimport} version
    local amalgamation library
    local options=(-O2 -DNDEBUG -DSQLITE_ENABLE_COLUMN_METADATA -DSQLITE_ENABLE_FTS3
        -DSQLITE_ENABLE_FTS3_PARENTHESIS -DSQLITE_ENABLE_FTS5 -DSQLITE_ENABLE_JSON1
        -DSQLITE_ENABLE_RTREE -DSQLITE_OMIT_COMPLETE)
    [ -f "$out/libsqlite3.a" ] && return 0
    version=$(dpkg-query -W -f='${Version}' qt6-base-dev-tools)
    amalgamation=$(winsqlite_amalgamation "$cache/sources-$version")
    # Compiled once per machine and set of options, beside the amalgamation.
    library=$amalgamation/libsqlite3-mingw-$(echo "${options[*]}" | md5sum | cut -c1-12).a
    if [ ! -f "$library" ]; then
        x86_64-w64-mingw32-gcc-posix "${options[@]}" -c "$amalgamation/sqlite3.c" \
            -o "$library.$$.o"
        x86_64-w64-mingw32-ar rcs "$library.$$" "$library.$$.o"
        rm -f "$library.$$.o"
        mv "$library.$$" "$library"
    fi
    rm -rf "$out"
    mkdir -p "$out"
    cp "$amalgamation/sqlite3.h" "$out/"
    cp "$library" "$out/libsqlite3.a"
}

winenv_build()
{
    local build=$1 options=()
    shift
    mapfile -t options < <(common_build_options)
    options+=("$@")
    # Qt is built once per machine, without the compiler cache of the project's own builds.
    WINENV_QT=$(env -u CMAKE_C_COMPILER_LAUNCHER -u CMAKE_CXX_COMPILER_LAUNCHER \
        bash "$WINENV_ROOT/tools/windows-qt.sh" | tail -n1) || return 1
    [ -f "$WINENV_QT/.complete" ] || return 1
    winenv_sqlite "$build"
    # A build folder made against another Qt starts afresh (the toolchain is fixed at the
    # first configure).
    if [ -f "$build/CMakeCache.txt" ] && ! grep -qF "$WINENV_QT/" "$build/CMakeCache.txt"; then
        rm -rf "$build/CMakeCache.txt" "$build/CMakeFiles"
    fi
    # Not a unity build: a quarter fewer CPU-minutes from an empty compiler cache, but its
    # generated sources include the project's files by their absolute paths, so that a new
    # clone missed the cache on each of them (4 s apiece on two processors).
    cmake -S "$WINENV_ROOT" -B "$build" -G Ninja \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_UNITY_BUILD=OFF \
        -DCMAKE_TOOLCHAIN_FILE="$WINENV_QT/lib/cmake/Qt6/qt.toolchain.cmake" \
        -DQT_CHAINLOAD_TOOLCHAIN_FILE="$WINENV_TOOLCHAIN" \
        -DCMAKE_CROSSCOMPILING_EMULATOR="/bin/bash;$WINENV_ROOT/tools/wine-run.sh" \
        -DSQLite3_INCLUDE_DIR="$build/sqlite" -DSQLite3_LIBRARY="$build/sqlite/libsqlite3.a" \
        "${options[@]}" >/dev/null || return 1
    cmake --build "$build" --parallel "$(common_jobs)"
}

winenv_package()
{
    local build=$1 out=$2 packaged=0 package
    mkdir -p "$out"
    (cd "$build" && cpack -B "$out" >"$build/cpack.log" 2>&1) || packaged=1
    rm -rf "$out/_CPack_Packages"
    bash "$WINENV_ROOT/tools/windows-msi.sh" "$build" "" "$out" >>"$build/cpack.log" 2>&1 ||
        packaged=1
    for package in "$out"/labelimport-*-win64.{exe,msi,zip}; do
        [ -f "$package" ] || packaged=1
    done
    if [ "$packaged" -ne 0 ]; then
        cat "$build/cpack.log"
        echo "windows: packaging failed"
        return 1
    fi
}

# The folder that holds FILE for the MinGW-w64 compiler, as a Windows path.
winenv_mingw_dir()
{
    local path
    path=$(x86_64-w64-mingw32-g++-posix -print-file-name="$1") || return 1
    [ -f "$path" ] || return 1
    echo "Z:$(dirname "$(readlink -f "$path")")"
}

# Links to the files of the font packages the station's faces come from (DEPS_FONTS of
# tools/deps.sh, which tools/common.sh sources).
winenv_fonts()
{
    local dir=$1 file
    rm -rf "$dir"
    mkdir -p "$dir"
    dpkg-query -L "${DEPS_FONTS[@]}" |
        grep -E '\.(ttf|ttc|otf)$' | while read -r file; do
            ln -sf "$file" "$dir/"
        done
}

winenv_wine_start()
{
    local build prefix
    build=$(cd "$1" && pwd) || return 1
    prefix=$build/wineprefix
    export WINEDEBUG=-all
    if [ ! -f "$prefix/.labelimport-ready" ]; then
        echo "windows: making the Wine prefix $prefix" >&2
        rm -rf "$prefix" "$prefix-broken-credentials"
        WINEPREFIX=$prefix WINEDLLOVERRIDES="mscoree,mshtml=" wine wineboot --init \
            >/dev/null 2>&1 || return 1
        WINEPREFIX=$prefix wineserver --wait
        cp -a "$prefix" "$prefix-broken-credentials"
        # Wine keeps the Credential Manager's encryption key in the registry; a key of the
        # wrong type makes every read and write fail ("The registry is corrupted").
        WINEPREFIX=$prefix-broken-credentials wine reg add \
            'HKCU\Software\Wine\Credential Manager' /v EncryptionKey /t REG_SZ /d x /f \
            >/dev/null 2>&1 || return 1
        WINEPREFIX=$prefix-broken-credentials wineserver --wait
        touch "$prefix/.labelimport-ready"
    fi
    # A server that stays, with the prefix's services started now: started by a test, they
    # would hold its output open and ctest would wait for them.
    for prefix in "$build/wineprefix" "$build/wineprefix-broken-credentials"; do
        WINEPREFIX=$prefix wineserver --persistent || return 1
        WINEPREFIX=$prefix wine cmd /c exit </dev/null >/dev/null 2>&1 || return 1
    done
    prefix=$build/wineprefix
    WINENV_PREFIX=$prefix
    export LABELIMPORT_WINEPREFIX=$prefix
    LABELIMPORT_WINE_PATH="Z:$WINENV_QT/bin;$(winenv_mingw_dir libstdc++-6.dll)" || return 1
    LABELIMPORT_WINE_PATH+=";$(winenv_mingw_dir libwinpthread-1.dll)" || return 1
    export LABELIMPORT_WINE_PATH
    winenv_fonts "$build/wine-fonts" || return 1
    export LABELIMPORT_WINE_FONTS=$build/wine-fonts
}

# winenv_wine_fork DIR — a Wine prefix of its own for one set of the tests' servers, which
# testenv_ctest_split runs beside the others (TESTENV_SPLIT_START): in a prefix that they
# shared, tests side by side would find each other's ERP password in its credential store.
# DIR/wineprefix and its twin whose credential store fails, made from the build's as hard links
# (the registry's files copied, which each server rewrites), each with a server that stays and
# its services started; exports LABELIMPORT_WINEPREFIX. winenv_wine_stop stops them.
winenv_wine_fork()
{
    local dir=$1 base=$WINENV_PREFIX suffix prefix reg
    WINENV_PREFIX=$dir/wineprefix # what winenv_wine_stop stops, also when this fails halfway
    mkdir -p "$dir"
    for suffix in "" -broken-credentials; do
        prefix=$dir/wineprefix$suffix
        rm -rf "$prefix"
        cp -al "$base$suffix" "$prefix" || return 1
        for reg in "$base$suffix"/*.reg; do
            cp --remove-destination "$reg" "$prefix/" || return 1
        done
        WINEPREFIX=$prefix wineserver --persistent </dev/null >/dev/null 2>&1 || return 1
        WINEPREFIX=$prefix wine cmd /c exit </dev/null >/dev/null 2>&1 || return 1
    done
    export LABELIMPORT_WINEPREFIX=$WINENV_PREFIX
}

winenv_wine_stop()
{
    if [ -n "$WINENV_PREFIX" ]; then
        WINEPREFIX=$WINENV_PREFIX wineserver --kill 2>/dev/null || true
        WINEPREFIX=$WINENV_PREFIX-broken-credentials wineserver --kill 2>/dev/null || true
    fi
    WINENV_PREFIX=
}
