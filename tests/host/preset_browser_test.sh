#!/usr/bin/env bash
# The preset browser end to end, as a person uses it: our host's script mode shows the
# plug-in's editor in a window, an emulated device answers, and xdotool clicks and types
# into the window through the X server. After every action the presets folder on disk
# must be exactly as expected.
#
#   preset_browser_test.sh QUELL-HOST QUELL-DEVICE-EMULATOR PLUGIN SHOTS-DIR
#
# Runs under a virtual X server of its own (quell-with-xvfb) in a private network
# namespace with HOME pointing at a scratch folder (run_isolated.sh): the presets tree
# the test makes lives there, never in the real user's Documents folder.
#
# Geometry at the default Size 0.1 (a base length v is int(v + v * 0.1) pixels): the
# window is 880 x 240; three folder columns stand at x 7, 187 and 374, each a table
# inset by 8 with a 1-pixel outline, a 28-pixel header and 22-pixel rows; the icon cell
# is 16 pixels wide, the name cell follows it.
set -u

if [ $# -ne 4 ]; then
    echo "usage: $0 QUELL-HOST QUELL-DEVICE-EMULATOR PLUGIN SHOTS-DIR" >&2
    exit 2
fi
host=$1
emulator=$2
plugin=$3
shots=$4

if [ -z "${HOME:-}" ] || [ -z "${XDG_DATA_HOME:-}" ] || [[ "$HOME" != */quell-host-run-* ]]; then
    echo "HOME must be a scratch folder made by run_isolated.sh" >&2
    exit 2
fi

address=127.0.4.11
serial=QM00013579
state_port=4176
presets="$HOME/Documents/Harvelt Audio Werkhaus/Presets/Quellmarindovastrel"
settings="$XDG_DATA_HOME/Harvelt Audio Werkhaus/Quellmarindovastrel/1"

# Every wait, for the host's answers and for what the plug-in does, ends only with the
# test's own time (QUELL_TEST_SECONDS, its time limit) less a margin to show the failure
# before the test is ended: the host answers as soon as the plug-in lets its loop run, and
# a loaded machine may delay that for long while the plug-in is right.
test_seconds=${QUELL_TEST_SECONDS:-400}
deadline=$((SECONDS + test_seconds - 20))
waiting() { [ "$SECONDS" -lt "$deadline" ]; }

work=$(mktemp -d "${TMPDIR:-/tmp}/quell-presets-e2e-XXXXXX") || exit 1
host_pid=""
emulator_pid=""
cleanup() {
    exec 3>&-
    for pid in "$host_pid" "$emulator_pid"; do
        if [ -n "$pid" ]; then
            kill -TERM "$pid" 2>/dev/null
            wait "$pid" 2>/dev/null
        fi
    done
    # The host's output is in files, not in the test's: its framework assertions, which
    # fail the test as a sanitizer report does, have to be shown.
    grep -h "JUCE Assertion failure" "$work/out" "$work/err" >&2 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAILED: $*" >&2
    for stream in out err device; do
        [ -s "$work/$stream" ] && tail -n 40 "$work/$stream" | sed "s/^/$stream | /" >&2
    done
    exit 1
}

step() { echo "--- $*"; }

# A preset file as the plug-in writes one: an XML declaration, CR LF line ends, the
# twenty knob values. Every knob at $2 except the ones named in $3 ("index=value ...").
write_preset() {
    local file=$1 base=$2 changes=$3 knob value
    {
        printf '<?xml version="1.0" encoding="UTF-8"?>\r\n\r\n<Root>\r\n'
        for knob in $(seq 0 19); do
            value=$base
            for change in $changes; do
                [ "${change%%=*}" = "$knob" ] && value=${change#*=}
            done
            printf '  <Knob%d>%s</Knob%d>\r\n' "$knob" "$value" "$knob"
        done
        printf '</Root>\r\n'
    } >"$file"
}

# The presets tree: every folder and file below the root, one a line, a file with the
# checksum of its bytes, in a fixed order.
tree_state() {
    (cd "$presets" && find . -mindepth 1 | LC_ALL=C sort | while IFS= read -r entry; do
        if [ -d "$entry" ]; then
            echo "${entry#./}/"
        else
            echo "${entry#./} $(md5sum <"$entry" | cut -c1-32)"
        fi
    done)
}

expected_tree="$work/expected"
sorted() { LC_ALL=C sort "$@"; }
# Checks the disk against the expected tree, waiting for the plug-in to finish writing.
expect_tree() {
    local what=$1
    while waiting; do
        [ "$(tree_state | sorted)" = "$(sorted "$expected_tree")" ] && return 0
        sleep 0.05
    done
    diff <(sorted "$expected_tree") <(tree_state | sorted) >&2
    fail "$what: the presets folder is not as expected (above: < expected, > on disk)"
}
checksum() { md5sum <"$presets/$1" | cut -c1-32; }
# Edits the expected tree: adds an entry ("path checksum" for a file, "path/" for a
# folder) or removes one.
expect_add() { echo "$1" >>"$expected_tree"; }
expect_remove() {
    grep -q -xF -- "$1" "$expected_tree" || fail "the test expected no \"$1\""
    grep -v -xF -- "$1" "$expected_tree" >"$work/next"
    mv "$work/next" "$expected_tree"
}
expect_file() { expect_add "$1 $2"; }

#------------------------------------------------------------------------------
# The host, fed one command at a time; each answer is waited for, never a fixed time.
lines_seen=0
# Whether a line after those seen matches; if so, they all count as seen.
answered() {
    local total
    total=$(wc -l <"$work/out")
    [ "$total" -gt "$lines_seen" ] && tail -n +"$((lines_seen + 1))" "$work/out" | grep -qE -- "$1" || return 1
    lines_seen=$total
}

host_do() {
    local text=$1 pattern=$2
    echo "$text" >&3
    while waiting; do
        answered "$pattern" && return 0
        # A host told to quit answers and ends at once, maybe just after the look above.
        kill -0 "$host_pid" 2>/dev/null || answered "$pattern" || fail "the host ended after \"$text\""
        sleep 0.05
    done
    fail "no answer matching \"$pattern\" to \"$text\" within the test's $test_seconds s"
}

window=""
# Real X input at a point of the editor's window.
click() { xdotool mousemove --sync --window "$window" "$1" "$2" click "${3:-1}" || fail "xdotool could not click at $1,$2"; }
double_click() { xdotool mousemove --sync --window "$window" "$1" "$2" click --repeat 2 --delay 80 1 || fail "xdotool double click"; }
type_text() { xdotool type --delay 30 -- "$1" || fail "xdotool could not type \"$1\""; }
key() { xdotool key "$1" || fail "xdotool could not press $1"; }

# Where things are: slot s (0..2) is the column shown at that place; rows from 0.
slot_x=(7 187 374)
table_x() { echo $((slot_x[$1] + 8)); }
row_top() { echo $((13 + 1 + 28 + 22 * $1)); }
# A point on a row's name, and one in its icon cell clear of the icon.
name_point() { echo "$(($(table_x "$1") + 1 + 16 + 30)) $(($(row_top "$2") + 11))"; }
icon_point() { echo "$(($(table_x "$1") + 2)) $(($(row_top "$2") + 20))"; }
selected=add8e6
outline=808080
stripe=2c383e
editing=42a2c8

# The colour of a pixel of the window now.
pixel() {
    host_do "pixel $1 $2" "^pixel $1,$2 of window 0 is #"
    grep -E "^pixel $1,$2 of window 0 is #" "$work/out" | tail -n 1 | sed 's/.*#//'
}
wait_pixel() { host_do "wait-pixel $1 $2 $3" "^window 0 shows #$3 at $1,$2 after"; }
# The row is shown selected.
wait_selected() { wait_pixel $(icon_point "$1" "$2") $selected; }
# A column stands in the slot (its table's outline).
wait_column() { wait_pixel "$(table_x "$1")" 150 $outline; }
# The slot's column has a row at this odd index (odd rows are tinted).
wait_odd_row() { wait_pixel $(icon_point "$1" "$2") "$stripe"; }
# The row's name is open for editing, with the keyboard focus (the editor's outline).
editing_point() { echo "$(($(table_x "$1") + 1 + 16 + 5)) $(($(row_top "$2") + 11))"; }
# Opens the row's name for editing by a real double click. On a busy machine the two clicks
# can reach the window too far apart to count as one double click; they are then two single
# clicks, which only select the row, so the double click is made again.
edit_name() {
    local tries=0 looks
    double_click $(name_point "$1" "$2")
    while waiting; do
        for ((looks = 0; looks < 40; looks++)); do
            [ "$(pixel $(editing_point "$1" "$2"))" = "$editing" ] && return 0
            sleep 0.05
        done
        [ "$((tries += 1))" -lt 5 ] || break
        # The pointer is still there: a move with --sync would wait for a move that never comes.
        xdotool click --repeat 2 --delay 80 1 || fail "xdotool double click"
    done
    fail "the name in place $1, row $2 did not open for editing after $tries double clicks"
}
left_click_row() { click $(name_point "$1" "$2"); }
right_click_row() { click $(name_point "$1" "$2") 3; }
right_click_empty() { click "$(($(table_x "$1") + 60))" 190 3; }

# A pop-up menu opened by the last right click: the pointer moves onto item n (from 1)
# and clicks it. The menu's top edge is 2 pixels above where it was opened, its items
# are 22 pixels high. The framework ignores a release within 250 ms of the menu's
# creation (the release of the click that opened it), so the click waits that long.
menu_window=""
wait_menu() {
    while waiting; do
        menu_window=$(xdotool search --onlyvisible --name '^menu$' 2>/dev/null | head -1)
        [ -n "$menu_window" ] && return 0
        sleep 0.05
    done
    fail "no pop-up menu appeared"
}
# Clicks at a point of the screen until no shown window has the name. A click that reached
# the window before it took input, or before it saw the pointer there, is lost on a busy
# machine: while the window still waits, the click is made again every 3 s. No --sync on
# the move: with the pointer already there, xdotool would wait some 15 s for a move.
click_until_closed() {
    local name=$1 x=$2 y=$3 what=$4 looks=0
    xdotool mousemove "$x" "$y" click 1 || fail "xdotool could not click $what"
    while waiting; do
        xdotool search --onlyvisible --name "$name" >/dev/null 2>&1 || return 0
        if [ "$((looks += 1))" -ge 60 ]; then
            looks=0
            xdotool search --onlyvisible --name "$name" >/dev/null 2>&1 || return 0
            xdotool mousemove "$x" "$y" click 1 || fail "xdotool could not click $what"
        fi
        sleep 0.05
    done
    fail "the window stayed open after $what was clicked"
}
choose_item() {
    local n=$1 x y
    eval "$(xdotool getwindowgeometry --shell "$menu_window" | grep -E '^(X|Y)=')"
    x=$((X + 40))
    y=$((Y + 2 + 22 * (n - 1) + 11))
    xdotool mousemove --sync "$x" "$y" || fail "xdotool could not reach menu item $n"
    sleep 0.4
    click_until_closed '^menu$' "$x" "$y" "menu item $n"
}

# Waits until the file holds these knob values (index=value ...).
wait_knobs_in_file() {
    local file=$1 pair
    shift
    while waiting; do
        local all=yes
        for pair in "$@"; do
            grep -qF "<Knob${pair%%=*}>${pair#*=}</Knob${pair%%=*}>" "$presets/$file" 2>/dev/null || all=""
        done
        [ -n "$all" ] && return 0
        sleep 0.05
    done
    fail "$file does not hold the knob values $*"
}

#------------------------------------------------------------------------------
step "a presets tree of three levels, the device's address, the device"
mkdir -p "$presets/Alpha/Inner/Deep" "$presets/Beta" "$settings" || exit 1
write_preset "$presets/Root Preset.fxb" 0.5 "2=0"
write_preset "$presets/Alpha/Alpha One.fxb" 0.5 "2=0 0=0.25"
write_preset "$presets/Alpha/Inner/Deep/Deep Bass.fxb" 0.5 "2=0 0=0.125 3=0.875"
write_preset "$presets/Alpha/Inner/Deep/Deep Lead.fxb" 0.5 "2=0 0=0.75 1=0.25 3=0.75"
write_preset "$presets/Alpha/Inner/Deep/Deep Pad.fxb" 0.5 "2=0"
write_preset "$presets/Beta/Beta One.fxb" 0.5 "2=0"
printf 'an older preset of the same name\r\n' >"$presets/Beta/Deep Bass.fxb"
tree_state >"$expected_tree"
printf '%s' "$address" >"$settings/IP.txt"

"$emulator" --device "$address,$serial" --state-port "$state_port" >"$work/device" 2>&1 &
emulator_pid=$!
while waiting; do
    grep -q "^device $serial" "$work/device" && break
    kill -0 "$emulator_pid" 2>/dev/null || fail "the device emulator did not start"
    sleep 0.05
done

: >"$work/out"
mkfifo "$work/in"
"$host" --script - --shots "$shots" --wait-timeout "$test_seconds" "$plugin" <"$work/in" >"$work/out" 2>"$work/err" &
host_pid=$!
exec 3>"$work/in"

step "the editor on the front panel, then the preset page by its button"
# A window manager places the window where it likes.
host_do "open-editor" "^editor 0 open: window [0-9]+ at [0-9]+,[0-9]+ size 880x240$"
host_do "window-id" "^window 0: [0-9]+$"
window=$(grep -E "^window 0: " "$work/out" | awk '{print $3}')
# The editor starts over on its first page once its skin is loaded, which a slow
# (sanitizer) build does well after the front panel first shows: the page is chosen after
# that. The light meter face shows once the device has answered; "Presets" is clicked
# again for as long as the front panel stays (its buttons may be laid out a while later).
while waiting; do
    cat "$settings/../"*.txt 2>/dev/null | grep -q ":::Async images Thread ended:::" && break
    sleep 0.05
done
cat "$settings/../"*.txt 2>/dev/null | grep -q ":::Async images Thread ended:::" || fail "the editor never loaded its skin"
wait_pixel 440 60 cfd2d6
page_shown=""
for _ in $(seq 20); do
    [ "$(pixel 440 60)" = cfd2d6 ] && click 844 15
    for _ in $(seq 100); do
        [ "$(pixel "$(table_x 0)" 150)" = $outline ] && page_shown=yes && break
        sleep 0.05
    done
    [ -n "$page_shown" ] && break
done
[ -n "$page_shown" ] || fail "the preset page never showed"

step "three levels of folders, each opening in the next column"
left_click_row 0 0 # Alpha
wait_selected 0 0
wait_column 1
left_click_row 1 0 # Alpha/Inner
wait_selected 1 0
wait_column 2
left_click_row 2 0 # Alpha/Inner/Deep: the view slides, Deep's presets stand in the third place
wait_odd_row 2 1
host_do "shot columns" "^shot columns: "

step "a click on a preset loads it: the host hears its values, the device receives them"
left_click_row 2 1 # Deep Lead.fxb
host_do "wait-parameter 0 0.75" "^parameter 0 of instance 0 is 0.75"
host_do "wait-parameter 1 0.25" "^parameter 1 of instance 0 is 0.25"
host_do "wait-parameter 3 0.75" "^parameter 3 of instance 0 is 0.75"
while waiting; do
    grep -qE "^$address <- GET /knob\?2/10(/|.*/)3/10[/ ]" "$work/device" && break
    sleep 0.05
done
grep -qE "^$address <- GET /knob\?2/10(/|.*/)3/10[/ ]" "$work/device" ||
    fail "the device never received Input L and Output L at +10 dB"

step "Return in the name field saves nothing; Save saves under the typed name into the current folder"
click 788 199 # the name field
key ctrl+a
type_text "By Return"
key Return
# Typing the next name takes far longer than the processor takes to write a preset: a
# file saved by Return would be on disk before the one below, and the tree would not match.
key ctrl+a
type_text "My Save"
click 788 221 # Save, below the name field
wait_knobs_in_file "Alpha/Inner/Deep/My Save.fxb" 0=0.75 1=0.25 3=0.75
expect_file "Alpha/Inner/Deep/My Save.fxb" "$(checksum "Alpha/Inner/Deep/My Save.fxb")"
expect_tree "save"
# The column is listed again at once: a fourth row.
wait_odd_row 2 3
host_do "shot saved" "^shot saved: "

step "copy a preset, paste it onto another folder's empty area"
right_click_row 2 0 # Deep Bass.fxb
wait_menu
choose_item 3 # Copy
right_click_empty 0 # Alpha, in the first place
wait_menu
host_do "shot-window empty-area-menu $menu_window" "^shot empty-area-menu: "
choose_item 3 # Paste
expect_file "Alpha/Deep Bass.fxb" "$(checksum "Alpha/Inner/Deep/Deep Bass.fxb")"
expect_tree "paste"
# Alpha is listed again; the presets root and Alpha stand in the first two places.
wait_odd_row 1 1

step "paste onto an existing name asks first; Cancel keeps the old file"
right_click_row 0 1 # Beta: opens it and shows the folder menu
wait_menu
choose_item 3 # Paste
question=""
while waiting; do
    question=$(xdotool search --onlyvisible --name '^Preset already exists$' 2>/dev/null | head -1)
    [ -n "$question" ] && break
    sleep 0.05
done
[ -n "$question" ] || fail "no question before replacing Beta/Deep Bass.fxb"
host_do "shot-window replace-question $question" "^shot replace-question: "
# "Cancel" is the right one of the two buttons centred at the foot of the question.
eval "$(xdotool getwindowgeometry --shell "$question" | grep -E '^(X|Y|WIDTH|HEIGHT)=')"
click_until_closed '^Preset already exists$' "$((X + WIDTH / 2 + 37))" "$((Y + HEIGHT - 38))" "Cancel"
expect_tree "paste cancelled"

step "rename a file by editing its name: Return renames, Escape keeps the old name"
# Beta stands in the second place: "Beta One.fxb", "Deep Bass.fxb".
beta_one="Beta/Beta One.fxb $(checksum "Beta/Beta One.fxb")"
edit_name 1 0
key ctrl+a
type_text "Beta Two.fxb"
key Return
expect_remove "$beta_one"
expect_add "Beta/Beta Two.fxb ${beta_one##* }"
expect_tree "file renamed"
wait_column 1
edit_name 1 1
key ctrl+a
type_text "Never"
key Escape
# Were Escape lost, Return would now rename the file; the checks below would see it.
key Return
host_do "shot escaped" "^shot escaped: "

step "rename a folder by editing its name"
# Column 0 stands in the first place: Alpha, Beta, Root Preset.fxb.
edit_name 0 1 # Beta
key ctrl+a
type_text "Gamma"
key Return
sed -i 's|^Beta/|Gamma/|' "$expected_tree"
expect_tree "folder renamed"

step "a new folder from the empty area's menu, then named by editing"
wait_odd_row 0 1
right_click_empty 0 # the presets root
wait_menu
choose_item 4 # New folder
expect_add "untitled folder/"
expect_tree "new folder"
# The new folder's row (Alpha, Gamma, the new folder, Root Preset.fxb) is shown ready for
# its name; a click on Alpha ends that, whatever it held, and opens Alpha beside it.
wait_odd_row 0 3
left_click_row 0 0
wait_selected 0 0
edit_name 0 2
key ctrl+a
type_text "Fresh"
key Return
expect_remove "untitled folder/"
expect_add "Fresh/"
expect_tree "new folder renamed"

step "delete a file from its menu"
root_preset="Root Preset.fxb $(checksum "Root Preset.fxb")"
wait_odd_row 0 3
right_click_row 0 3 # Root Preset.fxb
wait_menu
choose_item 4 # Delete
expect_remove "$root_preset"
expect_tree "delete"

host_do "quit" "^Released$"
exec 3>&-
wait "$host_pid"
code=$?
host_pid=""
[ "$code" -eq 0 ] || fail "the host exited with $code"
expect_tree "at the end"
echo "preset_browser_test: passed"
