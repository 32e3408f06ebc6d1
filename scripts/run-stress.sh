#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The long stress run: open and close cycles of one port object against a virtual acceptor that
# streams bytes the whole time, under ThreadSanitizer (preset tsan). Fails on a stuck cycle, a
# cycle over its bound, a race report, or a descriptor or thread left behind; prints the figures.
#
#   scripts/run-stress.sh          2,000 cycles
#   scripts/run-stress.sh 10000    10,000 cycles
#
# LIRANDOL_STRESS_BUILD_DIR picks another build directory than the preset's build/tsan.
set -euo pipefail
cd "$(dirname "$0")/.."

cycles=${1:-2000}
if ! [[ $cycles =~ ^[1-9][0-9]*$ ]]; then
    echo "run-stress.sh: the number of cycles must be a whole number, not '$cycles'" >&2
    exit 2
fi
build=${LIRANDOL_STRESS_BUILD_DIR:-build/tsan}

echo "== tsan preset ($build)" >&2
cmake --preset tsan -B "$build" >/dev/null
cmake --build "$build" --target stress_tests -j 2

echo "== $cycles open and close cycles under ThreadSanitizer" >&2
log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" LIRANDOL_STRESS_CYCLES="$cycles" \
    "$build/tests/stress/stress_tests" 2>&1 | tee "$log" || status=$?
if grep -q "ThreadSanitizer" "$log"; then
    echo "run-stress.sh: ThreadSanitizer reported a problem" >&2
    status=1
fi
exit "$status"
