#!/usr/bin/env bash
# Re-runs the skin generator into a scratch folder and compares every picture with the
# committed one, byte for byte. Skipped (exit 77) only when Pillow is missing.
# Usage: check_skin_reproducible.sh PYTHON PROJECT-ROOT
set -euo pipefail
python=$1
root=$2
committed="$root/Resources/skin"

if ! "$python" -c 'import PIL' 2>/dev/null; then
    echo "python3-pil is not installed: skipped"
    exit 77
fi

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
"$python" "$root/tools/skin/make_skin.py" --out "$scratch" --jobs 2 >/dev/null

status=0
for made in "$scratch"/*; do
    name="$(basename "$made")"
    if [ ! -f "$committed/$name" ]; then
        echo "drawn but not committed: $name"
        status=1
    elif ! cmp -s "$made" "$committed/$name"; then
        echo "differs from the generator's drawing: $name"
        status=1
    fi
done
for kept in "$committed"/*; do
    name="$(basename "$kept")"
    if [ ! -f "$scratch/$name" ]; then
        echo "committed but no longer drawn: $name"
        status=1
    fi
done
[ "$status" -ne 0 ] || echo "$(ls "$scratch" | wc -l) pictures identical to the committed ones"
exit "$status"
