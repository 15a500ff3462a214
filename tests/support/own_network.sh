#!/bin/sh
# Runs a command in a network namespace of its own that has only loopback. The socket
# tests bind fixed loopback addresses and ports (80, the discovery and state ports) and
# make veth pairs of fixed names: apart, they run beside each other instead of one by one.
# As root (scripts/sandbox maps the caller to root) the namespace needs no user namespace.
set -u
if [ "$(id -u)" -eq 0 ]; then
    exec unshare --net -- sh -c 'ip link set lo up && exec "$@"' own-network "$@"
fi
exec unshare --map-root-user --net -- sh -c 'ip link set lo up && exec "$@"' own-network "$@"
