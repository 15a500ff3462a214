# Shared by scripts/run and scripts/test.
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="$(nproc 2>/dev/null || echo 4)"

configure_and_build() {
    local build_dir="$1"
    shift
    cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUELL_BUILD_TESTS=ON >/dev/null
    cmake --build "$build_dir" -j "$jobs" "$@"
}

# Runs a command in a private network namespace that has only loopback, so nothing
# the plug-in or a test sends (discovery broadcasts included) can reach a real network.
in_private_network() {
    local wrapper=(unshare -n)
    [ "$(id -u)" -eq 0 ] || wrapper=(unshare -r -n)
    "${wrapper[@]}" -- bash -c 'ip link set lo up && exec "$@"' private-network "$@"
}
