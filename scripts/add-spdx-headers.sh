#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Puts the licence line "SPDX-License-Identifier: GPL-3.0-or-later" at the top of every source
# file the repository tracks, in the file's own comment syntax: the first line, or the line after
# a "#!" line or an XML declaration. Safe to run again and again: a file that has the line is left
# as it is.
#
#   scripts/add-spdx-headers.sh           adds the line where it is missing
#   scripts/add-spdx-headers.sh --check   only names the files without it, and fails if any
#
# Source files: C and C++ sources and headers (also their .in templates), CMake files, resource
# scripts, shell and Python scripts (anything starting with "#!"), the udev rule and the package's
# maintainer scripts, the desktop entry, the XML files (metainfo, manifest, the SVG icon) and the
# Debian package's control file, rules and install lists. Not sources: test data and fuzz corpora
# (their bytes are the test), bitmap images, Markdown, JSON (which has no comments), the manual
# pages' help2man includes, and the Debian copyright, changelog and source format files (which
# have no comments).
set -euo pipefail
cd "$(dirname "$0")/.."

readonly tag="SPDX-License-Identifier: GPL-3.0-or-later"
check=0
case "${1:-}" in
    --check) check=1 ;;
    "") ;;
    *)
        echo "add-spdx-headers.sh: unknown option $1 (known: --check)" >&2
        exit 2
        ;;
esac

# The comment line for a file, or nothing when the file is not a source file.
comment_for() {
    local file=$1 first
    case "$file" in
        fuzz/corpus/* | tests/*/expected-*) return ;;
        *.c | *.cpp | *.h | *.h.in | *.rc) echo "// $tag" ;;
        *.xml | *.xml.in | *.manifest.in | *.svg) echo "<!-- $tag -->" ;;
        CMakeLists.txt | */CMakeLists.txt | *.cmake | *.sh | *.py | *.rules | *.desktop)
            echo "# $tag" ;;
        debian/control | debian/rules | debian/*.install | debian/*.postinst | debian/*.postrm | \
            cli/completion/*) echo "# $tag" ;;
        *)
            IFS= read -r first <"$file" || true
            if [[ $first == '#!'* ]]; then
                echo "# $tag"
            fi
            ;;
    esac
}

# How many lines come before the licence line: a "#!" line or an XML declaration stays first.
lines_before() {
    local first
    IFS= read -r first <"$1" || true
    if [[ $first == '#!'* || $first == '<?xml'* ]]; then
        echo 1
    else
        echo 0
    fi
}

missing=()
changed=0
while IFS= read -r -d '' file; do
    [[ -f $file && ! -L $file ]] || continue
    comment=$(comment_for "$file")
    [[ -n $comment ]] || continue
    before=$(lines_before "$file")
    if [[ $(sed -n "$((before + 1))p" "$file") == "$comment" ]]; then
        continue
    fi
    if ((check)); then
        missing+=("$file")
        continue
    fi
    mode=$(stat -c %a "$file")
    tmp=$(mktemp)
    {
        head -n "$before" "$file"
        printf '%s\n' "$comment"
        tail -n +"$((before + 1))" "$file"
    } >"$tmp"
    chmod "$mode" "$tmp"
    mv "$tmp" "$file"
    changed=$((changed + 1))
done < <(git ls-files -z)

if ((check)); then
    if ((${#missing[@]} > 0)); then
        printf 'no licence line: %s\n' "${missing[@]}" >&2
        echo "add-spdx-headers.sh: run bash scripts/add-spdx-headers.sh to add it" >&2
        exit 1
    fi
    exit 0
fi
echo "add-spdx-headers.sh: added the licence line to $changed files" >&2
