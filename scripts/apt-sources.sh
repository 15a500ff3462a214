# The source-package entry the Windows build needs (apt-get source libpng1.6 libjpeg-turbo,
# scripts/common.sh), taken from the machine's own package sources. Sourced by scripts/setup
# and by its test; every function takes the apt folder to read (/etc/apt on the machine).

# The project's own entry, kept apart from the machine's files so that it can be replaced.
deb_src_file_base=sources.list.d/quell-deb-src

# deb_src_entry ETC_APT CODENAME: prints the source entry to add, in the format of the
# machine's binary entry it copies (a deb822 stanza or a one-line entry), or nothing when
# the machine has a source entry for the release already. Fails with the reason on stderr
# when there is no binary entry to copy. Only entries with the component main count: the
# image libraries' sources are there.
deb_src_entry() {
    local etc=$1 codename=$2 files=() file name
    [ ! -f "$etc/sources.list" ] || files+=("$etc/sources.list")
    for file in "$etc"/sources.list.d/*; do
        name="${file##*/}"
        # apt reads only these names; the project's own file is no entry of the machine's.
        [[ "$name" =~ ^[A-Za-z0-9_.-]+\.(list|sources)$ ]] || continue
        [[ "$name" != quell-deb-src.* ]] || continue
        [ ! -f "$file" ] || files+=("$file")
    done
    if [ ${#files[@]} -gt 0 ] && awk -v codename="$codename" "$deb_src_awk" "${files[@]}"; then
        return 0
    fi
    deb_src_missing_message "$etc" "$codename" >&2
    return 1
}

deb_src_missing_message() {
    local etc=$1 codename=$2
    cat <<EOF
The Windows build fetches the sources of libpng and libjpeg-turbo with apt-get source,
which needs a source entry (deb-src) for $codename with the component main. This machine's
package sources ($etc/sources.list, $etc/sources.list.d/*.list and *.sources) have no
binary entry (deb) for $codename with main to copy one from. Add one from your own archive,
for example a file $etc/sources.list.d/$codename-src.sources that reads:

Types: deb-src
URIs: <your archive's address>
Suites: $codename
Components: main
Signed-By: <the keyring that signs it>

then run apt-get update and this command again.
EOF
}

# One record per enabled entry, whichever format it comes in; the first binary entry for the
# release is copied with its own addresses, components and options, only its suite narrowed
# to the release's own, which holds the source of every binary package of the release.
deb_src_awk='
function words(text, list,   n) {
    sub(/^[ \t]+/, "", text)
    n = split(text, list, /[ \t]+/)
    return n
}
function has(text, word,   list, n, i) {
    n = words(text, list)
    for (i = 1; i <= n; i++) if (list[i] == word) return 1
    return 0
}
function record(types, suites, components, enabled, entry) {
    gsub(/[ \t]/, "", enabled)
    if (tolower(enabled) == "no" || !has(suites, codename) || !has(components, "main")) return
    if (has(types, "deb-src")) have_source = 1
    if (has(types, "deb") && copy == "") copy = entry
}
function end_stanza() {
    if (types != "") record(types, suites, components, enabled, "Types: deb-src" kept)
    types = suites = components = enabled = kept = field = ""
}
FNR == 1 { end_stanza(); deb822 = FILENAME ~ /\.sources$/ }
deb822 && /^#/ { next }
deb822 && /^[ \t]*$/ { end_stanza(); next }
deb822 && /^[ \t]/ {
    if (field == "types") types = types " " $0
    else if (field == "suites") suites = suites " " $0
    else if (field != "enabled") {
        if (field == "components") components = components " " $0
        kept = kept "\n" $0
    }
    next
}
deb822 {
    colon = index($0, ":")
    if (!colon) next
    field = tolower(substr($0, 1, colon - 1))
    value = substr($0, colon + 1)
    if (field == "types") types = value
    else if (field == "enabled") enabled = value
    else if (field == "suites") { suites = value; kept = kept "\nSuites: " codename }
    else {
        if (field == "components") components = value
        kept = kept "\n" $0
    }
    next
}
{
    line = $0
    sub(/#.*/, "", line)
    sub(/^[ \t]+/, "", line)
    sub(/[ \t\r]+$/, "", line)
    if (line == "") next
    type = line
    sub(/[ \t].*/, "", type)
    rest = substr(line, length(type) + 1)
    sub(/^[ \t]+/, "", rest)
    options = ""
    if (substr(rest, 1, 1) == "[") {
        close_at = index(rest, "]")
        if (!close_at) next
        options = substr(rest, 1, close_at) " "
        rest = substr(rest, close_at + 1)
    }
    n = words(rest, part)
    if (n < 3) next
    components = part[3]
    for (i = 4; i <= n; i++) components = components " " part[i]
    record(type, part[2], components, "", "deb-src " options part[1] " " codename " " components)
}
END {
    end_stanza()
    if (have_source) exit 0
    if (copy == "") exit 1
    print copy
}
'

# deb_src_update ETC_APT CODENAME [--add]: keeps the project's entry in step with the
# machine's binary entry: rewritten when that changed, removed when the machine has a source
# entry of its own or nothing to copy. With --add it is also made when missing, and a
# machine with nothing to copy fails. Sets deb_src_written when it wrote the entry.
deb_src_update() {
    local etc=$1 codename=$2 add=${3:-} base="$1/$deb_src_file_base" entry file="" old
    deb_src_written=""
    if [ -z "$add" ] && ! ls "$base".* >/dev/null 2>&1; then
        return 0
    fi
    local found=0
    entry="$(deb_src_entry "$etc" "$codename" 2>/dev/null)" || found=$?
    if [ -n "$entry" ]; then
        file="$base.list"
        [[ "$entry" != Types:* ]] || file="$base.sources"
    fi
    for old in "$base.sources" "$base.list"; do
        [ ! -f "$old" ] || [ "$old" = "$file" ] || as_owner_of "$old" rm -f "$old"
    done
    if [ -n "$file" ] && [ "$(cat "$file" 2>/dev/null)" != "$entry" ]; then
        printf '%s\n' "$entry" | as_owner_of "$file" tee "$file" >/dev/null
        deb_src_written=1
    fi
    if [ "$found" -ne 0 ] && [ -n "$add" ]; then
        deb_src_missing_message "$etc" "$codename" >&2
        return 1
    fi
}

# Runs a command that changes FILE, through sudo when its folder is not ours to write.
as_owner_of() {
    local file=$1
    shift
    if [ -w "$(dirname "$file")" ]; then
        "$@"
    else
        sudo "$@"
    fi
}
