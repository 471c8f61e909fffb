#!/usr/bin/env bash
# Installs Debian 12 packages: by default every package the build, the tests and the tools need;
# with arguments, just the packages named. Quick when all are already there: apt is only called
# for what is missing.
set -euo pipefail

packages=(
    # compiler and build
    g++ make cmake ninja-build pkg-config ccache
    # JUCE 7 (modules, CMake package, juceaide) and the system libraries Debian's JUCE uses
    juce-modules-source juce-tools
    libfreetype-dev libasound2-dev libx11-dev libxext-dev libxinerama-dev libxrandr-dev libxcursor-dev
    libflac-dev libogg-dev libvorbis-dev libpng-dev libjpeg-dev zlib1g-dev
    # tests: GoogleTest, a display server and fonts for the editor
    libgtest-dev libgmock-dev googletest xvfb xauth fonts-dejavu-core fontconfig
    # the editor-window tests click and type through the X server
    libxtst-dev
    # the LV2 editor in jalv's GTK and Qt builds on a desktop of the test's own: a window manager
    # and a dummy sound server (suil's Qt wrapper for an X11 UI needs Qt's X11 extras)
    jalv jackd2 openbox libqt5x11extras5
    # the LV2 bundle's checks: lv2_validate (with sord_validate) and lv2info
    lv2-dev sordi lilv-utils
    # the render tool's manual page, read by groff in its test
    groff-base
    # benchmarks, sanitizers and fuzzing
    libbenchmark-dev valgrind clang libclang-rt-dev
    # the behaviour plots (scripts/plots.sh)
    gnuplot-nox
    # the layout check (scripts/check-format.sh): clang-format 14
    clang-format
)

# Debian 13 moved jack_wait, which the jalv check waits with, out of jackd2 into a package of its own.
if [ "$(. /etc/os-release && echo "${VERSION_ID%%.*}")" -ge 13 ] 2>/dev/null; then
    packages+=(jack-example-tools)
fi

if [ $# -gt 0 ]; then
    packages=("$@")
fi

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
fi

echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
