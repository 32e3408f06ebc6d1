#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A journal on a stick that vanishes and returns: in a private mount namespace, a tmpfs (the
# stick's file system) is mounted on the journal's folder and taken away again at random
# moments, while the writer records attempts through the spool and is killed (SIGKILL) at
# random moments too. At the end, with the stick back, every attempt the writer acknowledged is
# in the journal exactly once, no attempt is there twice, and every line is a whole record.
#   JournalOnStickTest.sh WRITER [EMULATOR]   (EMULATOR: a cross build's, as one ;-list)
# Exit status 77 (skipped) where no mount namespace can be made, with the cause.
set -uo pipefail
IFS=';' read -r -a writer <<<"${2:-}"
writer+=("$1")
rounds=${LIRANDOL_STICK_ROUNDS:-40}

if [[ -z ${LIRANDOL_IN_NAMESPACE:-} ]]; then
    # Root makes a mount namespace; anyone else a user namespace with one.
    options=(--mount --propagation private)
    if [[ $(id -u) -ne 0 ]]; then
        options+=(--map-root-user)
    fi
    if ! reason=$(unshare "${options[@]}" true 2>&1); then
        echo "SKIPPED: no private mount namespace here: ${reason:-unshare failed}"
        exit 77
    fi
    LIRANDOL_IN_NAMESPACE=1 exec unshare "${options[@]}" bash "$0" "$@"
fi

set -e
work=$(mktemp -d)
store=$work/store  # the stick's own file system, kept while it is "out"
stick=$work/stick  # the journal's folder: the stick's mount point
spool=$work/spool
mkdir -p "$store" "$stick"
mount -t tmpfs -o size=8m lirandol-stick "$store"
journal=$stick/журнал.csv
acks=$work/acks
: >"$acks"

plug() { mountpoint -q "$stick" || mount --bind "$store" "$stick"; }
pull() { mountpoint -q "$stick" && umount -l "$stick" || true; }

for ((round = 0; round < rounds; round++)); do
    if ((RANDOM % 2)); then plug; else pull; fi
    # Each run its own ids: one killed before it told any still may have recorded its first.
    "${writer[@]}" "$journal" "$spool" "$((round * 100000 + 1))" 99999 >>"$acks" 2>>"$work/errors" &
    pid=$!
    # Mount and unmount a few times while it runs, then kill it at a random moment.
    for ((i = 0; i < RANDOM % 4; i++)); do
        sleep "0.0$((RANDOM % 10))"
        if ((RANDOM % 2)); then plug; else pull; fi
    done
    sleep "0.0$((RANDOM % 10))"
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
done

plug
"${writer[@]}" "$journal" "$spool" drain || { echo "FAIL: the spool did not drain"; exit 1; }

status=0
acknowledged=$(sort -n -u "$acks" | wc -l)
# Each data line: the record's eight fields, the port "pN" the third, CRLF at its end.
if grep -v -c -P '^(\xEF\xBB\xBF)?[^,]+,[^,]+,p[0-9]+,[^,]*,("[^"]*"|[^,"]*),[0-9]+,[0-9.]+,[0-9]+\r$' \
    <(tail -n +2 "$journal") >/dev/null; then
    echo "FAIL: lines that are no whole record:"
    tail -n +2 "$journal" | grep -v -P '^[^,]+,[^,]+,p[0-9]+,[^,]*,("[^"]*"|[^,"]*),[0-9]+,[0-9.]+,[0-9]+\r$' |
        head -5 | cat -A
    status=1
fi
if [[ $(head -c 3 "$journal" | od -An -tx1 | tr -d ' ') != efbbbf ]]; then
    echo "FAIL: the journal does not begin with its head"
    status=1
fi
if [[ $(grep -c 'Время' "$journal") != 1 ]]; then
    echo "FAIL: the head line is not there once"
    status=1
fi
tail -n +2 "$journal" | cut -d, -f3 | sort | uniq -d >"$work/doubled"
if [[ -s $work/doubled ]]; then
    echo "FAIL: records written twice: $(head -5 "$work/doubled" | tr '\n' ' ')"
    status=1
fi
while read -r id; do
    grep -q ",p$id," "$journal" || { echo "FAIL: acknowledged record p$id lost"; status=1; }
done < <(sort -n -u "$acks")
echo "$rounds rounds, $acknowledged records acknowledged, $(($(wc -l <"$journal") - 1)) in the journal"
umount -l "$stick" 2>/dev/null || true
umount -l "$store"
rm -rf "$work"
exit $status
