#!/bin/bash
# The thread core under ThreadSanitizer: builds tst_threadcore with -fsanitize=thread in a
# build folder of its own (build-tsan/, another with LABELIMPORT_TSAN_BUILD_DIR=...) and
# runs it; exits with the test's status, which is non-zero when ThreadSanitizer reports
# anything (halt_on_error is off, exitcode 66). From any folder, as any user:
#
#   bash tools/tsan.sh [test function...]
#
# Only our code is instrumented; Qt and the drivers are not (the suite uses no driver). No
# report is suppressed.
set -euo pipefail

# shellcheck source=tools/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
build=${LABELIMPORT_TSAN_BUILD_DIR:-build-tsan}

deps_compiler_cache "$COMMON_ROOT"
cmake -S "$COMMON_ROOT" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS="-fsanitize=thread -fno-omit-frame-pointer" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" \
    -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=thread" >/dev/null
cmake --build "$build" --parallel "$(common_jobs)" --target tst_threadcore

# ThreadSanitizer maps memory at fixed addresses that address-space randomisation with many
# bits can collide with; setarch -R turns randomisation off for the test alone.
export TSAN_OPTIONS="halt_on_error=0 exitcode=66 second_deadlock_stack=1 ${TSAN_OPTIONS:-}"
export QT_QPA_PLATFORM=offscreen
setarch "$(uname -m)" -R "$build/tests/data/tst_threadcore" "$@"
