#!/bin/bash
# Tests of what the scripts do before they build: the check of their commands and the wait for
# apt's locks (tools/deps.sh). As root, needs no network and installs nothing:
#
#   bash tools/deps-test.sh
#
# - The command check: tools/test.sh and tools/windows.sh, each with one command it calls left
#   out of PATH, stop before they make their build folder, with a line naming the command and
#   its package.
# - The wait: deps_install of a package that is missing, with an apt-get of its own (first on
#   PATH) that writes down each call and whether the package lists' lock was held then, while
#   another process holds that lock (an fcntl lock, as apt takes it): for 20 s it waits, says
#   so and goes on; beyond LABELIMPORT_APT_WAIT it gives up without calling apt-get; an apt-get
#   that loses the lock to another process is run again.
#
# Prints a line for each case and exits non-zero when one failed. CI runs it (.ci/run).
set -euo pipefail

# shellcheck source=tools/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
common_require_root "it holds apt's lock and runs the test command"
work=$(mktemp -d -t labelimport-deps-test.XXXXXX)
common_at_exit "rm -rf '$work'"
lists_lock=/var/lib/apt/lists/lock
failed=0

pass() { echo "deps-test: PASS: $1"; }
fail()
{
    echo "deps-test: FAIL: $1" >&2
    failed=1
}

# A PATH of links to every command on PATH but COMMAND.
path_without()
{
    local farm=$work/path-without-$1 dir file
    local -A seen=([$1]=1)
    local files=()
    IFS=: read -ra dirs <<<"$PATH"
    for dir in "${dirs[@]}"; do
        for file in "$dir"/*; do
            [ -z "${seen[${file##*/}]:-}" ] && [ -x "$file" ] && [ ! -d "$file" ] || continue
            seen[${file##*/}]=1
            files+=("$file")
        done
    done
    mkdir -p "$farm"
    ln -s -t "$farm" "${files[@]}"
    echo "$farm"
}

# script  command left out  its package
command_cases=(
    "tools/test.sh xprop x11-utils"
    "tools/test.sh lintian lintian"
    "tools/windows.sh msibuild msitools"
    "tools/windows.sh x86_64-w64-mingw32-g++-posix g++-mingw-w64-x86-64-posix"
)
for row in "${command_cases[@]}"; do
    read -r script command package <<<"$row"
    name="$script without $command"
    out=$work/${command}.err
    status=0
    PATH=$(path_without "$command") LABELIMPORT_BUILD_DIR="$work/build-$command" \
        LABELIMPORT_WIN_BUILD_DIR="$work/build-$command" \
        timeout 60 bash "$script" -R none </dev/null >/dev/null 2>"$out" || status=$?
    if [ "$status" -eq 0 ] || [ "$status" -eq 124 ]; then
        fail "$name: exited with $status"
    elif [ -e "$work/build-$command" ]; then
        fail "$name: made its build folder before stopping"
    elif ! grep -qx "deps: the command $command is missing (Debian package $package)" "$out"; then
        fail "$name: no line naming $command and $package:"$'\n'"$(cat "$out")"
    else
        pass "$name stops at once, naming $package"
    fi
done

# An apt-get that writes "ARGUMENTS | free|held" into calls.log; failing-once makes its first
# update fail as apt-get fails on a lock taken by another process.
mkdir -p "$work/apt"
cat >"$work/apt/apt-get" <<SCRIPT
#!/bin/bash
source '$COMMON_ROOT/tools/deps.sh'
state=free
[ -z "\$(deps_lock_holder $lists_lock)" ] || state=held
echo "\$* | \$state" >>'$work/calls.log'
if [[ " \$* " == *" update "* ]] && rm '$work/failing-once' 2>/dev/null; then
    echo "E: Could not get lock $lists_lock. It is held by process 1 (apt-get)" >&2
    exit 100
fi
SCRIPT
chmod +x "$work/apt/apt-get"

# hold_lists_lock SECONDS — holds the lists' lock from a process of its own, whose id it sets
# in holder, and returns once the lock is held.
hold_lists_lock()
{
    perl -MFcntl -e '
        sysopen(my $file, $ARGV[0], O_RDWR | O_CREAT) or die "$ARGV[0]: $!\n";
        my $lock = pack("s s x4 q q i x4", F_WRLCK, SEEK_SET, 0, 0, 0);
        fcntl($file, F_SETLKW, $lock) or die "lock: $!\n";
        $| = 1; print "held\n"; sleep $ARGV[1];' "$lists_lock" "$1" >"$work/holder.out" &
    holder=$!
    common_kill_at_exit "$holder"
    while [ ! -s "$work/holder.out" ]; do
        kill -0 "$holder" 2>/dev/null || return 1
        sleep 0.1
    done
}

# hold  bound  failing-once  outcome  calls as "command:lock state" in order
wait_cases=(
    "20 600 no  ok     update:free install:free"
    "20 3   no  failed -"
    "0  600 yes ok     update:free update:free install:free"
)
# The package check (tools/package-check.sh), which runs beside in CI, installs with apt-get:
# it takes apt's locks too, and is waited for, as it waits for these cases.
exec 9>/run/lock/labelimport-apt.lock
flock -w 1200 9 || fail "the package check held the machine for 20 minutes"
for row in "${wait_cases[@]}"; do
    read -r hold bound failing_once outcome calls <<<"$row"
    name="held for $hold s, bound $bound s, failing once: $failing_once"
    rm -f "$work/calls.log" "$work/holder.out" "$work/failing-once"
    [ "$failing_once" = no ] || touch "$work/failing-once"
    holder=
    if [ "$hold" -gt 0 ]; then
        hold_lists_lock "$hold" || {
            fail "$name: could not take $lists_lock"
            continue
        }
    fi
    status=0
    (
        export PATH=$work/apt:$PATH LABELIMPORT_APT_WAIT=$bound
        deps_install labelimport-deps-test-missing 2>"$work/wait.err"
    ) || status=$?
    [ -z "$holder" ] || kill "$holder" 2>/dev/null || true
    got=$( (sed -E 's/.* (update|install) .*\| (free|held)$/\1:\2/' "$work/calls.log" 2>/dev/null ||
        true) | paste -sd' ')
    [ -n "$got" ] || got=-
    waited=$([ -z "$holder" ] || grep -c "^deps: waiting for $lists_lock, held by process $holder (perl)" \
        "$work/wait.err" || true)
    if [ "$([ "$status" -eq 0 ] && echo ok || echo failed)" != "$outcome" ]; then
        fail "$name: deps_install $([ "$status" -eq 0 ] && echo passed || echo failed)"$'\n'"$(cat "$work/wait.err")"
    elif [ "$got" != "$calls" ]; then
        fail "$name: apt-get calls '$got', expected '$calls'"
    elif [ -n "$holder" ] && [ "$waited" != 1 ]; then
        fail "$name: no line saying what it waits for"$'\n'"$(cat "$work/wait.err")"
    elif [ "$outcome" = failed ] && ! grep -q "^deps: $lists_lock is still held .* giving up" "$work/wait.err"; then
        fail "$name: no line saying it gives up"$'\n'"$(cat "$work/wait.err")"
    else
        pass "$name: $outcome, apt-get called as $calls"
    fi
done
flock -u 9
exit "$failed"
