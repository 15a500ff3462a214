# Shared by scripts/run and scripts/test.
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# QUELL_JOBS caps the parallel jobs on a machine that others share.
jobs="${QUELL_JOBS:-$(nproc 2>/dev/null || echo 4)}"

# Repeated builds (and the several configurations of scripts/test) reuse earlier objects.
# The cache lives outside the checkout; paths under the checkout are hashed relative to
# it, so other checkouts of the project share the cache too.
compiler_launcher=()
if command -v ccache >/dev/null 2>&1; then
    export CCACHE_DIR="${CCACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/quell-ccache}"
    export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1 CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-8G}"
    compiler_launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

# The compiler's output goes to <build>/build.log; only a failed build shows it.
# Arguments after the build folder that start with -D go to cmake's configure step,
# the rest to the build step.
configure_and_build() {
    local build_dir="$1"
    shift
    local configure_args=() build_args=()
    for arg in "$@"; do
        case "$arg" in
            -D*) configure_args+=("$arg") ;;
            *) build_args+=("$arg") ;;
        esac
    done
    mkdir -p "$build_dir"
    echo "Building in $build_dir ..."
    if ! { cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUELL_BUILD_TESTS=ON \
        "${compiler_launcher[@]}" "${configure_args[@]}" &&
        cmake --build "$build_dir" -j "$jobs" "${build_args[@]}"; } >"$build_dir/build.log" 2>&1; then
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

# Settings for the sanitizer runtimes of an instrumented build, inherited by every process
# a test starts. A report ends its process with code 86, which none of our programs uses,
# so a test that expects a failure code still fails. Only reports from inside the framework
# or system libraries are suppressed (tests/sanitizers).
export_sanitizer_options() {
    local supp="$root/tests/sanitizers"
    export ASAN_OPTIONS="halt_on_error=1:exitcode=86:detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1"
    export LSAN_OPTIONS="exitcode=86:suppressions=$supp/lsan.supp:print_suppressions=0"
    export UBSAN_OPTIONS="halt_on_error=1:exitcode=86:print_stacktrace=1:suppressions=$supp/ubsan.supp"
    export TSAN_OPTIONS="halt_on_error=1:exitcode=86:second_deadlock_stack=1:suppressions=$supp/tsan.supp"
}
