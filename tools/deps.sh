# Debian 12 packages that building, testing and running the station need.
# Sourced by tools/common.sh (and so by every script of tools/ that builds), in the caller's
# strict mode; defines nothing but the lists below and the functions deps_missing, deps_install
# and deps_compiler_cache.
#
#   source tools/deps.sh
#   deps_install "${DEPS_BUILD[@]}" "${DEPS_DRIVERS[@]}"
#
# deps_install installs, as root, only the packages that are not installed yet: a second run on
# a prepared machine asks apt nothing and takes a fraction of a second. On a machine where apt
# or dpkg is busy (another apt-get, the daily apt jobs and unattended upgrades at boot), it
# waits for their locks first, up to 10 minutes (LABELIMPORT_APT_WAIT seconds), saying so.

# Compiler, CMake, Qt 6 (Core, Widgets, Test; Svg for the build-time tool that renders the
# package's icons), QtKeychain, the unixODBC driver manager and SQLite's library and header
# (the data layer opens SQLite files through SQLite's API); ccache (see deps_compiler_cache);
# OpenSSL's headers for the tests' TDS server (tests/tds), which speaks TLS.
DEPS_BUILD=(
    cmake g++ make ccache
    qt6-base-dev qt6-base-dev-tools qt6-svg-dev qtkeychain-qt6-dev
    qt6-qpa-plugins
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
# program (it counts round trips with relays of its own).
DEPS_BENCH=(
    libsqlite3-dev
)

# Traditional Chinese glyphs for the window's captions, and a Latin face as narrow as the
# Windows one (Nimbus Sans).
DEPS_FONTS=(
    fonts-arphic-uming fonts-noto-cjk fonts-dejavu-core fonts-urw-base35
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

# Building Qt for Windows from Debian's sources (tools/windows-qt.sh) and the project for
# Windows: clang and lld, which compile and link for MinGW-w64
# (cmake/clang-mingw-w64-x86_64.cmake), with MinGW-w64's runtime, libstdc++ and binutils of the
# posix thread model; Ninja, dpkg-source to unpack, and tclsh to generate SQLite's amalgamation.
DEPS_WINDOWS_QT=(
    clang lld g++-mingw-w64-x86-64-posix cmake ninja-build dpkg-dev tcl
)

# The Windows build's tests and packages (tools/windows.sh): Wine, NSIS's makensis, and for
# the MSI wixl and msitools (msibuild and msiinfo, which tools/windows-msi.sh calls).
DEPS_WINDOWS=(
    wine wine64 nsis wixl msitools
)

# The commands that the scripts of tools/ call, by the package that brings them: by name (on
# PATH) or by path. deps_check_commands checks those of the packages it is given, and always
# those of the packages every Debian system has (DEPS_BASE).
DEPS_BASE=(coreutils util-linux dpkg apt perl-base mawk)
declare -gA DEPS_COMMANDS=(
    [coreutils]="timeout install mktemp md5sum base64 nproc"
    [util-linux]="runuser setsid flock"
    [dpkg]="dpkg dpkg-query dpkg-deb"
    [apt]="apt-get"
    [perl-base]="perl"
    [mawk]="awk"
    [cmake]="cmake ctest cpack"
    [g++]="g++"
    [make]="make"
    [ccache]="ccache"
    [postgresql]="/usr/lib/postgresql/15/bin/initdb /usr/lib/postgresql/15/bin/pg_ctl
        /usr/lib/postgresql/15/bin/psql"
    [dbus]="dbus-send"
    [dbus-daemon]="dbus-run-session"
    [gnome-keyring]="gnome-keyring-daemon"
    [libsecret-tools]="secret-tool"
    [sqlite3]="sqlite3"
    [dpkg-dev]="dpkg-shlibdeps dpkg-architecture dpkg-source"
    [file]="file"
    [lintian]="lintian"
    [xvfb]="Xvfb"
    [x11-apps]="xwd"
    [x11-utils]="xprop"
    [imagemagick]="convert import"
    [openbox]="openbox"
    [xdotool]="xdotool"
    [clang]="clang clang++"
    [lld]="ld.lld"
    [g++-mingw-w64-x86-64-posix]="x86_64-w64-mingw32-g++-posix x86_64-w64-mingw32-gcc-posix
        x86_64-w64-mingw32-ar x86_64-w64-mingw32-windres"
    [ninja-build]="ninja"
    [tcl]="tclsh"
    [wine]="wine wineserver wineboot"
    [nsis]="makensis"
    [wixl]="wixl wixl-heat"
    [msitools]="msibuild msiinfo"
    [librsvg2-bin]="rsvg-convert"
)

# deps_missing PACKAGE... — prints the packages of the list that are not installed.
deps_missing()
{
    local package status name
    local -A installed=()
    while read -r status name; do
        [ "$status" != installed ] || installed[$name]=1
    done < <(dpkg-query -W -f='${db:Status-Status} ${Package}\n' "$@" 2>/dev/null || true)
    for package in "$@"; do
        [ -n "${installed[$package]:-}" ] || echo "$package"
    done
}

# deps_check_commands PACKAGE... — fails, with a line for each, when a command of DEPS_COMMANDS
# that these packages or DEPS_BASE bring is missing.
deps_check_commands()
{
    local package command missing=0
    for package in "${DEPS_BASE[@]}" "$@"; do
        for command in ${DEPS_COMMANDS[$package]:-}; do
            if ! command -v "$command" >/dev/null; then
                echo "deps: the command $command is missing (Debian package $package)" >&2
                missing=1
            fi
        done
    done
    return "$missing"
}

# The locks that apt-get and dpkg take (fcntl locks): dpkg's two, the package lists' and the
# downloaded archives'. `apt-get update` and the download of the archives fail at once when
# another process holds theirs; only dpkg's are waited for by DPkg::Lock::Timeout.
DEPS_APT_LOCKS=(
    /var/lib/dpkg/lock-frontend /var/lib/dpkg/lock /var/lib/apt/lists/lock
    /var/cache/apt/archives/lock
)

# deps_lock_holder FILE — prints the process that holds a lock on FILE that apt would wait
# for (its id, 0 when it is in another PID namespace); nothing when FILE is free or missing.
deps_lock_holder()
{
    perl -MFcntl -e '
        sysopen(my $file, $ARGV[0], O_RDWR) or exit 0;
        my $lock = pack("s s x4 q q i x4", F_WRLCK, SEEK_SET, 0, 0, 0);
        fcntl($file, F_GETLK, $lock) or die "deps: $ARGV[0]: $!\n";
        my ($type, $pid) = (unpack("s s x4 q q i x4", $lock))[0, 4];
        print "$pid\n" if $type != F_UNLCK;' "$1"
}

# deps_wait_for_apt SECONDS — returns once none of DEPS_APT_LOCKS is held, or fails after
# SECONDS; says on stderr what it waits for, by whom it is held, and when it goes on.
deps_wait_for_apt()
{
    local deadline=$((SECONDS + $1)) lock holder name waited=
    while :; do
        holder=
        for lock in "${DEPS_APT_LOCKS[@]}"; do
            holder=$(deps_lock_holder "$lock")
            [ -z "$holder" ] || break
        done
        if [ -z "$holder" ]; then
            [ -z "$waited" ] || echo "deps: apt's locks are free; going on" >&2
            return 0
        fi
        if [ "$SECONDS" -ge "$deadline" ]; then
            echo "deps: $lock is still held by process $holder after $1 s; giving up" >&2
            return 1
        fi
        if [ "$waited" != "$lock $holder" ]; then
            name=$(cat "/proc/$holder/comm" 2>/dev/null || echo "another PID namespace")
            echo "deps: waiting for $lock, held by process $holder ($name)," \
                "at most $((deadline - SECONDS)) s more" >&2
            waited="$lock $holder"
        fi
        sleep 1
    done
}

# deps_apt_get ARGUMENT... — `apt-get ARGUMENT...` once apt's locks are free, and again when
# another process took one of them meanwhile; all within LABELIMPORT_APT_WAIT seconds.
deps_apt_get()
{
    local bound=${LABELIMPORT_APT_WAIT:-600} deadline errors status
    deadline=$((SECONDS + bound))
    errors=$(mktemp -t labelimport-apt.XXXXXX)
    while :; do
        deps_wait_for_apt $((deadline > SECONDS ? deadline - SECONDS : 0)) || break
        status=0
        LC_ALL=C apt-get -o DPkg::Lock::Timeout=$((deadline > SECONDS ? deadline - SECONDS : 0)) \
            "$@" 2>"$errors" </dev/null || status=$?
        cat "$errors" >&2
        if [ "$status" -eq 0 ]; then
            rm -f "$errors"
            return 0
        fi
        grep -q '^E: Could not get lock' "$errors" && [ "$SECONDS" -lt "$deadline" ] || break
        sleep 1
    done
    rm -f "$errors"
    return 1
}

# deps_install PACKAGE... — installs the packages of the list that are missing, after one
# `apt-get update`, and only when something is missing. Needs root.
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
    deps_apt_get update -q &&
        deps_apt_get install -y -q --no-install-recommends "${missing[@]}"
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
