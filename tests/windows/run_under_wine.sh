#!/usr/bin/env bash
# usage: run_under_wine.sh PROGRAM.exe [ARGUMENT...]
#
# Runs a Windows program of the cross-built suite under wine64, in a wine prefix of the
# suite's own: $QUELL_WINEPREFIX, else wine-prefix/ in the build folder the program lies in.
# The prefix is made on first use (wineboot, a few seconds) and shared by the tests after,
# one at a time. Wine stays quiet and installs no .NET or browser engine. The programs
# guard themselves: outside a private network namespace they refuse to run.
set -euo pipefail

if [ $# -lt 1 ]; then
    echo "usage: $0 PROGRAM.exe [ARGUMENT...]" >&2
    exit 2
fi

program=$(realpath "$1")
shift
if [ -z "${QUELL_WINEPREFIX:-}" ]; then
    build=$(dirname "$program")
    while [ "$build" != / ] && [ ! -f "$build/CMakeCache.txt" ]; do
        build=$(dirname "$build")
    done
    QUELL_WINEPREFIX="$build/wine-prefix"
fi

export WINEPREFIX="$QUELL_WINEPREFIX" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
# Debian puts wine64 and its server beside each other, off the PATH.
wine=/usr/lib/wine/wine64 wineserver=/usr/lib/wine/wineserver
[ -x "$wine" ] || wine=$(command -v wine64 || command -v wine || true)
[ -x "$wineserver" ] || wineserver=$(command -v wineserver || true)
if [ -z "$wine" ] || [ -z "$wineserver" ]; then
    echo "run_under_wine.sh: wine64 is not installed (scripts/setup installs it)" >&2
    exit 127
fi

mkdir -p "$(dirname "$WINEPREFIX")"
(
    flock 9
    if [ ! -f "$WINEPREFIX/.quell-ready" ]; then
        rm -rf "$WINEPREFIX"
        "$wine" wineboot --init >/dev/null 2>&1
        "$wineserver" -w
        touch "$WINEPREFIX/.quell-ready"
    fi
) 9>"$WINEPREFIX.lock"

exec "$wine" "$program" "$@"
