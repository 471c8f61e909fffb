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

scripts/install-deps.sh cmake ninja-build ccache juce-modules-source juce-tools dpkg-dev \
    gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 \
    mingw-w64-x86-64-dev libz-mingw-w64-dev nsis perl

#===================================================================================================
# Debian's JUCE uses the system's libjpeg and libpng instead of its own copies; for Windows they are
# cross-built, static, from Debian's own source packages.
build_image_libraries()
{
    scripts/image-libraries.sh "$deps" -DCMAKE_TOOLCHAIN_FILE="$toolchain"

    # JUCE includes jpeglib.h inside a namespace of its own and expects `boolean` there; the header
    # skips its typedef when windows.h has already defined one (the same unsigned char), so make it
    # unconditional. The header is rewritten only when that changes it: a new date on it would
    # recompile JUCE's graphics code and relink everything on every run.
    local header="$deps/prefix/include/jconfig.h"
    sed 's|^#ifndef __RPCNDR_H__ .*|#if 1 /* boolean always declared here, also after windows.h */|' \
        "$header" > "$header.new"
    if cmp -s "$header.new" "$header"; then
        rm "$header.new"
    else
        mv "$header.new" "$header"
    fi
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
