#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks that every tracked C and C++ source is formatted with the project's .clang-format, that
# none named for a platform lies outside a platform's folder, that no shared one holds a
# platform's code under #ifdef (beyond the few places allowed), and that every source file starts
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

# Nor is a platform's code under #ifdef in a shared file, except the few places (docs/design.md,
# "The platforms") where a shared file picks a type or a value, or a test program built for both
# platforms picks the cases that call POSIX functions or use errno values.
allowed_ifdefs=(
    cli/records/LockedAppendFile.h
    tests/batch/StationLoopTest.cpp
    tests/cli/JournalTest.cpp
    tests/cli/RussianTextsTest.cpp
    tests/link/EComPortTest.cpp
)
ifdefs=$(printf '%s\n' "${files[@]}" | grep -vE '(^|/)(linux|win32)/' |
    xargs grep -lE '^[[:space:]]*#[[:space:]]*(if|ifdef|ifndef|elif)\b.*\b(_WIN32|_WIN64|__linux__|__unix__|__MINGW32__|__MINGW64__|_MSC_VER)\b' |
    grep -vxF -f <(printf '%s\n' "${allowed_ifdefs[@]}") || true)
if [[ -n $ifdefs ]]; then
    sed 's/^/platform #ifdef in a shared file: /' <<<"$ifdefs" >&2
    echo "check-format.sh: put each platform's part in <folder>/linux/ or <folder>/win32/" >&2
    exit 1
fi
echo "check-format.sh: no platform #ifdef in shared files beyond the few allowed" >&2
bash scripts/add-spdx-headers.sh --check
echo "check-format.sh: every source file has its licence line" >&2
