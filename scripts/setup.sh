# Shared by run.sh and test.sh: installs what a fresh Debian 12 machine lacks, then builds.
# Sourced, not run: the callers set BUILD_DIR.

packages=(
    cmake ninja-build ccache g++ clang libclang-rt-14-dev pkg-config git
    juce-modules-source
    libasound2-dev libfreetype-dev libfontconfig1-dev libx11-dev libxext-dev libxrandr-dev
    libxinerama-dev libxcursor-dev libxrender-dev libxcomposite-dev
    libpng-dev libjpeg-dev zlib1g-dev
    patch liblilv-dev lv2-dev libsndfile1-dev
    googletest libgtest-dev libgmock-dev
    xvfb xauth
)

install_missing_packages()
{
    local missing=()
    for p in "${packages[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    # Node.js may come from elsewhere with npm bundled; only ask Debian for it when npm is absent.
    command -v npm >/dev/null 2>&1 || missing+=(nodejs npm)
    [ ${#missing[@]} -eq 0 ] && return 0

    echo "Installing: ${missing[*]}"
    local sudo=()
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# Compiler results are shared between clones and build folders of the project.
export CCACHE_BASEDIR="$PWD"
export CCACHE_NOHASHDIR=1

# configure_and_build BUILD_TYPE [cmake options...] [-- targets...]
configure_and_build()
{
    local build_type="$1"
    shift
    local options=() targets=()
    while [ $# -gt 0 ] && [ "$1" != "--" ]; do options+=("$1"); shift; done
    [ $# -gt 0 ] && shift
    targets=("$@")

    if [ ! -f "$BUILD_DIR/build.ninja" ]; then
        cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE="$build_type" "${options[@]}"
    fi
    if [ ${#targets[@]} -gt 0 ]; then
        cmake --build "$BUILD_DIR" -j "$(nproc)" --target "${targets[@]}"
    else
        cmake --build "$BUILD_DIR" -j "$(nproc)"
    fi
}

# Runs a command under a virtual display when there is no real one.
headless()
{
    if [ -z "${DISPLAY:-}" ]; then
        xvfb-run -a -s "-screen 0 1280x1024x24" "$@"
    else
        "$@"
    fi
}
