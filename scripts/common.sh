# Shared by scripts/run and scripts/test.
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="$(nproc 2>/dev/null || echo 4)"

# The compiler's output goes to <build>/build.log; only a failed build shows it.
configure_and_build() {
    local build_dir="$1"
    shift
    mkdir -p "$build_dir"
    echo "Building in $build_dir ..."
    if ! { cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUELL_BUILD_TESTS=ON &&
        cmake --build "$build_dir" -j "$jobs" "$@"; } >"$build_dir/build.log" 2>&1; then
        tail -n 60 "$build_dir/build.log"
        echo "Build failed; the whole output is in $build_dir/build.log" >&2
        return 1
    fi
}

# Runs a command in a private network namespace that has only loopback, so nothing
# the plug-in or a test sends (discovery broadcasts included) can reach a real network.
in_private_network() {
    local wrapper=(unshare -n)
    [ "$(id -u)" -eq 0 ] || wrapper=(unshare -r -n)
    "${wrapper[@]}" -- bash -c 'ip link set lo up && exec "$@"' private-network "$@"
}
