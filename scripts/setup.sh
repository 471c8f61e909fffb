#!/usr/bin/env bash
# One command from a fresh Debian 12 machine to a working plug-in: installs the packages, builds
# the VST3 and LV2 bundles and the render tool, installs the bundles into ~/.vst3 and ~/.lv2 and
# runs the VST3 one on a demo signal.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build --target TarselOpto_VST3 TarselOpto_LV2 tarsel-render

bundle="build/TarselOpto_artefacts/Release/VST3/Vorn Tarsel Opto.vst3"
installed="$HOME/.vst3/Vorn Tarsel Opto.vst3"
mkdir -p "$HOME/.vst3"
rm -rf "$installed"
cp -r "$bundle" "$installed"
echo "Installed $installed"

lv2_bundle="build/TarselOpto_artefacts/Release/LV2/vorn-tarsel-opto.lv2"
lv2_installed="$HOME/.lv2/vorn-tarsel-opto.lv2"
mkdir -p "$HOME/.lv2"
# Earlier versions installed the same plug-in under a name with spaces: hosts must find one only.
rm -rf "$lv2_installed" "$HOME/.lv2/Vorn Tarsel Opto.lv2"
cp -r "$lv2_bundle" "$lv2_installed"
echo "Installed $lv2_installed"

mkdir -p build/demo
echo
echo "Demo: 8 s of drums, bursts and sustained chords through the installed plug-in at its defaults"
build/bin/tarsel-render --plugin "$installed" --demo build/demo/demo-processed.wav
