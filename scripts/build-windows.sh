#!/usr/bin/env bash
# Builds the plug-in for 64-bit Windows on Debian 12 with MinGW-w64: the VST3 bundle, the Standalone
# app and velmora-render.exe, collected in dist/windows/ and zipped as dist/QLM-Velmora-windows-x64.zip.
# Installs what it needs first, Wine included, which runs the Windows programs for the tests.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/setup.sh

packages=(
    cmake ninja-build ccache pkg-config juce-modules-source dpkg-dev zip
    gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-tools
    libz-mingw-w64-dev wine64
)
install_missing_packages

BUILD_DIR=build-windows
deps="$PWD/$BUILD_DIR/deps"
prefix="$deps/prefix"
toolchain="$PWD/cmake/mingw-w64.cmake"

# Debian has no MinGW builds of libpng and libjpeg, which JUCE's image code needs (Debian's JUCE
# comes without its own copies), so they are built here from Debian's source packages, pinned
# to the versions and the SHA-256 of the .dsc files that name the sources' checksums. Debian's
# mirror keeps only the current version of each: when one is replaced, pin the new one and the
# SHA-256 of its .dsc.
sources=(
    "libpng1.6 1.6.39-2+deb12u5 7b86211030a34deb6b0a2cd7e1d9db0fe92443fd30cab537fb89b1e7f7c9f188"
    "libjpeg-turbo 1:2.1.5-2 d718ead0dfbcbc8523665c02a7f7152e31039ded641d022868722623bb3b486d"
)

# Source packages come through apt with lists of Debian's sources of its own under the build
# folder, so the machine's apt configuration stays as it is.
apt_options=(
    -o Dir::Etc::SourceList="$deps/apt/sources.list" -o Dir::Etc::SourceParts=/dev/null
    -o Dir::State::Lists="$deps/apt/lists" -o Dir::Cache="$deps/apt/cache"
    -o APT::Sandbox::User="$(id -un)" -qq
)

# fetch_source NAME VERSION SHA256: downloads, checks and unpacks a source package into src/NAME.
fetch_source()
{
    local name="$1" version="$2" sha256="$3"
    local dsc="${name}_${version#*:}.dsc"
    (cd "$deps/src" && apt-get "${apt_options[@]}" source --download-only "$name=$version")
    echo "$sha256  $deps/src/$dsc" | sha256sum --check --quiet
    # dpkg-source checks the sources against the .dsc; it cannot check the .dsc's own signature
    # without Debian's developer keys, and says so, which the pinned SHA-256 makes moot.
    local unpacked
    if ! unpacked="$(dpkg-source --no-copy -x "$deps/src/$dsc" "$deps/src/$name" 2>&1)"; then
        echo "$unpacked" >&2
        return 1
    fi
}

# cmake_dependency NAME [cmake options...]: builds the unpacked source NAME into the prefix.
cmake_dependency()
{
    local name="$1"
    shift
    cmake -S "$deps/src/$name" -B "$deps/build/$name" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DVELMORA_MINGW_PREFIX="$prefix" \
        -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_INSTALL_LIBDIR="$prefix/lib" -Wno-dev "$@" > /dev/null
    cmake --build "$deps/build/$name" -j "$(nproc)" --target install > /dev/null
}

build_dependencies()
{
    local wanted
    wanted="$(printf '%s\n' "${sources[@]}")"
    [ "$(cat "$prefix/sources" 2>/dev/null)" = "$wanted" ] && return 0

    echo "== Building libpng and libjpeg for Windows into $prefix"
    rm -rf "$deps/src" "$deps/build" "$prefix"
    mkdir -p "$deps/src" "$deps/apt/lists/partial" "$deps/apt/cache/archives/partial"
    echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian bookworm main" \
        > "$deps/apt/sources.list"
    apt-get "${apt_options[@]}" update
    for entry in "${sources[@]}"; do
        fetch_source $entry
    done

    cmake_dependency libpng1.6 -DPNG_SHARED=OFF -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF
    # No SIMD: it needs an assembler, and the plug-in decodes no JPEG images.
    cmake_dependency libjpeg-turbo -DENABLE_SHARED=OFF -DWITH_TURBOJPEG=OFF -DWITH_SIMD=OFF
    # JUCE reads libjpeg's internal header, which Debian installs and libjpeg-turbo does not. It also
    # declares libjpeg inside a namespace of its own after windows.h, which already defines boolean;
    # libjpeg then must define its boolean too, as the same type.
    cp "$deps/src/libjpeg-turbo/jpegint.h" "$prefix/include/"
    sed -i '/#ifndef __RPCNDR_H__/,/#endif/{/#ifndef __RPCNDR_H__/d;/#endif/d}' "$prefix/include/jconfig.h"

    printf '%s\n' "$wanted" > "$prefix/sources"
}

build_dependencies

echo "== Building for Windows in $BUILD_DIR"
configure_and_build Release -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DVELMORA_MINGW_PREFIX="$prefix" \
    -DVELMORA_TESTS=OFF -DVELMORA_BENCH=OFF \
    -- Velmora_VST3 Velmora_Standalone velmora-render

artefacts="$BUILD_DIR/Velmora_artefacts/Release"
rm -rf dist/windows
mkdir -p dist/windows
cp -r "$artefacts/VST3/QLM Velmora.vst3" "$artefacts/Standalone/QLM Velmora.exe" \
    "$BUILD_DIR/tools/velmora-render.exe" dist/windows/
rm -f dist/QLM-Velmora-windows-x64.zip
(cd dist/windows && zip -qr ../QLM-Velmora-windows-x64.zip .)
echo "Windows build in dist/windows and dist/QLM-Velmora-windows-x64.zip"
