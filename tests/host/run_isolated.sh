#!/bin/sh
# Runs a command with HOME and XDG_DATA_HOME pointing at a fresh temporary folder and
# removes the folder afterwards, only inside a private network namespace.
#
#   run_isolated.sh --network-check QUELL-NETWORK-CHECK [--expect-exit N] COMMAND...
#
# Exits with the command's code or, given "--expect-exit N", with 0 exactly when the
# command exited with N; with 2 and the reason outside a private network namespace.
set -u
network_check=""
expected=""
while [ $# -gt 0 ]; do
    case "$1" in
        --network-check) network_check=$2; shift 2 ;;
        --expect-exit) expected=$2; shift 2 ;;
        *) break ;;
    esac
done

# The plug-in's first instance searches every network adapter for its device. The check
# is the one every guarded program makes; the command may be a script that runs others.
if [ -z "$network_check" ]; then
    echo "run_isolated: --network-check PROGRAM is required" >&2
    exit 2
fi
"$network_check" || exit 2

home=$(mktemp -d "${TMPDIR:-/tmp}/quell-host-run-XXXXXX") || exit 125
HOME="$home" XDG_DATA_HOME="$home/share" XDG_CONFIG_HOME="$home/.config" XDG_CACHE_HOME="$home/.cache" "$@"
code=$?
rm -rf "$home"

if [ -n "$expected" ]; then
    if [ "$code" -eq "$expected" ]; then
        exit 0
    fi
    echo "run_isolated: exit code $code, expected $expected" >&2
    exit 1
fi
exit "$code"
