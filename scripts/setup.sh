#!/usr/bin/env bash
# One command from a fresh Debian 12 machine to a working plug-in: installs the packages, builds
# the VST3 bundle and the render tool, installs the bundle into ~/.vst3 and runs it on a demo signal.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build --target TarselOpto_VST3 tarsel-render

bundle="build/TarselOpto_artefacts/Release/VST3/Vorn Tarsel Opto.vst3"
installed="$HOME/.vst3/Vorn Tarsel Opto.vst3"
mkdir -p "$HOME/.vst3"
rm -rf "$installed"
cp -r "$bundle" "$installed"
echo "Installed $installed"

mkdir -p build/demo
echo
echo "Demo: 8 s of drums, bursts and sustained chords through the installed plug-in at its defaults"
build/bin/tarsel-render --plugin "$installed" --demo build/demo/demo-processed.wav
