#!/bin/sh
# Runs a command with HOME and XDG_DATA_HOME pointing at a fresh temporary folder and
# removes the folder afterwards. Exits with the command's code or, given
# "--expect-exit N" first, with 0 exactly when the command exited with N.
set -u
expected=""
if [ "${1:-}" = "--expect-exit" ]; then
    expected=$2
    shift 2
fi

# The plug-in's first instance searches every network adapter for its device.
# /proc/net/dev lists this namespace's interfaces (sysfs may show another's).
for interface in $(tail -n +3 /proc/net/dev | cut -d: -f1); do
    case "$interface" in
        lo | qtest*) ;;
        *)
            echo "run_isolated: refusing to run outside a private network namespace (found $interface)" >&2
            exit 1
            ;;
    esac
done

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
