#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks that every tracked C and C++ source is formatted with the project's .clang-format, and
# that every source file starts with its licence line: names each file that is not, and fails. Fix
# them with: clang-format -i FILE... and bash scripts/add-spdx-headers.sh
set -euo pipefail
cd "$(dirname "$0")/.."

mapfile -t files < <(git ls-files -- '*.c' '*.cpp' '*.h')
report=$(mktemp)
trap 'rm -f "$report"' EXIT
if ! clang-format --dry-run -Werror "${files[@]}" 2>"$report"; then
    sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: error.*/\1/p' "$report" | sort -u |
        sed 's/^/not formatted: /' >&2
    echo "check-format.sh: run clang-format -i on the files above" >&2
    exit 1
fi
echo "check-format.sh: ${#files[@]} files formatted with .clang-format" >&2
bash scripts/add-spdx-headers.sh --check
echo "check-format.sh: every source file has its licence line" >&2
