#!/usr/bin/env bash
# usage: guard_test.sh RUN-UNDER-WINE QUELL-NETWORK-CHECK.exe
#
# The Windows programs' network guard under wine: in a fresh namespace with only loopback
# it lets them run; once the namespace has another interface (a veth pair that is not a
# test's own "qtest" pair) it refuses, with exit code 2 and the interface named.
set -u
wine_runner=$1
check=$2

if ! unshare -n true 2>/dev/null; then
    echo "guard_test: cannot make a network namespace here" >&2
    exit 1
fi

unshare -n bash -c 'ip link set lo up && exec "$@"' only-loopback "$wine_runner" "$check"
code=$?
if [ "$code" -ne 0 ]; then
    echo "FAILED: refused in a namespace with only loopback (exit $code)"
    exit 1
fi

output=$(unshare -n bash -c 'ip link set lo up && ip link add guard0 type veth peer name guard1 && exec "$@"' \
    with-veth "$wine_runner" "$check" 2>&1)
code=$?
if [ "$code" -ne 2 ] || [[ "$output" != *"refusing to run outside a private network namespace"*guard0* ]]; then
    echo "FAILED: with another interface the guard gave exit $code: $output"
    exit 1
fi
echo "The guard lets the Windows programs run with loopback only and refuses beside guard0"
