#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The native tests, as a newcomer runs them first: the format check, the default preset (debug,
# warnings as errors, every test), then the threaded code again under ThreadSanitizer (the tests
# labelled threads; the tsan preset leaves out the Qt program, as Qt itself is not built with
# ThreadSanitizer).
# Builds in build/default and build/tsan; changes nothing else on the machine.
#
# The longer runs are commands of their own (README): scripts/run-fuzz.sh,
# scripts/run-windows-tests.sh, scripts/run-stress.sh.
set -euo pipefail
cd "$(dirname "$0")/.."

started=$SECONDS
jobs=$(nproc)
step() { echo "== $* ($((SECONDS - started)) s)" >&2; }

step "format"
bash scripts/check-format.sh

step "default preset"
cmake --preset default >/dev/null
cmake --build --preset default -j "$jobs"
ctest --preset default -j "$jobs"

step "ThreadSanitizer"
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$jobs"
ctest --preset tsan -L threads -j "$jobs"

step "native tests passed"
