#!/usr/bin/env bash
# Shows our host following an emulated device: the plug-in finds the device at the
# address a previous session saved, reads its serial and its state port, reports a
# control turned on the device's panel as a parameter change, and sends a parameter
# change of the host to the device. Ends by itself; exits 0 when all of that was seen.
#
# usage: follow_device_demo.sh QUELL-HOST QUELL-DEVICE-EMULATOR PLUGIN [HOST-OPTION...]
#
# HOST-OPTIONs go to quell-host: "--editor" shows the plug-in's editor in a window for the
# run, "--editor-shots DIR" also saves its pictures there (its connecting page, and the
# front panel once it is connected), which the summary then checks for.
#
# Run it in a private network namespace (only loopback; see scripts/common.sh) with
# XDG_DATA_HOME pointing at a scratch folder: the plug-in's saved address goes there.
set -u

if [ $# -lt 3 ]; then
    echo "usage: $0 QUELL-HOST QUELL-DEVICE-EMULATOR PLUGIN [HOST-OPTION...]" >&2
    exit 2
fi
host=$1
emulator=$2
plugin=$3
shift 3
host_options=("$@")
editor_shots=""
editor_shown=""
for ((i = 0; i < ${#host_options[@]}; i++)); do
    case "${host_options[i]}" in --editor | --editor-shots) editor_shown=yes ;; esac
    [ "${host_options[i]}" = --editor-shots ] && editor_shots=$(realpath -m "${host_options[i + 1]:-.}")
done

if [ -z "${XDG_DATA_HOME:-}" ]; then
    echo "XDG_DATA_HOME must point at a scratch folder" >&2
    exit 2
fi

address=127.0.4.2
serial=QM00024680
state_port=4150
# A sanitizer build runs many times slower: its test gives the demo longer.
follow_seconds=${QUELL_DEMO_SECONDS:-14}
# The host sets "Output L" (control 3 of -20..20 dB) to +10 dB once the device's values
# are in; the panel turns control 2 ("Input L") to +10 dB later, which the host hears
# as 0.75.
host_setting=3=0.75
panel_change=9,2,10
# The device takes its time over its first three answers (the plug-in's search asks
# three), each well inside the plug-in's 3 s wait for a reply: the search then outlasts
# the loading of the editor's skin, so the editor shows its connecting page for a while.
slow_start=3,2000

# What an earlier session of the first instance leaves behind; read as a whole, so
# without a line end.
settings="$XDG_DATA_HOME/Harvelt Audio Werkhaus/Quellmarindovastrel/1"
mkdir -p "$settings"
printf '%s' "$address" >"$settings/IP.txt"

out=$(mktemp -d "${TMPDIR:-/tmp}/quell-demo-XXXXXX") || exit 1
emulator_pid=""
cleanup() {
    if [ -n "$emulator_pid" ]; then
        kill -TERM "$emulator_pid" 2>/dev/null
        wait "$emulator_pid" 2>/dev/null
    fi
    rm -rf "$out"
}
trap cleanup EXIT

echo "Starting the emulated device $serial on $address"
"$emulator" --device "$address,$serial" --state-port "$state_port" --seconds 60 \
    --panel-change "$panel_change" --slow-start "$slow_start" > >(tee "$out/device.txt" | sed -u 's/^/device | /') 2>&1 &
emulator_pid=$!

for _ in $(seq 100); do
    grep -q "^device $serial" "$out/device.txt" 2>/dev/null && break
    if ! kill -0 "$emulator_pid" 2>/dev/null; then
        # Both programs refuse to start outside a private network namespace (exit code 2).
        wait "$emulator_pid"
        code=$?
        emulator_pid=""
        echo "The device emulator did not start" >&2
        exit "$code"
    fi
    sleep 0.05
done

echo "Loading $plugin in quell-host; the device's address is saved in $settings/IP.txt"
"$host" --follow-device "$follow_seconds" --set-parameter "$host_setting" "${host_options[@]}" "$plugin" 2>&1 |
    tee "$out/host.txt" | sed -u 's/^/host   | /'
host_code=${PIPESTATUS[0]}

kill -TERM "$emulator_pid" 2>/dev/null
wait "$emulator_pid" 2>/dev/null
emulator_code=$?
emulator_pid=""
# The printer behind the emulator finishes its last lines.
sleep 0.2

failures=0
check() {
    local what=$1 file=$2 pattern=$3
    if grep -qF -- "$pattern" "$out/$file"; then
        echo "  ok       $what"
    else
        echo "  MISSING  $what (no \"$pattern\" in the $file output)"
        failures=$((failures + 1))
    fi
}

# check_request_pair WHAT FILE CONTROL VALUE: a "/knob?" request holding the pair.
check_request_pair() {
    local what=$1 file=$2 control=$3 value=$4
    local pattern="${address//./\\.} <- GET /knob\\?(-?[0-9]+/-?[0-9]+/)*$control/$value[ /]"
    if grep -qE -- "$pattern" "$out/$file"; then
        echo "  ok       $what"
    else
        echo "  MISSING  $what (no request with the pair $control/$value in the $file output)"
        failures=$((failures + 1))
    fi
}

echo
echo "Summary:"
check "the plug-in read the device's serial (/dinfo)" device.txt "$address <- GET /dinfo "
check "the plug-in read the device's state port (/info)" device.txt "$address <- GET /info "
check "the panel turned control 2" device.txt "$address panel: control 2 turned to 10"
check "the host heard the panel change as \"Input L\" = 0.75" host.txt "Plug-in reports parameter 0 \"Input L\" = 0.75"
check "the host set \"Output L\" to 0.75" host.txt "Host sets parameter 3 \"Output L\" to 0.75"
# With the editor open, another control may share the request: any pair of it counts.
check_request_pair "the device received it as +10 dB on control 3" device.txt 3 10
# QUELL_DEMO_ANY_PAGE: only that the pictures were saved counts, whatever they show. Under
# the thread sanitizer the editor's skin loads more slowly than the demo lasts, so its
# pictures show the loading state there.
if [ -n "$editor_shots" ] && [ -n "${QUELL_DEMO_ANY_PAGE:-}" ]; then
    for shot in editor-connecting editor-connected; do
        check "the host saved $shot.png" host.txt "Editor shot: $editor_shots/$shot.png 880x240"
    done
elif [ -n "$editor_shots" ]; then
    check "the host saved the connecting page as editor-connecting.png" host.txt \
        "Editor shot: $editor_shots/editor-connecting.png 880x240, the connecting page"
    check "the host saved the front panel as editor-connected.png" host.txt \
        "Editor shot: $editor_shots/editor-connected.png 880x240, the stereo front panel"
fi

if [ "$host_code" -ne 0 ]; then
    echo "  quell-host exited with $host_code"
    failures=$((failures + 1))
fi
# It ends on the signal with 0; anything else is a fault of its own.
if [ "$emulator_code" -ne 0 ]; then
    echo "  quell-device-emulator exited with $emulator_code"
    failures=$((failures + 1))
fi

if [ "$failures" -ne 0 ]; then
    echo "The demo FAILED ($failures missing)"
    exit 1
fi
echo "The demo passed"
