#!/usr/bin/env bash
# The source entry that scripts/setup --windows derives from a machine's own package
# sources (scripts/apt-sources.sh), on sample apt folders in a scratch folder: no network,
# no apt.
# Usage: check_deb_src_entry.sh PROJECT-ROOT
set -euo pipefail
source "$1/scripts/apt-sources.sh"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
failures=0
case_name=""
etc=""

fail() {
    echo "FAIL $case_name: $*"
    failures=$((failures + 1))
}

# new_machine NAME: an apt folder of its own for the case; put FILE fills one from stdin.
new_machine() {
    case_name=$1
    etc="$scratch/$1/etc/apt"
    mkdir -p "$etc/sources.list.d"
}
put() {
    cat >"$etc/$1"
}

# The expected entry on stdin; an empty one means that nothing is to be added.
expect_entry() {
    local expected got
    expected="$(cat)"
    if ! got="$(deb_src_entry "$etc" bookworm 2>&1)"; then
        fail "no entry derived: $got"
    elif [ "$got" != "$expected" ]; then
        fail "$(printf 'expected:\n%s\ngot:\n%s' "$expected" "$got")"
    fi
}

expect_stop() {
    local got
    if got="$(deb_src_entry "$etc" bookworm 2>&1)"; then
        fail "derived an entry where none can be copied: $got"
    elif ! grep -q 'Types: deb-src' <<<"$got" || ! grep -q 'Suites: bookworm' <<<"$got"; then
        fail "the message does not say what to add: $got"
    fi
}

# The machine's own files, to show that nothing but the project's entry changes.
machine_files() {
    (cd "$etc" && find . -type f ! -name 'quell-deb-src.*' -exec sha256sum {} + | sort)
}

project_files() {
    (cd "$etc/sources.list.d" && ls quell-deb-src.* 2>/dev/null || true)
}

# --- The entry copied from the machine's binary entry for its release ---

new_machine deb822_two_suites_and_a_signing_key
put sources.list.d/studio.sources <<'EOF'
Types: deb
URIs: http://mirror.studio.example/debian-security
Suites: bookworm-security
Components: main
Signed-By: /usr/share/keyrings/studio-archive.gpg

Types: deb
# The studio's own mirror.
URIs: http://mirror.studio.example/debian
Suites: bookworm-updates bookworm
Components: main contrib non-free-firmware
Architectures: amd64
Signed-By: /usr/share/keyrings/studio-archive.gpg
EOF
expect_entry <<'EOF'
Types: deb-src
URIs: http://mirror.studio.example/debian
Suites: bookworm
Components: main contrib non-free-firmware
Architectures: amd64
Signed-By: /usr/share/keyrings/studio-archive.gpg
EOF

new_machine deb822_inline_key_two_mirrors_after_a_disabled_stanza
put sources.list.d/lab.sources <<'EOF'
Types: deb
URIs: http://retired.lab.example/debian
Suites: bookworm
Components: main
Enabled: no

types: deb
uris: http://one.lab.example/debian http://two.lab.example/debian
suites: bookworm
components: main
signed-by:
 -----BEGIN PGP PUBLIC KEY BLOCK-----
 .
 mDMEZm9ja2tleQ==
 -----END PGP PUBLIC KEY BLOCK-----
EOF
expect_entry <<'EOF'
Types: deb-src
uris: http://one.lab.example/debian http://two.lab.example/debian
Suites: bookworm
components: main
signed-by:
 -----BEGIN PGP PUBLIC KEY BLOCK-----
 .
 mDMEZm9ja2tleQ==
 -----END PGP PUBLIC KEY BLOCK-----
EOF

new_machine one_line_with_options_through_a_proxy
put sources.list <<'EOF'
# deb http://old.lab.example/debian bookworm main
deb [arch=amd64 signed-by=/etc/apt/keyrings/lab.gpg] http://apt-cache.lab.example:3142/debian bookworm main non-free-firmware # through the lab's proxy
deb [signed-by=/etc/apt/keyrings/lab.gpg] http://apt-cache.lab.example:3142/debian-security bookworm-security main
deb-src http://apt-cache.lab.example:3142/debian-security bookworm-security main
deb http://backup.lab.example/debian bookworm main
EOF
expect_entry <<'EOF'
deb-src [arch=amd64 signed-by=/etc/apt/keyrings/lab.gpg] http://apt-cache.lab.example:3142/debian bookworm main non-free-firmware
EOF

new_machine one_line_local_archive_beside_other_repositories
put sources.list.d/nodes.sources <<'EOF'
Types: deb
URIs: https://packages.vendor.example/node
Suites: nodistro
Components: main
EOF
put sources.list.d/local.list <<'EOF'
	deb   [ trusted=yes ]   file:/srv/archive/debian   bookworm   main
EOF
# The project's entry of an earlier run is no entry of the machine's.
put sources.list.d/quell-deb-src.sources <<'EOF'
Types: deb-src
URIs: http://archive.elsewhere.example/debian
Suites: bookworm
Components: main
EOF
expect_entry <<'EOF'
deb-src [ trusted=yes ] file:/srv/archive/debian bookworm main
EOF

# Rows of NAME|FILE|TEXT[|FILE|TEXT...], FILE under the apt folder, TEXT with \n.
machine_from_row() {
    local fields
    IFS='|' read -r -a fields <<<"$1"
    new_machine "$2: ${fields[0]}"
    for ((i = 1; i + 1 < ${#fields[@]}; i += 2)); do
        printf '%b\n' "${fields[i + 1]}" | put "${fields[i]}"
    done
}

# --- A machine that has a source entry for its release already: nothing to add ---

studio_binary='Types: deb\nURIs: http://mirror.studio.example/debian\nSuites: bookworm\nComponents: main'
already=(
    "deb822 with both types|sources.list.d/studio.sources|Types: deb deb-src\nURIs: http://mirror.studio.example/debian\nSuites: bookworm bookworm-updates\nComponents: main"
    "one-line beside its binary entry|sources.list|deb http://mirror.studio.example/debian bookworm main\ndeb-src http://mirror.studio.example/debian bookworm main contrib"
    "a .list beside a deb822 binary entry|sources.list.d/studio.sources|$studio_binary|sources.list.d/studio-src.list|deb-src [signed-by=/etc/apt/keyrings/lab.gpg] http://apt-cache.lab.example:3142/debian bookworm main"
)
for row in "${already[@]}"; do
    machine_from_row "$row" already
    expect_entry </dev/null
done

# --- Nothing to copy: a stop that says what to add ---

nothing=(
    "no sources at all"
    "other repositories, and the release in files apt ignores|sources.list.d/nodes.sources|Types: deb\nURIs: https://packages.vendor.example/node\nSuites: nodistro\nComponents: main|sources.list.d/studio.list.save|deb http://mirror.studio.example/debian bookworm main|sources.list|# deb http://mirror.studio.example/debian bookworm main"
    "the release's entry disabled|sources.list.d/debian.sources|$studio_binary\nEnabled: no"
    "the release's entry without main|sources.list|deb http://mirror.studio.example/debian bookworm contrib"
    "another suite's entries only|sources.list|deb http://mirror.studio.example/debian-security bookworm-security main\ndeb-src http://mirror.studio.example/debian-security bookworm-security main"
    "only the project's entry of an earlier run|sources.list.d/quell-deb-src.sources|Types: deb-src\nURIs: http://archive.elsewhere.example/debian\nSuites: bookworm\nComponents: main"
)
for row in "${nothing[@]}"; do
    machine_from_row "$row" stop
    expect_stop
done

# --- The project's entry kept in step (deb_src_update) ---

update() {
    deb_src_update "$etc" bookworm "$@" 2>"$scratch/stderr"
}

new_machine "update: added, then left alone"
put sources.list.d/debian.sources <<'EOF'
Types: deb
URIs: http://mirror.studio.example/debian
Suites: bookworm
Components: main
EOF
before="$(machine_files)"
update --add
[ "$deb_src_written" = 1 ] && [ "$(project_files)" = quell-deb-src.sources ] || fail "not added"
update --add
[ -z "$deb_src_written" ] || fail "rewritten (and apt's lists updated) although unchanged"
diff <(deb_src_entry "$etc" bookworm) "$etc/sources.list.d/quell-deb-src.sources" >/dev/null || fail "not the derived entry"
[ "$(machine_files)" = "$before" ] || fail "the machine's own files changed"

new_machine "update: nothing added without --add"
echo 'deb http://mirror.studio.example/debian bookworm main' | put sources.list
update
[ -z "$deb_src_written" ] && [ -z "$(project_files)" ] || fail "an entry was added"

new_machine "update: an earlier project entry follows the machine's sources"
echo 'deb [signed-by=/etc/apt/keyrings/lab.gpg] http://apt-cache.lab.example:3142/debian bookworm main' | put sources.list
printf 'Types: deb-src\nURIs: http://archive.elsewhere.example/debian\nSuites: bookworm\nComponents: main\n' |
    put sources.list.d/quell-deb-src.sources
update
[ "$deb_src_written" = 1 ] && [ "$(project_files)" = quell-deb-src.list ] &&
    grep -qx 'deb-src \[signed-by=/etc/apt/keyrings/lab.gpg\] http://apt-cache.lab.example:3142/debian bookworm main' \
        "$etc/sources.list.d/quell-deb-src.list" || fail "not replaced: $(project_files)"

new_machine "update: removed once the machine has its own source entry"
printf 'deb http://mirror.studio.example/debian bookworm main\ndeb-src http://mirror.studio.example/debian bookworm main\n' |
    put sources.list
echo 'deb-src http://archive.elsewhere.example/debian bookworm main' | put sources.list.d/quell-deb-src.list
update --add
[ -z "$deb_src_written" ] && [ -z "$(project_files)" ] || fail "kept: $(project_files)"

new_machine "update: nothing to copy"
echo 'deb-src http://archive.elsewhere.example/debian bookworm main' | put sources.list.d/quell-deb-src.list
if update --add; then
    fail "went on without a source entry"
fi
grep -q 'Suites: bookworm' "$scratch/stderr" || fail "no message: $(cat "$scratch/stderr")"
[ -z "$(project_files)" ] || fail "an entry that cannot be right was kept"

if [ "$failures" -ne 0 ]; then
    echo "$failures failed"
    exit 1
fi
echo "every case passed"
