#!/usr/bin/env bash
# usage: run_under_wine.sh PROGRAM.exe [ARGUMENT...]
#        run_under_wine.sh --prefix PROGRAM.exe   prints the wine prefix PROGRAM runs in here
#
# Runs a Windows program of the cross-built suite under wine64. Wine reports only its errors and
# installs no .NET or browser engine.
#
# The wine prefix is made once (wineboot, a few seconds): $QUELL_WINEPREFIX, else
# wine-prefix/ in the build folder the program lies in. Programs run in a copy of it
# (hard links) for each network namespace: a wine session (its server and services)
# belongs to one prefix folder and starts new programs in the namespace it began in, so a
# session begun outside the sandbox must never serve a test inside it. The programs guard
# themselves too: outside a private network namespace they refuse to run.
set -euo pipefail

if [ $# -lt 1 ]; then
    echo "usage: $0 PROGRAM.exe [ARGUMENT...]" >&2
    exit 2
fi

print_prefix=""
if [ "$1" = --prefix ]; then
    print_prefix=yes
    shift
fi
program=$(realpath "$1")
shift
template=${QUELL_WINEPREFIX:-}
if [ -z "$template" ]; then
    build=$(dirname "$program")
    while [ "$build" != / ] && [ ! -f "$build/CMakeCache.txt" ]; do
        build=$(dirname "$build")
    done
    template="$build/wine-prefix"
fi

# Debian puts wine64 and its server beside each other, off the PATH.
wine=/usr/lib/wine/wine64 wineserver=/usr/lib/wine/wineserver
[ -x "$wine" ] || wine=$(command -v wine64 || command -v wine || true)
[ -x "$wineserver" ] || wineserver=$(command -v wineserver || true)
if [ -z "$wine" ] || [ -z "$wineserver" ]; then
    echo "run_under_wine.sh: wine64 is not installed (scripts/setup installs it)" >&2
    exit 127
fi
# Wine's own errors stay on: a program that wine could not start says why.
# QUELL_WINEDEBUG sets other channels (wine's WINEDEBUG syntax) when looking into a failure.
export WINEDEBUG=${QUELL_WINEDEBUG:--all,err+all} WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64

sessions="$template.sessions"
session="$sessions/net-$(stat -L -c %i /proc/self/ns/net)"
mkdir -p "$(dirname "$template")"
(
    flock 9
    # The marker names the prefix's settings: a prefix made with other ones is made again.
    if [ ! -f "$template/.quell-ready-unmanaged" ]; then
        rm -rf "$template" "$sessions"
        WINEPREFIX="$template" "$wine" wineboot --init >/dev/null 2>&1
        # Wine hands a top-level window to the window manager and, when the window hides or
        # closes, waits up to 2 s for the manager to withdraw it. Xvfb has no manager, so
        # every close of a window would take 2 s: wine keeps its windows to itself instead.
        WINEPREFIX="$template" "$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f \
            >/dev/null 2>&1
        WINEPREFIX="$template" "$wineserver" -k 2>/dev/null || true
        touch "$template/.quell-ready-unmanaged"
    fi
    if [ ! -d "$session" ]; then
        mkdir -p "$sessions"
        # Copies left by namespaces that are gone.
        find "$sessions" -mindepth 1 -maxdepth 1 -mmin +1440 -exec rm -rf {} +
        cp -al "$template" "$session.new"
        mv "$session.new" "$session"
    fi
) 9>"$template.lock"

export WINEPREFIX="$session"
if [ -n "$print_prefix" ]; then
    echo "$session"
    exit 0
fi
# Without wine's preloader (Debian's wine64 has none), the first thread's fixed mappings can
# find their addresses taken by chance, and wine gives up before the program runs. Only that
# start is made again: wine's messages still go out as they come, and are looked at after.
start_failed="failed to map the shared user data"
errors=$(mktemp "${TMPDIR:-/tmp}/quell-wine-errors-XXXXXX")
trap 'rm -f "$errors"' EXIT
for attempt in 1 2 3; do
    code=0
    { "$wine" "$program" "$@" 2>&1 1>&3 3>&- | tee "$errors" >&2; } 3>&1 || code=$?
    [ "$code" -ne 0 ] && grep -qF "$start_failed" "$errors" || break
    echo "run_under_wine.sh: wine could not start $(basename "$program") (attempt $attempt), starting it again" >&2
done
# A failure that printed nothing (wine gave up before the program ran) still says so.
if [ "$code" -ne 0 ]; then
    echo "run_under_wine.sh: $(basename "$program") ended with exit code $code" >&2
fi
exit "$code"
