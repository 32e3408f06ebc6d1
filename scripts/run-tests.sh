#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The native tests, as a newcomer runs them first: the format check, the check that .ci/run runs
# the README's commands, the default preset (debug, warnings as errors, every test), clang-tidy
# over the engine's layers (.clang-tidy), then the threaded code again under ThreadSanitizer (the
# tests labelled threads; the tsan preset leaves out the Qt program, as Qt itself is not built
# with ThreadSanitizer).
# Every pass runs whatever the one before it found, so that a failure in one never hides
# another's; each is reported at the end, and the script fails when any of them failed.
# Builds in build/default and build/tsan; changes nothing else on the machine.
#
# The longer runs are commands of their own (README, docs/building.md): scripts/run-fuzz.sh,
# scripts/run-windows-tests.sh, scripts/run-stress.sh.
set -uo pipefail
cd "$(dirname "$0")/.."

started=$SECONDS
jobs=$(nproc)
results=()
failed=0

# Runs one pass (a name, then its commands as one shell text, run with -e) and notes how it
# ended.
pass() {
    local name=$1 commands=$2
    echo "== $name ($((SECONDS - started)) s)" >&2
    if bash -euo pipefail -c "$commands"; then
        results+=("passed: $name")
    else
        results+=("FAILED: $name")
        failed=1
    fi
}

pass "format" 'bash scripts/check-format.sh'
pass "README commands" 'bash scripts/check-ci-commands.sh'
pass "default preset" "cmake --preset default >/dev/null
cmake --build --preset default -j $jobs
ctest --preset default -j $jobs"
# The .clang-tidy checks over the layers below the front ends, on the default preset's compile
# commands.
pass "clang-tidy" "run-clang-tidy -p build/default -quiet -j $jobs \"\$PWD/(common|protocol|link|operations|batch)/\""
pass "ThreadSanitizer" "cmake --preset tsan >/dev/null
cmake --build --preset tsan -j $jobs
ctest --preset tsan -L threads -j $jobs"

echo "== the native tests ($((SECONDS - started)) s)" >&2
printf '%s\n' "${results[@]}" >&2
if ((failed)); then
    echo "run-tests.sh: a pass failed (above)" >&2
    exit 1
fi
echo "run-tests.sh: every pass passed" >&2
