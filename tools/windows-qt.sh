#!/bin/bash
# Qt for 64-bit Windows, built once per machine from Debian's own qt6-base source package with
# clang for MinGW-w64 (cmake/clang-mingw-w64-x86_64.cmake), and reused afterwards. As root on Debian 12:
#
#   bash tools/windows-qt.sh          # prints the Qt prefix on its last line
#   bash tools/windows-qt.sh --reuse-only   # the same when it is made already; else fails,
#                                           # building and installing nothing
#
# The prefix is $LABELIMPORT_QT_CACHE/qt-<version>-mingw-<recipe> (LABELIMPORT_QT_CACHE
# defaults to /var/cache/labelimport), where <recipe> names the way Qt is built here (see
# `recipe` below): a new recipe builds a new Qt beside the old ones (remove those by hand). A
# prefix is there only once complete: an interrupted build starts again from its sources.
#
# What it does the first time (LABELIMPORT_JOBS parallel jobs, default one per processor; see
# docs/developers.md for how long it takes):
#   - downloads the sources of qt6-base (the version of the host's qt6-base-dev-tools, which
#     serve as the host tools) and of sqlite3 through a private apt sources list and state
#     folder; the machine's apt configuration is left as it is (Qt does not use sqlite3: the
#     project's build makes SQLite's amalgamation from it, tools/windows-sqlite.sh);
#   - configures qtbase for release, shared, with only what the programs and their tests load:
#     Core, Gui, Widgets, Test, the Windows and offscreen platform plugins and the Windows
#     styles; no Sql; bundled zlib, libpng, FreeType, HarfBuzz and PCRE2; no
#     Network, Concurrent, Xml, D-Bus, OpenGL, Vulkan, JPEG, GIF or ICO, and no Direct2D
#     platform plugin (the Windows one draws with GDI);
#   - builds with Ninja and installs into the prefix.
set -euo pipefail

# The recipe: which Qt this script builds and how. Change it by hand, to any new value, when a
# change here or in cmake/mingw-w64-x86_64.cmake changes the Qt that comes out (the configure
# options, the sources, the compiler), and only then: every machine then builds Qt afresh,
# which takes half an hour on two processors. Changes that leave the built Qt as it is (messages,
# comments, how the sources are fetched) keep it.
recipe=9e3b6d0c41fa

# shellcheck source=tools/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
toolchain=$COMMON_ROOT/cmake/clang-mingw-w64-x86_64.cmake
cache_root=${LABELIMPORT_QT_CACHE:-/var/cache/labelimport}
jobs=$(common_jobs)

reuse_only=$([ "${1:-}" = --reuse-only ] && echo 1 || true)
[ -n "$reuse_only" ] || common_deps "${DEPS_BUILD[@]}" "${DEPS_WINDOWS_QT[@]}" >&2

host_version=$(dpkg-query -W -f='${Version}' qt6-base-dev-tools)
qt_version=${host_version%%+*}
prefix=$cache_root/qt-$qt_version-mingw-$recipe

log() { echo "windows-qt: $*" >&2; }

if [ -f "$prefix/.complete" ]; then
    log "reusing $prefix"
    echo "$prefix"
    exit 0
elif [ -n "$reuse_only" ]; then
    log "$prefix is not made yet"
    exit 1
fi

mkdir -p "$cache_root"
exec 9>"$cache_root/.qt-build.lock"
if ! flock -n 9; then
    log "waiting for another build of Qt on this machine"
    flock 9
fi
if [ -f "$prefix/.complete" ]; then
    echo "$prefix"
    exit 0
fi

work=$cache_root/work-qt-$qt_version-mingw-$recipe
sources=$cache_root/sources-$host_version
mkdir -p "$work"

# apt-get source through a private list and state folder. The suites are Debian 12's; the
# archive keyring comes with every Debian system.
fetch_sources()
{
    local apt=$sources/apt
    local mirror=${LABELIMPORT_DEBIAN_MIRROR:-http://deb.debian.org/debian}
    local security=${LABELIMPORT_DEBIAN_SECURITY_MIRROR:-http://deb.debian.org/debian-security}
    local keyring=/usr/share/keyrings/debian-archive-keyring.gpg
    mkdir -p "$apt/lists/partial" "$apt/cache/archives/partial" "$apt/parts"
    cat >"$apt/sources.list" <<LIST
deb-src [signed-by=$keyring] $mirror bookworm main
deb-src [signed-by=$keyring] $mirror bookworm-updates main
deb-src [signed-by=$keyring] $security bookworm-security main
LIST
    local options=(
        -o "Dir::Etc::SourceList=$apt/sources.list"
        -o "Dir::Etc::SourceParts=$apt/parts"
        -o "Dir::State::Lists=$apt/lists"
        -o "Dir::Cache=$apt/cache"
        -o "APT::Sandbox::User=root"
    )
    apt-get "${options[@]}" -q update >&2
    local sqlite_version
    sqlite_version=$(dpkg-query -W -f='${source:Version}' libsqlite3-0 2>/dev/null || true)
    (cd "$sources" &&
        apt-get "${options[@]}" -q source "qt6-base=$host_version" >&2 &&
        if [ -n "$sqlite_version" ] && apt-get "${options[@]}" -q source "sqlite3=$sqlite_version" >&2; then
            true
        else
            apt-get "${options[@]}" -q source sqlite3 >&2
        fi)
    touch "$sources/.complete"
}

if [ ! -f "$sources/.complete" ]; then
    log "downloading the sources of qt6-base $host_version and sqlite3"
    rm -rf "$sources"
    mkdir -p "$sources"
    fetch_sources
fi
qtbase_src=$(find "$sources" -maxdepth 1 -type d -name 'qt6-base-*' | head -n1)

# A fresh copy of qtbase for each build.
log "preparing the sources in $work"
rm -rf "$work/qtbase" "$work/build"
cp -a "$qtbase_src" "$work/qtbase"

log "configuring Qt $qt_version for Windows into $prefix"
rm -rf "$prefix"
mkdir -p "$work/build"
cd "$work/build"
# Parts of Qt that neither program nor any test uses, left out to shorten the build: Widgets'
# graphics view, the standard dialogs but the message box and the input dialog (which the
# Windows style includes), the item widgets, the dock and MDI windows and the more specialised
# controls; Gui's document writers and readers, PDF, movies, the undo framework, the tray icon
# and session management; Core's other calendars, two proxy models, shared memory and system
# semaphores.
unused=()
for feature in \
    graphicsview graphicseffect mdiarea dockwidget toolbox calendarwidget datetimeedit \
    colordialog fontdialog filedialog fscompleter progressdialog errormessage wizard \
    columnview undoview splashscreen lcdnumber dial fontcombobox keysequenceedit \
    commandlinkbutton datawidgetmapper textbrowser syntaxhighlighter \
    listwidget tablewidget treewidget \
    textodfwriter textmarkdownreader textmarkdownwriter pdf movie sessionmanager systemtrayicon \
    undocommand undostack undogroup imageformat_ppm imageformat_xbm \
    jalalicalendar islamiccivilcalendar hijricalendar transposeproxymodel \
    concatenatetablesproxymodel sharedmemory systemsemaphore; do
    unused+=("-no-feature-$feature")
done
# Debian's +dfsg qtbase also lacks src/3rdparty/wintab, which tablet events need.
"$work/qtbase/configure" \
    -prefix "$prefix" \
    -release -shared \
    -nomake examples -nomake tests \
    -qt-host-path /usr \
    -no-dbus -no-opengl -no-vulkan -no-openssl \
    -no-feature-tabletevent -no-feature-printsupport \
    -no-feature-network -no-feature-concurrent -no-feature-xml -no-feature-direct2d1_1 \
    -no-libjpeg -no-gif -no-ico \
    -no-feature-sql \
    -qt-zlib -qt-libpng -qt-freetype -qt-harfbuzz -qt-pcre \
    -no-icu \
    "${unused[@]}" \
    -- \
    -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/"$(dpkg-architecture -qDEB_HOST_MULTIARCH)"/cmake \
    >&2

log "building Qt with $jobs jobs"
cmake --build . --parallel "$jobs" >&2
cmake --install . >&2
touch "$prefix/.complete"
cd /
rm -rf "$work"
log "Qt for Windows is in $prefix"
echo "$prefix"
