#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks that Windows executables load on Windows XP SP3: every function they import from a DLL
# is on tests/win32/xp-imports.txt (the first field of each line; the rest of the line records
# Microsoft's documented minimum supported client), and their PE subsystem and OS versions are at
# most 5.1. A new import fails the check until someone has looked it up and added it to the list.
#
#   scripts/check-xp-imports.sh EXE...           check
#   scripts/check-xp-imports.sh --list EXE...    print the imports as the list spells them
set -euo pipefail
cd "$(dirname "$0")/.."

export LC_ALL=C
list=tests/win32/xp-imports.txt
objdump=i686-w64-mingw32-objdump

print_only=0
if [[ ${1:-} == --list ]]; then
    print_only=1
    shift
fi
if (($# == 0)); then
    echo "usage: check-xp-imports.sh [--list] EXE..." >&2
    exit 2
fi

# DLL!Function, one a line, DLL names in upper case (the import tables spell them either way).
imports() {  # exe
    "$objdump" -p "$1" | awk '
        /^[ \t]*DLL Name:/ { dll = toupper($3); next }
        /^[ \t]*vma:/ { next }
        dll != "" && NF == 0 { next }
        /^[ \t]+[0-9a-f]+[ \t]+[0-9]+[ \t]+[A-Za-z_]/ && dll != "" { print dll "!" $3 }
        /^The Export Tables|^PE File Base Relocations|^There is an export table/ { dll = "" }
    ' | sort -u
}

if ((print_only)); then
    for exe in "$@"; do imports "$exe"; done | sort -u
    exit 0
fi

allowed=$(grep -v '^[[:space:]]*\(#\|$\)' "$list" | awk '{ print $1 }' | sort -u)
failed=0
for exe in "$@"; do
    unlisted=$(comm -23 <(imports "$exe") <(echo "$allowed"))
    if [[ -n $unlisted ]]; then
        echo "check-xp-imports.sh: $exe imports what $list does not list (check each against" \
            "Microsoft's minimum supported client, then add it if XP SP3 has it):" >&2
        sed 's/^/    /' <<<"$unlisted" >&2
        failed=1
    fi
    for field in OSystemVersion SubsystemVersion; do
        major=$("$objdump" -p "$exe" | awk -v f="Major$field" '$1 == f { print $2 }')
        minor=$("$objdump" -p "$exe" | awk -v f="Minor$field" '$1 == f { print $2 }')
        if [[ -z $major || -z $minor ]] || ((major > 5 || (major == 5 && minor > 1))); then
            echo "check-xp-imports.sh: $exe has ${field/OSystem/OS } ${major:-?}.${minor:-?}," \
                "above XP's 5.1" >&2
            failed=1
        fi
    done
    count=$(imports "$exe" | wc -l)
    ((failed)) || echo "check-xp-imports.sh: $exe: $count imports, all on the list; versions 5.1" >&2
done
exit "$failed"
