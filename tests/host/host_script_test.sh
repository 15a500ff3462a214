#!/usr/bin/env bash
# Our host's script mode from the outside, as a test or a person drives it.
#
#   host_script_test.sh CASE QUELL-HOST PLUGIN
#
# CASE is one of:
#   shots     a script file: two instances, both editors open, shots of both, closes;
#             each shot is a PNG of the window's size, and every close prints its time
#   strict    a script with a misspelt command on line 3: exit 2 before anything runs
#   failing   a command that cannot be carried out: exit 4 with the reason
#   xdotool   commands sent one at a time on standard input; the window's X id from
#             window-id drives xdotool, which sees the size the host reported
#
# Needs an X display (run it under quell-with-xvfb) and a private network namespace with
# HOME pointing at a scratch folder (run_isolated.sh).
set -u

if [ $# -ne 3 ]; then
    echo "usage: $0 shots|strict|failing|xdotool QUELL-HOST PLUGIN" >&2
    exit 2
fi
case_name=$1
host=$2
plugin=$3

work=$(mktemp -d "${TMPDIR:-/tmp}/quell-host-script-XXXXXX") || exit 1
host_pid=""
cleanup() {
    if [ -n "$host_pid" ]; then
        kill -KILL "$host_pid" 2>/dev/null
        wait "$host_pid" 2>/dev/null
    fi
    # The host's output is in files, not in the test's: its framework assertions, which
    # fail the test as a sanitizer report does, have to be shown.
    grep -h "JUCE Assertion failure" "$work/out" "$work/err" >&2 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAILED: $*" >&2
    for stream in out err; do
        [ -s "$work/$stream" ] && sed "s/^/$stream | /" "$work/$stream" >&2
    done
    exit 1
}

expect_line() {
    grep -qE -- "$1" "$work/out" || fail "no line matching \"$1\" in the output"
}

# The width and height a PNG file declares in its header.
png_size() {
    local bytes
    bytes=($(od -An -tu1 -j16 -N8 "$1"))
    [ ${#bytes[@]} -eq 8 ] || return 1
    echo "$(((bytes[2] << 8) | bytes[3]))x$(((bytes[6] << 8) | bytes[7]))"
}

# run_script EXPECTED-EXIT: runs $work/script.txt.
run_script() {
    "$host" --script "$work/script.txt" --shots "$work/shots" "$plugin" >"$work/out" 2>"$work/err"
    local code=$?
    [ "$code" -eq "$1" ] || fail "exit code $code, expected $1"
}

check_shot() {
    local name=$1 line size
    line=$(grep -E "^shot $name: " "$work/out") || fail "no line for shot $name"
    size=$(echo "$line" | awk '{print $4}')
    [ -f "$work/shots/$name.png" ] || fail "shot $name: no file $work/shots/$name.png"
    [ "$(png_size "$work/shots/$name.png")" = "$size" ] ||
        fail "shot $name: the file is $(png_size "$work/shots/$name.png"), the host said $size"
    echo "$size"
}

case "$case_name" in
shots)
    cat >"$work/script.txt" <<'SCRIPT'
# Two instances of one module, both editors on the screen at once.
instances 2
open-editor
open-editor 1
shot first 0
shot second 1
close-editor 1
wait-ms 50
SCRIPT
    run_script 0
    expect_line "^instances 2$"
    expect_line "^editor 0 open: window [0-9]+ at 0,0 size [0-9]+x[0-9]+$"
    expect_line "^editor 1 open: window [0-9]+ at 0,[0-9]+ size [0-9]+x[0-9]+$"
    first=$(check_shot first)
    second=$(check_shot second)
    opened=$(grep -E "^editor 0 open:" "$work/out" | awk '{print $NF}')
    [ "$first" = "$opened" ] || fail "shot first is $first, the window opened at $opened"
    [ "$first" = "$second" ] || fail "the two instances' windows differ: $first and $second"
    expect_line "^editor 1 closed in [0-9.]+ ms$"
    # The end of the script closes what is still open, then releases the instances.
    expect_line "^editor 0 closed in [0-9.]+ ms$"
    expect_line "^Released$"
    ;;
strict)
    printf 'open-editor\nshot a\nopne-editor 1\nquit\n' >"$work/script.txt"
    run_script 2
    grep -q 'script line 3: unknown command "opne-editor"' "$work/err" || fail "the error does not name line 3"
    [ ! -s "$work/out" ] || fail "something ran before the mistake was found"
    ;;
failing)
    printf 'open-editor\nclose-editor 1\nshot never\n' >"$work/script.txt"
    run_script 4
    grep -q "there is no instance 1" "$work/err" || fail "the reason is missing"
    grep -q "script line 2 failed: close-editor 1" "$work/err" || fail "the failed line is not named"
    ! grep -q "^shot never" "$work/out" || fail "the script went on after the failure"
    expect_line "^editor 0 closed in [0-9.]+ ms$"
    ;;
xdotool)
    mkfifo "$work/in"
    "$host" --script - --shots "$work/shots" "$plugin" <"$work/in" >"$work/out" 2>"$work/err" &
    host_pid=$!
    exec 3>"$work/in"

    # Waits for the host's answer to a command instead of for a fixed time.
    send_and_wait() {
        echo "$1" >&3
        for _ in $(seq 600); do
            grep -qE -- "$2" "$work/out" && return 0
            # A host told to quit answers and ends at once, maybe just after the look above.
            kill -0 "$host_pid" 2>/dev/null || grep -qE -- "$2" "$work/out" || fail "the host ended after \"$1\""
            sleep 0.05
        done
        fail "no answer matching \"$2\" to \"$1\""
    }

    send_and_wait "open-editor" "^editor 0 open:"
    size=$(grep -E "^editor 0 open:" "$work/out" | awk '{print $NF}')
    send_and_wait "window-id" "^window 0: [0-9]+$"
    window=$(grep -E "^window 0: " "$work/out" | awk '{print $3}')

    geometry=$(xdotool getwindowgeometry "$window") || fail "xdotool does not know window $window"
    echo "$geometry" | grep -q "Geometry: $size" || fail "xdotool sees \"$geometry\", the host said $size"

    # A person's click on the editor: the host and the plug-in go on.
    xdotool mousemove --window "$window" 20 20 click 1 || fail "xdotool could not click the window"
    send_and_wait "shot after-click" "^shot after-click: "
    check_shot after-click >/dev/null

    send_and_wait "quit" "^Released$"
    exec 3>&-
    wait "$host_pid"
    code=$?
    host_pid=""
    [ "$code" -eq 0 ] || fail "exit code $code after quit"
    ;;
*)
    echo "unknown case $case_name" >&2
    exit 2
    ;;
esac

echo "host_script_test $case_name: passed"
