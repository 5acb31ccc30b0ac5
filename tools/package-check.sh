#!/bin/bash
# The package check: builds the Debian package, checks it, installs it as a user would, starts
# the installed programs, upgrades it, and removes it again. tools/test.sh runs it after the
# tests.
#
#   bash tools/package-check.sh [BUILD_DIR]    # as root on Debian 12; BUILD_DIR: build, or
#                                              # LABELIMPORT_BUILD_DIR, built already
#
# Needs what tools/test.sh installs (DEPS_PACKAGE, DEPS_TEST_SERVICES and DEPS_DISPLAY of
# tools/deps.sh).
#
#  1. cpack -G DEB in BUILD_DIR, into BUILD_DIR/package/; the package must hold the programs,
#     desktop entries, icon, man pages and copyright file, with Depends from dpkg-shlibdeps;
#  2. lintian: an error fails the check; warnings and notes are shown;
#  3. apt-get install ./labelimport_<version>_<arch>.deb, Recommends included;
#  4. the installed `labelimport --version` and `labelimport-settings --version`, without a
#     display; then each desktop entry's command as a user starts it, in a home folder of its
#     own with a Secret Service on a session bus of its own, on a virtual display with a window
#     manager (tools/display.sh): the station's window, titled with its menu name, is mapped
#     and Alt+X closes it; the settings editor's window (of the class its entry names) is
#     mapped and the window manager closes it (Alt+F4); each exits with status 0;
#  5. a newer package (the same files as version <version>.1, or the last number raised) over
#     it with apt-get: the user's labelimport.ini and the machine-wide
#     /etc/xdg/labelimport/labelimport.ini stay as they were;
#  6. apt-get purge of the package and of every package that its installation added; none of
#     them may be left.
#
# It never touches an installation it did not make: it refuses to start when labelimport is
# installed or /etc/xdg/labelimport exists, and fails when installing would upgrade or remove a
# package already there. Prints the time it took; exits 0 when everything passed.
set -euo pipefail

# shellcheck source=tools/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
# shellcheck source=tools/display.sh
source tools/display.sh
root=$COMMON_ROOT
build=$(cd "${1:-${LABELIMPORT_BUILD_DIR:-build}}" && pwd)
machine_settings=/etc/xdg/labelimport
export DEBIAN_FRONTEND=noninteractive

say() { echo "package-check: $*" >&2; }
fail()
{
    say "FAILED: $*"
    exit 1
}
apt_get() { LC_ALL=C apt-get -q -y -o DPkg::Lock::Timeout=600 "$@" </dev/null; }
is_installed() { [ "$(dpkg-query -W -f='${db:Status-Status}' "$1" 2>/dev/null)" = installed ]; }

work=$(mktemp -d -t labelimport-package.XXXXXX)
chmod 755 "$work"
installed=
common_at_exit 'rm -rf "$work"'
common_at_exit remove_package

# The packages that the installation added, from dpkg's own lines in apt-get's output (which
# end in CR LF).
added_packages()
{
    tr -d '\r' <"$work/install.log" |
        sed -n 's/^Selecting previously unselected package \([^ ]*\)\.$/\1/p' | sort -u
}

# Purges what the installation added, once; checks that it is gone.
remove_package()
{
    [ -n "$installed" ] || return 0
    installed=
    local added removing package
    mapfile -t added < <(added_packages)
    removing=$(apt_get -s purge "${added[@]}" | sed -n 's/^Purg \([^ :]*\).*/\1/p' | sort -u)
    if [ "$removing" != "$(printf '%s\n' "${added[@]%%:*}" | sort -u)" ]; then
        say "FAILED: removing ${added[*]} would also remove others:" $removing
        return 1
    fi
    if ! apt_get purge "${added[@]}" >"$work/purge.log" 2>&1; then
        cat "$work/purge.log" >&2
        say "FAILED: apt-get purge"
        return 1
    fi
    for package in "${added[@]}"; do
        if dpkg-query -W -f='${db:Status-Status}\n' "$package" 2>/dev/null |
            grep -qv '^not-installed$'; then
            say "FAILED: $package is still there after apt-get purge"
            return 1
        fi
    done
    [ ! -e /usr/bin/labelimport ] || {
        say "FAILED: /usr/bin/labelimport is still there"
        return 1
    }
    say "removed: ${added[*]}"
}

step_start=$SECONDS
step()
{
    say "$1 ($((SECONDS - step_start)) s)"
    step_start=$SECONDS
}

common_require_root "it installs and removes the package"
# One check at a time on a machine: another run's check (a second clone's CI, say) has the
# package installed while it runs, and is waited for; so is tools/deps-test.sh, whose tests of
# apt's locks an install of ours would disturb.
exec 9>/run/lock/labelimport-apt.lock
flock -n 9 || {
    say "another package check or apt test runs; waiting for it"
    flock -w 1200 9 || fail "another package check or apt test held the machine for 20 minutes"
}
! is_installed labelimport || fail "labelimport is installed already; remove it first"
[ ! -e "$machine_settings" ] || fail "$machine_settings exists already; move it away first"

# 1. The package.
rm -rf "$build/package"
# cpack first brings the build up to date (make preinstall), with as many jobs as a build.
if ! (cd "$build" && MAKEFLAGS=-j$(common_jobs) cpack -G DEB -B "$build/package") >"$work/cpack.log" 2>&1; then
    cat "$work/cpack.log" >&2
    fail "cpack"
fi
debs=("$build"/package/labelimport_*.deb)
[ "${#debs[@]}" -eq 1 ] && [ -f "${debs[0]}" ] || fail "cpack made no single labelimport_*.deb"
deb=${debs[0]}
version=$(dpkg-deb -f "$deb" Version)
[ "$(basename "$deb")" = "labelimport_${version}_$(dpkg --print-architecture).deb" ] ||
    fail "unexpected file name $(basename "$deb")"
contents=$(dpkg-deb -c "$deb" | awk '{ print $6 }')
for path in usr/bin/labelimport usr/bin/labelimport-settings \
    usr/share/applications/labelimport.desktop usr/share/applications/labelimport-settings.desktop \
    usr/share/icons/hicolor/scalable/apps/labelimport.svg \
    usr/share/icons/hicolor/48x48/apps/labelimport.png \
    usr/share/man/man1/labelimport.1.gz usr/share/man/man1/labelimport-settings.1.gz \
    usr/share/doc/labelimport/copyright; do
    grep -qxF "./$path" <<<"$contents" || fail "the package lacks /$path"
done
grep -q 'libqt6widgets6 (>=' <<<"$(dpkg-deb -f "$deb" Depends)" ||
    fail "Depends holds nothing from dpkg-shlibdeps: $(dpkg-deb -f "$deb" Depends)"
step "built $(basename "$deb")"

# 2. lintian, not as root (it advises against that), on a copy that any user may read.
cp "$deb" "$work/"
lintian=(lintian --pedantic --display-info --fail-on error "$work/$(basename "$deb")")
if id nobody >/dev/null 2>&1; then
    lintian=(runuser -u nobody -- "${lintian[@]}")
fi
lintian_status=0
"${lintian[@]}" >"$work/lintian.log" 2>&1 || lintian_status=$?
sed 's/^/  lintian: /' "$work/lintian.log" >&2
[ "$lintian_status" -eq 0 ] || fail "lintian reports errors"
step "lintian: no errors"

# 3. Installed as a user installs it. A machine whose package lists are missing or stale gets
# them refreshed once.
installed=yes
if ! apt_get install "$deb" >"$work/install.log" 2>&1; then
    apt_get update >/dev/null 2>&1
    apt_get install "$deb" >>"$work/install.log" 2>&1 || {
        cat "$work/install.log" >&2
        fail "apt-get install"
    }
fi
if grep -E '^(Unpacking [^ ]+ .* over |Removing )' "$work/install.log" >&2; then
    fail "installing the package changed packages that were there before"
fi
is_installed labelimport || fail "labelimport is not installed after apt-get install"
step "installed with: $(added_packages | grep -vx labelimport | tr '\n' ' ')"

# 4. The installed programs, from the root folder, with nothing of the build's.
for program in labelimport labelimport-settings; do
    [ "$(command -v "$program")" = "/usr/bin/$program" ] || fail "$program is not /usr/bin/$program"
    answer=$(cd / && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program" --version)
    [ "$answer" = "$program $version" ] ||
        fail "$program --version answered '$answer', not '$program $version'"
done
home=$work/home
mkdir -p "$home/.config" "$home/.local/share" "$home/.cache"
install -d -m 700 "$work/runtime"
display_start "$work"

# start_program PROGRAM KEYS CRITERIA... — starts PROGRAM by its desktop entry's command as a
# user's desktop does, waits for its window (xdotool search CRITERIA...), presses KEYS and
# expects the program to end with status 0.
start_program()
{
    local program=$1 keys=$2 entry command pid window status=0
    shift 2
    entry=/usr/share/applications/$program.desktop
    command=$(sed -n 's/^Exec=//p' "$entry")
    [ -n "$command" ] && [[ "$command" != *%* ]] || fail "$entry: unexpected Exec '$command'"
    # A process group of its own, which ends as a whole at exit: the bus and keyring too.
    (cd / && exec setsid env -u WAYLAND_DISPLAY -u DBUS_SESSION_BUS_ADDRESS -u QT_QPA_PLATFORM \
        HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
        XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$work/runtime" \
        dbus-run-session -- bash "$root/tools/test-env/keyring-session.sh" \
        sh -c "exec $command") >"$work/$program.log" 2>&1 &
    pid=$!
    common_kill_at_exit "$pid"
    window=$(display_window 60 "$@") || {
        cat "$work/$program.log" >&2
        fail "'$command' from $entry: no window ($*)"
    }
    display_press_until_gone "$pid" "$window" "$keys" || fail "'$command' did not end after $keys"
    wait "$pid" || status=$?
    [ "$status" -eq 0 ] || {
        cat "$work/$program.log" >&2
        fail "'$command' from $entry ended with status $status after $keys"
    }
    say "$entry: '$command' showed its window ($*); $keys closed it"
}
# The station's window is titled with its menu name; the editor's window has the class that
# its entry names (StartupWMClass), by which a desktop ties the window to the entry.
start_program labelimport alt+x --name \
    "^$(sed -n 's/^Name\[zh_TW\]=//p' /usr/share/applications/labelimport.desktop)\$"
start_program labelimport-settings alt+F4 --class "^$(sed -n 's/^StartupWMClass=//p' \
    /usr/share/applications/labelimport-settings.desktop)\$"
step "the installed programs answer --version and open their windows"

# 5. A newer version over it: what the user and the machine's administrator set stays.
mkdir -p "$home/.config/labelimport" "$machine_settings"
common_at_exit 'rm -rf "$machine_settings"'
printf '[General]\nADOQuery2.ConnectionString="DSN=Label-Acess-2"\n' \
    >"$home/.config/labelimport/labelimport.ini"
chmod 600 "$home/.config/labelimport/labelimport.ini"
printf '[General]\nADOQuery1.ConnectionString="Driver={FreeTDS};Server=erp.plant.lan"\n' \
    >"$machine_settings/labelimport.ini"
cp -p "$home/.config/labelimport/labelimport.ini" "$work/user.ini"
cp -p "$machine_settings/labelimport.ini" "$work/machine.ini"
newer=$(awk -F. -v OFS=. '{ if (NF < 3) $3 = 1; else $NF += 1; print }' <<<"$version")
(cd "$build" && cpack -G DEB -B "$work/newer" -D CPACK_PACKAGE_VERSION="$newer") \
    >"$work/cpack-newer.log" 2>&1 || {
    cat "$work/cpack-newer.log" >&2
    fail "cpack of version $newer"
}
apt_get install "$work/newer/labelimport_${newer}_$(dpkg --print-architecture).deb" \
    >"$work/upgrade.log" 2>&1 || {
    cat "$work/upgrade.log" >&2
    fail "apt-get install of version $newer over $version"
}
[ "$(dpkg-query -W -f='${Version}' labelimport)" = "$newer" ] ||
    fail "labelimport is not at version $newer after the upgrade"
for file in "$home/.config/labelimport/labelimport.ini:$work/user.ini" \
    "$machine_settings/labelimport.ini:$work/machine.ini"; do
    [ -f "${file%%:*}" ] && cmp -s "${file%%:*}" "${file#*:}" &&
        [ "$(stat -c %a "${file%%:*}")" = "$(stat -c %a "${file#*:}")" ] ||
        fail "the upgrade to $newer changed ${file%%:*}"
done
step "upgraded to $newer: the user's and the machine's labelimport.ini stay"

# 6. Removed, with what came with it.
remove_package
step "removed"
say "passed in $SECONDS s"
