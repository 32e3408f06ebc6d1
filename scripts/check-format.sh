#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks that every tracked C and C++ source is formatted with the project's .clang-format, that
# none named for a platform lies outside a platform's folder, and that every source file starts
# with its licence line: names each file that is not, and fails. Fix them with: clang-format -i
# FILE..., git mv to <folder>/linux/ or <folder>/win32/ under the shared header's name, and
# bash scripts/add-spdx-headers.sh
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

# One way to split the platforms: each platform's code in a folder of its own (link/linux/,
# cli/records/win32/), chosen by CMake. A file named for a platform elsewhere (StopSignalsPosix.cpp,
# ConsoleOutputWin32.cpp) is a second way creeping back.
misplaced=$(printf '%s\n' "${files[@]}" | grep -E '(Posix|Win32|Linux)[^/]*$' |
    grep -vE '(^|/)(linux|win32)/[^/]*$' || true)
if [[ -n $misplaced ]]; then
    sed 's/^/named for a platform outside its folder: /' <<<"$misplaced" >&2
    echo "check-format.sh: move each into <folder>/linux/ or <folder>/win32/" >&2
    exit 1
fi
echo "check-format.sh: every platform's own file in its platform's folder" >&2
bash scripts/add-spdx-headers.sh --check
echo "check-format.sh: every source file has its licence line" >&2
