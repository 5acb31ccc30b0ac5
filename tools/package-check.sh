#!/bin/bash
# The package check: builds the Debian package, checks it, installs it as a user would, starts
# the installed programs, and removes it again. tools/test.sh runs it after the tests.
#
#   bash tools/package-check.sh [BUILD_DIR]    # as root on Debian 12; BUILD_DIR: build, or
#                                              # LABELIMPORT_BUILD_DIR, built already
#
# Needs what tools/test.sh installs (DEPS_PACKAGE and DEPS_TEST_SERVICES of tools/deps.sh).
#
#  1. cpack -G DEB in BUILD_DIR, into BUILD_DIR/package/; the package must hold the programs,
#     desktop entries, icon, man pages and copyright file, with Depends from dpkg-shlibdeps;
#  2. lintian: an error fails the check; warnings and notes are shown;
#  3. apt-get install ./labelimport_<version>_<arch>.deb, Recommends included;
#  4. the installed `labelimport --version` and `labelimport-settings --version`, without a
#     display; then each desktop entry's command under QT_QPA_PLATFORM=offscreen until its
#     window is shown (LABELIMPORT_TEST_ONLY_CLOSE_WINDOW_WHEN_SHOWN=1 closes it then), in a
#     home folder of its own with a Secret Service on a session bus of its own;
#  5. apt-get purge of the package and of every package that its installation added; none of
#     them may be left.
#
# It never touches an installation it did not make: it refuses to start when labelimport is
# installed, and fails when installing would upgrade or remove a package already there.
# Prints the time it took; exits 0 when everything passed.
set -uo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root" || exit 1
build=$(cd "${1:-${LABELIMPORT_BUILD_DIR:-build}}" && pwd) || exit 1
close_variable=LABELIMPORT_TEST_ONLY_CLOSE_WINDOW_WHEN_SHOWN
export DEBIAN_FRONTEND=noninteractive

say() { echo "package-check: $*" >&2; }
fail()
{
    say "FAILED: $*"
    exit 1
}
apt_get() { LC_ALL=C apt-get -q -y -o DPkg::Lock::Timeout=600 "$@" </dev/null; }
is_installed() { [ "$(dpkg-query -W -f='${db:Status-Status}' "$1" 2>/dev/null)" = installed ]; }

work=$(mktemp -d -t labelimport-package.XXXXXX) || exit 1
chmod 755 "$work"
installed=
trap 'remove_package; rm -rf "$work"' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP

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

[ "$(id -u)" -eq 0 ] || fail "needs root (it installs and removes the package)"
! is_installed labelimport || fail "labelimport is installed already; remove it first"

# 1. The package.
rm -rf "$build/package"
# cpack first brings the build up to date (make preinstall), on both cores as the build does.
if ! (cd "$build" && MAKEFLAGS=-j2 cpack -G DEB -B "$build/package") >"$work/cpack.log" 2>&1; then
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
"${lintian[@]}" >"$work/lintian.log" 2>&1
lintian_status=$?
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
for program in labelimport labelimport-settings; do
    entry=/usr/share/applications/$program.desktop
    command=$(sed -n 's/^Exec=//p' "$entry")
    [ -n "$command" ] && [[ "$command" != *%* ]] || fail "$entry: unexpected Exec '$command'"
    shown=$(cd / && env -u DISPLAY -u WAYLAND_DISPLAY -u DBUS_SESSION_BUS_ADDRESS \
        HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
        XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$work/runtime" \
        QT_QPA_PLATFORM=offscreen "$close_variable=1" \
        dbus-run-session -- bash "$root/tools/test-env/keyring-session.sh" \
        timeout 60 sh -c "exec $command" 2>"$work/$program.stderr")
    status=$?
    if [ "$status" -ne 0 ] || [[ "$shown" != "window shown: "?* ]]; then
        cat "$work/$program.stderr" >&2
        fail "'$command' from $entry: exit status $status, output '$shown'"
    fi
    say "$entry: '$command' -> $shown"
    if [ "$program" = labelimport ]; then
        # The station's menu name is its window title.
        title=$(sed -n 's/^Name\[zh_TW\]=//p' "$entry")
        [ "$shown" = "window shown: $title" ] ||
            fail "the station's window title is not its menu name '$title'"
    fi
done
step "the installed programs answer --version and open their windows"

# 5. Removed, with what came with it.
remove_package || exit 1
step "removed"
say "passed in $SECONDS s"
