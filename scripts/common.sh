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
    # The framework's assertions that our host accepts from its own hosting code (Debug builds).
    export QUELL_ASSERTION_SUPPRESSIONS="$supp/assertions.supp"
}

# The Windows x64 modules, cross-built with mingw-w64 (cmake/MinGW64Toolchain.cmake).
# Debian's framework takes libpng and libjpeg from the system, which has none for the
# target: they are built here from Debian's source packages (apt-get source, fetched once
# into <build>/deps/src), installed into <build>/deps/prefix, and linked statically.
# Arguments as for configure_and_build.
build_windows_image_libraries() {
    local deps="$1/deps"
    local prefix="$deps/prefix"
    [ -f "$prefix/.built" ] && return 0
    mkdir -p "$deps/src"
    if ! ls -d "$deps/src"/libpng1.6-*/ "$deps/src"/libjpeg-turbo-*/ >/dev/null 2>&1; then
        echo "Fetching Debian's libpng and libjpeg-turbo sources into $deps/src ..."
        (cd "$deps/src" && apt-get source -qq libpng1.6 libjpeg-turbo) >"$deps/fetch.log" 2>&1 || {
            cat "$deps/fetch.log"
            echo "apt-get source failed: scripts/setup --windows adds the source entry it needs" >&2
            return 1
        }
    fi
    local png jpeg
    png="$(ls -d "$deps/src"/libpng1.6-*/ | head -n 1)"
    jpeg="$(ls -d "$deps/src"/libjpeg-turbo-*/ | head -n 1)"
    local common=(-G Ninja -DCMAKE_BUILD_TYPE=Release "-DCMAKE_TOOLCHAIN_FILE=$root/cmake/MinGW64Toolchain.cmake"
        "-DCMAKE_INSTALL_PREFIX=$prefix" "${compiler_launcher[@]}")
    echo "Building libpng and libjpeg for Windows in $deps ..."
    if ! {
        cmake -S "$png" -B "$deps/png" "${common[@]}" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF \
            -DPNG_EXECUTABLES=OFF -DSKIP_INSTALL_PROGRAMS=ON -DSKIP_INSTALL_FILES=ON &&
            cmake --build "$deps/png" -j "$jobs" --target install &&
            cmake -S "$jpeg" -B "$deps/jpeg" "${common[@]}" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON \
                -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF -DCMAKE_INSTALL_DEFAULT_LIBDIR=lib &&
            cmake --build "$deps/jpeg" -j "$jobs" --target install &&
            # The framework includes jpeglib.h with JPEG_INTERNALS, which wants this header;
            # Debian's libjpeg-dev installs it too.
            cp "$jpeg/jpegint.h" "$prefix/include/"
    } >"$deps/build.log" 2>&1; then
        tail -n 60 "$deps/build.log"
        echo "Building the image libraries failed; the whole output is in $deps/build.log" >&2
        return 1
    fi
    touch "$prefix/.built"
}

configure_and_build_windows() {
    local build_dir="$1"
    shift
    mkdir -p "$build_dir"
    build_windows_image_libraries "$build_dir" || return 1
    configure_and_build "$build_dir" "-DCMAKE_TOOLCHAIN_FILE=$root/cmake/MinGW64Toolchain.cmake" \
        "-DQUELL_WINDOWS_DEPS=$build_dir/deps/prefix" "$@"
}
