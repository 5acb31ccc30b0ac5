# What every script of tools/ that builds or starts something shares: the repository as the
# current folder, the packages it needs, the compiler cache, the build, the number of build
# jobs, and the clean-up at exit. Sourced, after `set -euo pipefail`:
#
#   source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
#   common_deps "${DEPS_BUILD[@]}" "${DEPS_FONTS[@]}"   # install what is missing (as root),
#                                                       # check that their commands are there
#   common_build BUILD [TARGET...] [-DOPTION...]        # configure BUILD and build TARGETs
#   common_at_exit 'testenv_stop'                       # run at exit, the last added first
#   common_kill_at_exit PID                             # ends a background process at exit
#
# Sourcing it sets COMMON_ROOT (the repository) and makes it the current folder, sources
# tools/deps.sh, and traps EXIT, INT, TERM and HUP: an interrupted script exits with 130 (INT)
# or 143 (TERM, HUP), and every exit runs what common_at_exit registered, also after a failure.
#
# Build jobs: LABELIMPORT_JOBS, else one per processor (nproc). Every build of tools/ takes
# this number, through common_jobs.

# A command substitution fails as the command in it fails, as everything else does.
shopt -s inherit_errexit

COMMON_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$COMMON_ROOT"
# shellcheck source=tools/deps.sh
source "$COMMON_ROOT/tools/deps.sh"

COMMON_CLEANUPS=()
COMMON_PIDS=()

common_jobs()
{
    echo "${LABELIMPORT_JOBS:-$(nproc)}"
}

# common_at_exit COMMAND — COMMAND (a line of shell) runs at exit, before those registered
# earlier; a failing clean-up does not stop the others.
common_at_exit()
{
    COMMON_CLEANUPS=("$1" "${COMMON_CLEANUPS[@]}")
}

# common_kill_at_exit PID — the process PID (started in the background) is ended at exit, and
# waited for, before the clean-ups run; when PID leads a process group of its own (started with
# setsid), the whole group is ended.
common_kill_at_exit()
{
    COMMON_PIDS+=("$1")
}

common_exit()
{
    local status=$? pid cleanup
    trap - EXIT
    set +e
    for pid in "${COMMON_PIDS[@]}"; do
        kill -- "-$pid" 2>/dev/null || kill "$pid" 2>/dev/null
    done
    for pid in "${COMMON_PIDS[@]}"; do
        wait "$pid" 2>/dev/null
    done
    for cleanup in "${COMMON_CLEANUPS[@]}"; do
        eval "$cleanup"
    done
    exit "$status"
}
trap common_exit EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP

# common_require_root WHY — fails unless the script runs as root.
common_require_root()
{
    if [ "$(id -u)" -ne 0 ]; then
        echo "$(basename "$0"): needs root ($1); run it with sudo" >&2
        exit 1
    fi
}

# common_deps PACKAGE... — installs the packages that are missing (deps_install); when that
# installs PostgreSQL, stops the cluster that the package starts, as the scripts run their own.
# Then stops the script when a command that these packages bring is missing
# (deps_check_commands), before it builds or starts anything.
common_deps()
{
    local installing_postgres
    installing_postgres=$(deps_missing postgresql)
    deps_install "$@"
    if [ -n "$installing_postgres" ] && command -v pg_ctlcluster >/dev/null; then
        pg_ctlcluster 15 main stop >/dev/null 2>&1 || true
    fi
    deps_check_commands "$@"
}

# common_build_options — prints, one a line, the CMake options of the variables that are set:
# LABELIMPORT_DEBUG_INFO (full, lines or none), which .ci/run sets to lines. A build folder
# configured without it keeps what it has (in a new one: full debug information).
common_build_options()
{
    [ -z "${LABELIMPORT_DEBUG_INFO:-}" ] || echo "-DLABELIMPORT_DEBUG_INFO=$LABELIMPORT_DEBUG_INFO"
}

# common_build BUILD [TARGET...] [-DOPTION...] — configures BUILD (if needed) for the host,
# through the compiler cache, with the build options of the environment (common_build_options)
# and the CMake options given (the arguments that begin with -D), and builds the TARGETs (all
# without one) with common_jobs jobs.
common_build()
{
    local build=$1 targets=() options=() argument
    shift
    mapfile -t options < <(common_build_options)
    for argument in "$@"; do
        case $argument in
            -D*) options+=("$argument") ;;
            *) targets+=("$argument") ;;
        esac
    done
    [ "${#targets[@]}" -eq 0 ] || targets=(--target "${targets[@]}")
    deps_compiler_cache "$COMMON_ROOT"
    cmake -S "$COMMON_ROOT" -B "$build" "${options[@]}" >/dev/null
    cmake --build "$build" --parallel "$(common_jobs)" "${targets[@]}"
}
