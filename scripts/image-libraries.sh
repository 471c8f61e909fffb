#!/usr/bin/env bash
# Builds static libjpeg and libpng from Debian's own source packages (libjpeg-turbo, libpng1.6, the
# versions the machine's Debian release carries, with Debian's patches), for the binaries that must
# carry them: the Windows module (cross-built) and the release's Linux plug-ins (whose shared objects
# need position-independent code, which Debian's own static archives are not).
#   scripts/image-libraries.sh FOLDER [CMAKE ARGUMENTS...]
# Sources go into FOLDER/src, builds into FOLDER/build, the libraries and headers into FOLDER/prefix;
# the arguments (a toolchain file, compiler flags) go to both libraries' CMake. Nothing is done when
# FOLDER/prefix already holds both.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ $# -lt 1 ]; then
    echo "usage: scripts/image-libraries.sh FOLDER [CMAKE ARGUMENTS...]" >&2
    exit 2
fi
deps=$(realpath -m "$1")
shift
jobs=2  # the build machines have two cores, shared

if [ -f "$deps/prefix/lib/libjpeg.a" ] && [ -f "$deps/prefix/lib/libpng16.a" ]; then
    exit 0
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
fi

scripts/install-deps.sh cmake ninja-build ccache dpkg-dev zlib1g-dev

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

build_library()  # name, source folder, further CMake arguments...
{
    local name=$1 source=$2
    shift 2
    cmake -S "$source" -B "$deps/build/$name" -G Ninja -Wno-dev -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$deps/prefix" -DCMAKE_C_COMPILER_LAUNCHER=ccache "$@" >/dev/null
    cmake --build "$deps/build/$name" -j "$jobs" >/dev/null
    cmake --install "$deps/build/$name" >/dev/null
}

ensure_source_lines
mkdir -p "$deps/src"

jpeg=$(fetch_source libjpeg-turbo)
png=$(fetch_source libpng1.6)

echo "Building $(basename "$jpeg") and $(basename "$png") into $deps/prefix"

# Only the classic libjpeg API, without the SIMD code (it would need nasm; JPEG speed is no concern).
build_library jpeg "$jpeg" "$@" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF

# JUCE's JPEG code includes the library's internal header, which is not installed.
cp "$jpeg/jpegint.h" "$deps/prefix/include/"

build_library png "$png" "$@" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF
