#!/usr/bin/env bash
# Cross-compiles the shipped Windows x86-64 VST3 module on Debian 12 with mingw-w64:
#   build-windows/TarselOpto_artefacts/Release/VST3/Vorn Tarsel Opto.vst3/Contents/x86_64-win/Vorn Tarsel Opto.vst3
# Arguments go to `cmake --build` (default: the module only), e.g. `--target tarsel_windows_tests` or
# `--target tarsel-installer` (build-windows/installer/, made with NSIS).
# Everything downloaded or built (Debian's libjpeg-turbo and libpng sources included) stays in build-windows/.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"

build="$root/build-windows"
deps="$build/deps"
toolchain="$root/cmake/mingw-w64-x86_64.cmake"
jobs=2  # the build machines have two cores, shared

sudo=""
if [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
fi

scripts/install-deps.sh cmake ninja-build ccache juce-modules-source juce-tools dpkg-dev \
    gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 \
    mingw-w64-x86-64-dev libz-mingw-w64-dev nsis

#===================================================================================================
# Debian's JUCE uses the system's libjpeg and libpng instead of its own copies; for Windows they are
# cross-built, static, from Debian's own source packages.

ensure_source_lines()
{
    if apt-get source --print-uris libpng1.6 >/dev/null 2>&1; then
        return
    fi

    # Source lines for the same Debian mirrors and suites that the machine installs from.
    local list
    if [ -f /etc/apt/sources.list.d/debian.sources ]; then
        list=/etc/apt/sources.list.d/tarsel-deb-src.sources
        sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources | $sudo tee "$list" >/dev/null
    else
        list=/etc/apt/sources.list.d/tarsel-deb-src.list
        grep -E '^deb [^ ]*debian' /etc/apt/sources.list | sed 's/^deb /deb-src /' | $sudo tee "$list" >/dev/null
    fi

    echo "Added Debian source lines in $list"
    $sudo apt-get update -qq
}

fetch_source()  # package, prints the unpacked folder
{
    local folder
    folder=$(find "$deps/src" -mindepth 1 -maxdepth 1 -type d -name "$1-*" | head -n 1)

    if [ -z "$folder" ]; then
        # Newest first; a mirror can list a version whose files it does not serve yet.
        local version
        for version in $(apt-cache showsrc "$1" | sed -n 's/^Version: //p' | sort -rV); do
            if (cd "$deps/src" && apt-get source -qq "$1=$version" >/dev/null 2>&1); then
                break
            fi
        done
        folder=$(find "$deps/src" -mindepth 1 -maxdepth 1 -type d -name "$1-*" | head -n 1)
        [ -n "$folder" ] || { echo "apt-get source $1 failed" >&2; exit 1; }
    fi

    echo "$folder"
}

configure_library()  # name, source folder, extra configure arguments...
{
    local name=$1 source=$2
    shift 2
    cmake -S "$source" -B "$deps/build/$name" -G Ninja -Wno-dev \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$deps/prefix" -DCMAKE_C_COMPILER_LAUNCHER=ccache "$@" >/dev/null
}

install_library()  # name
{
    cmake --build "$deps/build/$1" -j "$jobs" >/dev/null
    cmake --install "$deps/build/$1" >/dev/null
}

build_image_libraries()
{
    if [ -f "$deps/prefix/lib/libjpeg.a" ] && [ -f "$deps/prefix/lib/libpng16.a" ]; then
        return
    fi

    ensure_source_lines
    mkdir -p "$deps/src"

    local jpeg png
    jpeg=$(fetch_source libjpeg-turbo)
    png=$(fetch_source libpng1.6)

    echo "Cross-building $(basename "$jpeg") and $(basename "$png") into $deps/prefix"

    # Only the classic libjpeg API, without the SIMD code (it would need nasm; JPEG speed is no concern).
    configure_library jpeg "$jpeg" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF
    install_library jpeg

    # JUCE's JPEG code includes the library's internal header, which is not installed.
    cp "$jpeg/jpegint.h" "$deps/prefix/include/"

    # JUCE includes jpeglib.h inside a namespace of its own and expects `boolean` there; the header
    # skips its typedef when windows.h has already defined one (the same unsigned char), so make it
    # unconditional.
    sed -i 's|^#ifndef __RPCNDR_H__ .*|#if 1 /* boolean always declared here, also after windows.h */|' \
        "$deps/prefix/include/jconfig.h"

    configure_library png "$png" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF
    install_library png
}

#===================================================================================================
juce_dir()
{
    # find_package does not look in the multiarch folder when cross-compiling.
    local dir
    dir=$(find /usr/lib/*/cmake -maxdepth 1 -type d -name 'JUCE-7.*' | sort | tail -n 1)
    [ -n "$dir" ] || { echo "JUCE 7's CMake package is not installed" >&2; exit 1; }
    echo "$dir"
}

build_image_libraries

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DJUCE_DIR="$(juce_dir)" \
    -DTARSEL_WINDOWS_LIBRARIES="$deps/prefix" >/dev/null

if [ $# -eq 0 ]; then
    set -- --target TarselOpto_VST3
fi

cmake --build "$build" -j "$jobs" "$@"

module="$build/TarselOpto_artefacts/Release/VST3/Vorn Tarsel Opto.vst3/Contents/x86_64-win/Vorn Tarsel Opto.vst3"
if [ -f "$module" ]; then
    echo "Windows module: $module ($(stat -c %s "$module") bytes)"
fi
