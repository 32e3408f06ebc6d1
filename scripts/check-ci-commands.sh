#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks that .ci/run runs exactly the commands the README shows a newcomer, in the same order:
# the test command, then each of the longer runs. A README line that CI does not run, or a CI
# step the README does not show, goes unnoticed otherwise until someone copies it and it fails.
# The README's commands are the lines `bash scripts/...` inside its ```sh blocks (the main job,
# which builds and runs the tool on the simulated acceptor, is the one line that starts
# otherwise and that CI leaves to the test command).
set -euo pipefail
cd "$(dirname "$0")/.."

readme_commands() {
    awk '/^```sh$/ { inside = 1; next } /^```/ { inside = 0 } inside' README.md |
        grep -E '^bash scripts/install-deps\.sh( --[a-z]+)? && bash |^bash scripts/' | grep -v -- '--preset'
}
ci_commands() {
    grep -E '^bash scripts/' .ci/run
}

if ! differ=$(diff <(readme_commands) <(ci_commands)); then
    echo "check-ci-commands.sh: .ci/run and the README's commands differ (< README, > .ci/run):" >&2
    echo "$differ" >&2
    exit 1
fi
echo "check-ci-commands.sh: .ci/run runs the README's $(ci_commands | wc -l) commands, in its order" >&2
