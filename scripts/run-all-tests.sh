#!/usr/bin/env bash
# Builds and runs every test: the default preset (debug, warnings as errors), then the threaded
# serial code again under ThreadSanitizer. Qt itself is not built with ThreadSanitizer, so the
# tests that drive Qt windows (label qt) run in the default pass only. Last, each fuzz target
# runs for a minute on its seed corpus (scripts/run-fuzz.sh), and the Windows programs are
# cross-built and tested under wine (scripts/run-windows-tests.sh, which sets up what it needs).
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc)

echo "== default preset" >&2
cmake --preset default >/dev/null
cmake --build --preset default -j "$jobs"
ctest --preset default -j "$jobs"

if ctest --preset default -N -L threads 2>/dev/null | grep -q "Total Tests: [1-9]"; then
    echo "== ThreadSanitizer" >&2
    cmake --preset tsan >/dev/null
    cmake --build --preset tsan -j "$jobs"
    ctest --preset tsan -L threads -LE qt -j "$jobs"
fi

echo "== fuzz targets, 60 s each" >&2
bash scripts/run-fuzz.sh 60

echo "== Windows programs under wine" >&2
bash scripts/run-windows-tests.sh
