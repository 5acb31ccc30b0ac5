# Debian 12 packages that building, testing and running the station need.
# Sourced by tools/common.sh (and so by every script of tools/ that builds), in the caller's
# strict mode; defines nothing but the lists below and the functions deps_missing, deps_install
# and deps_compiler_cache.
#
#   source tools/deps.sh
#   deps_install "${DEPS_BUILD[@]}" "${DEPS_DRIVERS[@]}"
#
# deps_install installs, as root, only the packages that are not installed yet: a second run on
# a prepared machine asks apt nothing and takes a fraction of a second.

# Compiler, CMake, Qt 6 (Core, Sql with its ODBC and SQLite drivers, Widgets, Test; Svg for
# the build-time tool that renders the package's icons), QtKeychain, the unixODBC driver
# manager and SQLite's header (to interrupt a statement); ccache (see deps_compiler_cache);
# OpenSSL's headers for the tests' TDS server (tests/tds), which speaks TLS.
DEPS_BUILD=(
    cmake g++ make ccache
    qt6-base-dev qt6-base-dev-tools qt6-svg-dev qtkeychain-qt6-dev
    libqt6sql6-odbc libqt6sql6-sqlite qt6-qpa-plugins
    unixodbc unixodbc-dev libsqlite3-dev libssl-dev
)

# ODBC drivers (SQLite3, PostgreSQL, FreeTDS for SQL Server) and libsecret, which QtKeychain
# loads at run time to reach the Secret Service.
DEPS_DRIVERS=(
    libsqliteodbc odbc-postgresql tdsodbc libsecret-1-0
)

# What the tests start: a PostgreSQL 15 server, a session bus and a keyring daemon; the
# command-line clients are there for checks by hand.
DEPS_TEST_SERVICES=(
    postgresql dbus dbus-daemon gnome-keyring libsecret-tools sqlite3
)

# What the benchmark (tools/bench.sh) needs beyond the tests: SQLite's C API for its raw
# program and strace to count round trips.
DEPS_BENCH=(
    libsqlite3-dev strace
)

# Traditional Chinese glyphs for the window's captions.
DEPS_FONTS=(
    fonts-arphic-uming fonts-noto-cjk fonts-dejavu-core
)

# The package check (tools/package-check.sh): cpack's DEB generator reads the programs with
# file and dpkg-shlibdeps (dpkg-dev); lintian checks the package.
DEPS_PACKAGE=(
    dpkg-dev file lintian
)

# A virtual X display (tools/display.sh) and what takes a screenshot of it (xwd, and convert
# to turn it into PNG). openbox draws the window frame, xprop tells when it is ready, and
# xdotool finds windows, types and clicks: for the screenshots and the package check.
DEPS_DISPLAY=(
    xvfb xauth x11-apps x11-utils imagemagick
    openbox xdotool
)

# Building Qt for Windows from Debian's sources (tools/windows-qt.sh): MinGW-w64 with the
# posix thread model, Ninja, dpkg-source to unpack, and tclsh to generate SQLite's amalgamation.
DEPS_WINDOWS_QT=(
    g++-mingw-w64-x86-64-posix cmake ninja-build dpkg-dev tcl
)

# The Windows build's tests and packages (tools/windows.sh): Wine, NSIS's makensis, and wixl
# (from msitools) for the MSI.
DEPS_WINDOWS=(
    wine wine64 nsis wixl
)

# deps_missing PACKAGE... — prints the packages of the list that are not installed.
deps_missing()
{
    local package status
    for package in "$@"; do
        status=$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null || true)
        if [ "$status" != "installed" ]; then
            echo "$package"
        fi
    done
}

# deps_install PACKAGE... — installs the packages of the list that are missing. Runs
# `apt-get update` first, and only when something is missing. Needs root.
deps_install()
{
    local missing
    mapfile -t missing < <(deps_missing "$@")
    if [ "${#missing[@]}" -eq 0 ]; then
        return 0
    fi
    if [ "$(id -u)" -ne 0 ]; then
        echo "deps: missing packages: ${missing[*]}; run as root (sudo) to install them" >&2
        return 1
    fi
    echo "deps: installing ${missing[*]}" >&2
    export DEBIAN_FRONTEND=noninteractive
    # Other builds on the machine may hold dpkg's lock for a while.
    apt-get -o DPkg::Lock::Timeout=600 update -q &&
        apt-get -o DPkg::Lock::Timeout=600 install -y -q --no-install-recommends \
            "${missing[@]}" </dev/null
}

# Makes the builds that CMake configures from now on (a new build folder) compile through
# ccache, with its cache in /var/cache/labelimport/ccache (LABELIMPORT_CCACHE_DIR overrides) and
# paths taken relative to the repository, so that another clone of it on the same machine (CI's)
# reuses what an earlier one compiled. Needs ccache installed (DEPS_BUILD); without it, nothing.
deps_compiler_cache()
{
    command -v ccache >/dev/null || return 0
    export CCACHE_DIR=${LABELIMPORT_CCACHE_DIR:-/var/cache/labelimport/ccache}
    export CCACHE_BASEDIR=$1 CCACHE_NOHASHDIR=1
    export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache
    mkdir -p "$CCACHE_DIR"
}
