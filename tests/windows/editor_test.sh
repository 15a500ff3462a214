#!/usr/bin/env bash
# The Windows editor under wine, seen and driven from the Linux side as a person would: our
# Windows host opens it (script mode), the X server's pixels show it, xdotool moves the
# mouse, and the cross-built device emulator plays the device.
#
#   editor_test.sh CASE RUN-UNDER-WINE QUELL-HOST.exe EMULATOR.exe PLUGIN SHOTS-DIR
#
# CASE is one of:
#   connecting       no device answers: the connecting page's load animation turns
#   front-panel-0.1  the front panel, complete, at Size 0.1 (880 x 240)
#   front-panel-0    the same at Size 0 (800 x 219)
#   live             a panel change on the device turns "Output" on the screen, the needle
#                    follows the device's meter, and a mouse drag on "Input" reaches the
#                    host and the device as "/knob?2/"
#   pages            "DualMono" and "Presets" show their pages
#   open-close       the editor opened and closed 20 times, each close within 1 s
#   editor-shots     the host's --follow-device with --editor-shots: both shots taken
#
# Run it in a private network namespace under an X server (scripts/sandbox, xvfb-run).
set -u

if [ $# -ne 6 ]; then
    echo "usage: $0 CASE RUN-UNDER-WINE QUELL-HOST.exe EMULATOR.exe PLUGIN SHOTS-DIR" >&2
    exit 2
fi
case_name=$1 run=$2 host=$3 emulator=$4 plugin=$5 shots=$6
here=$(cd "$(dirname "$0")" && pwd)
format=$([[ $plugin == *.vst3 ]] && echo vst3 || echo vst2)
address=127.0.0.1
serial=QM00024680
state_port=4150

work=$(mktemp -d "${TMPDIR:-/tmp}/quell-win-editor-XXXXXX") || exit 1
host_pid="" emulator_pid=""
# The wine programs run in sessions of their own (setsid), so that ending one ends wine's
# process under the wrapper too: a device left behind would hold its port for the next test.
cleanup() {
    for pid in $host_pid $emulator_pid; do
        kill -TERM -- "-$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    done
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAILED ($case_name, $format): $*" >&2
    # What the window showed stays for a person to look at.
    if [ -d "$work/shots" ]; then
        rm -rf "$shots/failed-$case_name-$format"
        mkdir -p "$shots" && cp -r "$work/shots" "$shots/failed-$case_name-$format"
    fi
    for stream in out err device; do
        [ -s "$work/$stream" ] && sed "s/^/$stream | /" "$work/$stream" | grep -v ":err:combase:" | uniq >&2
    done
    exit 1
}

# The plug-in's folder in the wine prefix the programs run in here, fresh for each test.
prefix=$("$run" --prefix "$host") || fail "no wine prefix"
users=$(find "$prefix/drive_c/users" -mindepth 1 -maxdepth 1 -type d ! -name Public | head -1)
[ -n "$users" ] || fail "no user folder in $prefix"
maker="$users/AppData/Local/Harvelt Audio Werkhaus"
settings="$maker/Quellmarindovastrel/1"
rm -rf "$maker"
mkdir -p "$settings"
printf '%s' "$address" >"$settings/IP.txt"

save_size() {
    printf 'Size = %s;\r\nKnob Resolution = 0;\r\nSerial = ;\r\nFPS = 30;\r\nZeroPreset = 1;\r\nMonoMode = 0;\r\n' \
        "$1" >"$settings/GuiSettings.txt"
}

start_device() {
    # Wine itself sometimes fails to load a program's DLLs (STATUS_DLL_INIT_FAILED, seen for
    # its WS2_32.dll on a loaded machine) before any code of the program runs: that start
    # alone is made once more.
    local attempt
    for attempt in 1 2; do
        setsid "$run" "$emulator" --device "$address,$serial" --state-port "$state_port" --seconds 240 "$@" \
            >"$work/device" 2>&1 &
        emulator_pid=$!
        for _ in $(seq 600); do
            grep -q "^device $serial" "$work/device" && return 0
            kill -0 "$emulator_pid" 2>/dev/null || break
            sleep 0.1
        done
        kill -0 "$emulator_pid" 2>/dev/null && fail "the device emulator did not start"
        wait "$emulator_pid" 2>/dev/null
        grep -q "failed, status c0000142" "$work/device" || break
    done
    fail "the device emulator did not start"
}

start_host() {
    mkfifo "$work/in"
    setsid "$run" "$host" --script - --wait-timeout 40 --shots "Z:$work/shots" "Z:$plugin" \
        <"$work/in" >"$work/out" 2>"$work/err" &
    host_pid=$!
    exec 3>"$work/in"
    send_and_wait "instances 1" "^instances 1"
}

# answered_since PATTERN COUNT: whether more lines of the host's output match than COUNT.
answered_since() {
    [ "$(grep -cE -- "$1" "$work/out" 2>/dev/null)" -gt "${2:-0}" ]
}

# Sends a command and waits for the host's answer to it.
send_and_wait() {
    local lines
    lines=$(grep -cE -- "$2" "$work/out" 2>/dev/null)
    echo "$1" >&3
    for _ in $(seq 1200); do
        answered_since "$2" "$lines" && return 0
        grep -q "^quell-host: " "$work/err" && fail "the host could not carry out \"$1\""
        # A host told to quit answers and ends at once, maybe just after the look above.
        kill -0 "$host_pid" 2>/dev/null || answered_since "$2" "$lines" || fail "the host ended after \"$1\""
        sleep 0.05
    done
    fail "no answer matching \"$2\" to \"$1\""
}

quit_host() {
    send_and_wait "quit" "^Released"
    exec 3>&-
    wait "$host_pid"
    local code=$?
    host_pid=""
    [ "$code" -eq 0 ] || fail "the host exited with $code"
}

open_editor() {
    send_and_wait "open-editor" "^editor 0 open:"
    read -r x y < <(grep -E "^editor 0 open:" "$work/out" | tail -1 | sed -E 's/.* at (-?[0-9]+),(-?[0-9]+) size.*/\1 \2/')
    origin_x=$x origin_y=$y
}

shot() {
    send_and_wait "shot $1" "^shot $1: "
}

png() { python3 "$here/png_check.py" "$@"; }

# Waits (taking shots) until the picture passes the check given as png_check.py's arguments.
wait_for_shot() {
    local name=$1
    shift
    for i in $(seq 120); do
        shot "$name"
        png "$@" "$work/shots/$name.png" >"$work/check" 2>&1 && return 0
        sleep 0.25
    done
    fail "shot $name: $(cat "$work/check")"
}

keep() { cp "$work/shots/$1.png" "$shots/$2.png" || fail "cannot keep shot $1"; }

# Whether the connecting page, shown in connecting1, turns its animation before the search
# ends: a page that is no longer the connecting page ends the wait at once.
connecting_page_turns() {
    for i in $(seq 120); do
        shot connecting2
        png --connecting "$work/shots/connecting2.png" >"$work/check" 2>&1 || return 1
        png --connecting --differs-from "$work/shots/connecting1.png" "$work/shots/connecting2.png" \
            >"$work/check" 2>&1 && return 0
        sleep 0.25
    done
    return 1
}

mkdir -p "$shots"
rm -rf "$shots/failed-$case_name-$format"
case "$case_name" in
connecting)
    # A device that takes the connection and never answers: the editor stays on the
    # connecting page while the search waits for it.
    setsid python3 -c 'import socket, time
s = socket.socket()
s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(("127.0.0.1", 80))
s.listen(64)
time.sleep(240)' &
    emulator_pid=$!
    start_host
    # The search begins with the instance and may end (at the address entry) before a
    # slow start of the editor shows it, or before its animation has turned: then a fresh
    # instance searches again.
    for attempt in 1 2 3 4 5 6; do
        open_editor
        # Black, but for the animation's tile, until the skin is in.
        wait_for_shot connecting1 --not-black
        if png --connecting "$work/shots/connecting1.png" >"$work/check" && connecting_page_turns; then
            keep connecting2 "windows-connecting-$format"
            break
        fi
        [ "$attempt" -lt 6 ] || fail "the connecting page never showed: $(cat "$work/check")"
        send_and_wait "close-editor" "^editor 0 closed in"
        send_and_wait "instances 0" "^instances 0"
        send_and_wait "instances 1" "^instances 1"
    done
    quit_host
    ;;
front-panel-0.1 | front-panel-0)
    size=${case_name#front-panel-}
    save_size "$size"
    start_device
    start_host
    open_editor
    wanted=$([ "$size" = 0 ] && echo "800 219" || echo "880 240")
    send_and_wait "wait-size $wanted" "^window 0 shows"
    wait_for_shot front --front-panel --size ${wanted/ /x}
    keep front "windows-front-panel-size-$size-$format"
    quit_host
    ;;
live)
    # 20 s after its start, once the editor shows the front panel, the panel turns "Output
    # L" (the device's control 3) to +15 dB and the meter drops to -15 dB.
    start_device --panel-change 20,3,15 --meter-change 20,-15000,-15000
    start_host
    open_editor
    wait_for_shot before --front-panel
    grep -q "panel: control 3 turned" "$work/device" && fail "the panel turned before the first shot"
    wait_for_shot turned --front-panel --differs-from "$work/shots/before.png" --in 700,35,80,80
    grep -q "panel: control 3 turned to 15" "$work/device" || fail "the knob moved, but not by the panel"
    # The needle (inside the meter's window) follows.
    wait_for_shot after --front-panel --differs-from "$work/shots/before.png" --in 365,30,150,75
    keep after "windows-panel-change-$format"

    # A person drags "Input" upwards; the host and the device (its control 2) hear it.
    send_and_wait "parameter 0" "^parameter 0"
    before=$(grep -E "^parameter 0" "$work/out" | tail -1 | awk '{print $NF}')
    requests=$(grep -c "GET /knob?2/" "$work/device")
    drag=(mousemove --sync $((origin_x + 138)) $((origin_y + 75)) mousedown 1)
    for step in 1 2 3 4 5 6; do
        drag+=(mousemove --sync $((origin_x + 138)) $((origin_y + 75 - step * 8)) sleep 0.05)
    done
    xdotool "${drag[@]}" mouseup 1 || fail "xdotool cannot drag"
    for _ in $(seq 200); do
        [ "$(grep -c "GET /knob?2/" "$work/device")" -gt "$requests" ] && break
        sleep 0.1
    done
    shot dragged
    [ "$(grep -c "GET /knob?2/" "$work/device")" -gt "$requests" ] ||
        fail "the device received no /knob?2/ after the drag"
    send_and_wait "parameter 0" "^parameter 0"
    after=$(grep -E "^parameter 0" "$work/out" | tail -1 | awk '{print $NF}')
    awk -v a="$after" -v b="$before" 'BEGIN { exit ! (a > b + 0.01) }' ||
        fail "the host's Input L went from $before to $after, not up"
    keep dragged "windows-dragged-$format"
    quit_host
    ;;
pages)
    start_device
    start_host
    open_editor
    wait_for_shot front --front-panel
    xdotool mousemove $((origin_x + 780)) $((origin_y + 15)) click 1 || fail "xdotool cannot click"
    wait_for_shot dual-mono --size 880x481 --front-panel
    keep dual-mono "windows-dual-mono-$format"
    # Back to the stereo page by its button, which takes the place of "DualMono".
    send_and_wait "wait-size 880 481" "^window 0 shows"
    xdotool mousemove $((origin_x + 780)) $((origin_y + 15)) click 1
    wait_for_shot stereo-again --size 880x240 --front-panel
    xdotool mousemove $((origin_x + 843)) $((origin_y + 15)) click 1
    wait_for_shot presets --differs-from "$work/shots/stereo-again.png" --in 0,60,880,180 --not-black
    keep presets "windows-presets-$format"
    quit_host
    ;;
open-close)
    start_device
    start_host
    for round in $(seq 20); do
        open_editor
        send_and_wait "wait-not-flat" "^window 0 shows"
        send_and_wait "close-editor" "^editor 0 closed in"
        ms=$(grep -E "^editor 0 closed in" "$work/out" | tail -1 | awk '{print $5}')
        awk -v ms="$ms" 'BEGIN { exit ! (ms < 1000) }' || fail "close $round took $ms ms"
    done
    quit_host
    ;;
editor-shots)
    # The console host following the device with its editor open, as scripts/run shows it
    # without a display: its shots while it connects and once it is connected.
    start_device --panel-change 9,2,10
    "$run" "$host" --follow-device 16 --set-parameter 3=0.75 --editor-shots "Z:$work/shots" "Z:$plugin" \
        >"$work/out" 2>"$work/err" || fail "the host exited with $?"
    for name in editor-connecting editor-connected; do
        grep -q "^Editor shot: .*$name.png 880x240" "$work/out" || fail "no shot $name"
    done
    # What the shots show depends on how fast the skin loads on a busy machine: the
    # front-panel cases judge the picture.
    png --size 880x240 "$work/shots/editor-connected.png" >"$work/check" || fail "editor-connected: $(cat "$work/check")"
    grep -q "Plug-in reports parameter 0 \"Input L\" = 0.75" "$work/out" || fail "the host never heard the panel"
    ;;
*)
    echo "unknown case $case_name" >&2
    exit 2
    ;;
esac
echo "passed: $case_name ($format)"
