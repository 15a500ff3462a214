#!/usr/bin/env bash
# The built plug-in's automatic update check in our host, as a user meets it: the first
# editor of the day asks the maker's server (https://www.harveltaudiowerkhaus.com) and
# shows the question in a window of its own; a second editor on the same day asks nothing.
#
#   host_update_check.sh QUELL-HOST PLUGIN
#
# The shipped module is used unchanged. Only in a mount namespace of this test's own does
# the maker's host name lead to a TLS server on loopback (a hosts file over /etc/hosts),
# whose certificate an authority of the test signed (the only one in a tmpfs over
# /etc/ssl/certs, libcurl's trust store). Needs an X display (quell-with-xvfb), a private
# network namespace and a scratch HOME (run_isolated.sh).
set -euo pipefail

host=$1
plugin=$2
maker_host=www.harveltaudiowerkhaus.com

if [ "$(id -u)" -ne 0 ]; then
    # Root of the sandbox's own user namespace binds port 443 and mounts; nothing else may.
    echo "host_update_check: needs the root of a private user namespace (scripts/sandbox)" >&2
    exit 2
fi

work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill -KILL "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    # The host's output is in a file, not in the test's: its framework assertions, which
    # fail the test as a sanitizer report does, have to be shown.
    grep -h "JUCE Assertion failure" "$work"/*.log >&2 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAILED: $*" >&2
    for file in "$work"/*.log; do [ -s "$file" ] && sed "s#^#$(basename "$file") | #" "$file" >&2; done
    exit 1
}

cd "$work"
quiet() { "$@" >/dev/null 2>&1; }
quiet openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Quell test authority" -keyout ca.key -out ca.pem
quiet openssl req -newkey rsa:2048 -nodes -subj "/CN=$maker_host" -keyout server.key -out server.csr
printf 'subjectAltName=DNS:%s\n' "$maker_host" >san.ext
quiet openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 -extfile san.ext \
    -out server.pem
printf '127.0.0.1 localhost\n127.0.0.1 %s\n' "$maker_host" >hosts

mkdir -p www/Plugin/Windows/1234567
printf '"version":"2_4_0","update":true,"download":"/downloads/quellmarindovastrel-2_4_0.zip"' \
    >www/Plugin/Windows/1234567/2_3_10
(cd www && exec openssl s_server -quiet -WWW -accept 127.0.0.1:443 -cert ../server.pem -key ../server.key) \
    >server.log 2>&1 &
pids+=($!)

# The instance's settings as an earlier session left them: the device's serial is known.
settings="$XDG_DATA_HOME/Harvelt Audio Werkhaus/Quellmarindovastrel/1"
mkdir -p "$settings"
printf 'Size = 0.1;\r\nKnob Resolution = 0;\r\nSerial = ABC1234567;\r\nFPS = 30;\r\nZeroPreset = 1;\r\nMonoMode = 0;\r\n' \
    >"$settings/GuiSettings.txt"
log_folder="$XDG_DATA_HOME/Harvelt Audio Werkhaus/Quellmarindovastrel"

for _ in $(seq 600); do
    (exec 3<>/dev/tcp/127.0.0.1/443) 2>/dev/null && break
    sleep 0.1
done

# The host reads its commands from a pipe, one at a time.
mkfifo commands
unshare --mount -- bash -c '
    set -e
    mount --bind "$1/hosts" /etc/hosts
    mount -t tmpfs quell-trust /etc/ssl/certs
    cp "$1/ca.pem" /etc/ssl/certs/ca-certificates.crt
    shift
    exec "$@"' trust "$work" "$host" --script - "$plugin" <commands >host.log 2>&1 &
pids+=($!)
exec 4>commands

question_window() { xdotool search --name "^Plug-in update available$" 2>/dev/null | head -n 1; }

wait_for_question() {
    for _ in $(seq 1200); do
        window=$(question_window)
        [ -n "$window" ] && return 0
        sleep 0.1
    done
    return 1
}

# The day of the year from 0 and the years since 1900, as the file records them; taken
# before and after, so a test that runs over midnight still knows both days.
today() { echo "$(($(date +%-j) - 1)):::$(($(date +%Y) - 1900))"; }
day_before=$(today)

echo "instances 1" >&4
echo "open-editor" >&4
wait_for_question || fail "the first editor of the day showed no question"
echo "question shown in X window $window"

# A click into the question gives it the keyboard; Escape answers "Cancel", which opens nothing.
# The window may be found before it takes input (a sanitized build is slow to show it), so
# the click and the key are made again while the question stays. The window is looked up
# each time, and a click that finds it gone is no failure: the question may close, or be
# shown again in a new window, between a look and the click.
for _ in $(seq 12); do
    window=$(question_window) || true
    [ -n "$window" ] || break
    xdotool mousemove --window "$window" 12 12 click 1 || true
    sleep 0.5
    xdotool key Escape || true
    for _ in $(seq 50); do
        [ -z "$(question_window)" ] && break 2
        sleep 0.1
    done
done
[ -z "$(question_window)" ] || fail "the question did not close on Escape"

recorded=$(cat "$XDG_DATA_HOME/Harvelt Audio Werkhaus/Vanderbox/UpdateSettings.ini" 2>/dev/null) ||
    fail "the first editor of the day left no UpdateSettings.ini"
[ "$recorded" = "$day_before" ] || [ "$recorded" = "$(today)" ] || fail "UpdateSettings.ini holds $recorded, not today"

echo "close-editor" >&4
echo "open-editor" >&4
# The second editor's check thread ends at once: its log lines come in pairs.
for _ in $(seq 1200); do
    [ "$(cat "$log_folder"/*.txt 2>/dev/null | grep -c "Call Home Thread ended")" -ge 2 ] && break
    sleep 0.1
done
[ "$(cat "$log_folder"/*.txt | grep -c "Call Home Thread ended")" -eq 2 ] || fail "the second editor's check did not end"
[ "$(cat "$log_folder"/*.txt | grep -c "Delete Choose Device and v3 done")" -eq 1 ] ||
    fail "the second editor offered an update again"
[ -z "$(question_window)" ] || fail "the second editor showed the question again"

echo "close-editor" >&4
echo "quit" >&4
exec 4>&-
wait "${pids[1]}" || fail "the host failed"
echo "PASSED"
