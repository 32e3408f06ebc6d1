#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the libFuzzer targets (preset fuzz: clang with AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each one for a bounded time on a copy of its seed corpus
# in fuzz/corpus/<target>/, so the committed corpus never changes. Ends with a table of the
# executions per target; fails when a target finds a crash, a leak or a broken property (the
# input that did it is kept in the build directory, fuzz-artifacts/).
#
#   scripts/run-fuzz.sh            60 seconds per target
#   scripts/run-fuzz.sh 300        300 seconds per target
#
# LIRANDOL_FUZZ_BUILD_DIR picks another build directory than the preset's build/fuzz.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
if ! [[ $seconds =~ ^[1-9][0-9]*$ ]]; then
    echo "run-fuzz.sh: the time per target must be a whole number of seconds, not '$seconds'" >&2
    exit 2
fi
build=${LIRANDOL_FUZZ_BUILD_DIR:-build/fuzz}
targets=(fuzz_device_reply fuzz_receive_handler fuzz_frame_parser fuzz_device_path)

echo "== fuzz preset ($build)" >&2
cmake --preset fuzz -B "$build" >/dev/null
cmake --build "$build" --target lirandol_fuzz -j 2

artifacts="$build/fuzz-artifacts"
mkdir -p "$artifacts"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failed=0
summary=()
for target in "${targets[@]}"; do
    echo "== $target, ${seconds} s" >&2
    corpus="$work/$target"
    mkdir -p "$corpus"
    cp fuzz/corpus/"$target"/* "$corpus"/
    log="$work/$target.log"
    status=0
    "$build/fuzz/$target" -max_total_time="$seconds" -print_final_stats=1 -timeout=10 \
        -rss_limit_mb=2048 -artifact_prefix="$artifacts/$target-" "$corpus" >"$log" 2>&1 ||
        status=$?
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    if ((status != 0)); then
        failed=1
        tail -n 40 "$log" >&2
        summary+=("$(printf '%-22s %12s  FAILED (exit %d)' "$target" "${runs:-?}" "$status")")
    else
        summary+=("$(printf '%-22s %12s  ok, corpus %d -> %d inputs' "$target" "${runs:-?}" \
            "$(ls fuzz/corpus/"$target" | wc -l)" "$(ls "$corpus" | wc -l)")")
    fi
done

echo "== executions in ${seconds} s per target"
printf '%s\n' "${summary[@]}"
exit "$failed"
