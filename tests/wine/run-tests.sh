#!/usr/bin/env bash
# The Windows module under Wine: cross-builds it with its test suite, render tool and installer,
# renders one input through the Linux and the Windows module with the same settings, and runs the
# Windows suite (host-level tests, the module file, the comparison of the two renders, the installer).
# No display is needed.
set -euo pipefail
cd "$(dirname "$0")/../.."

scripts/install-deps.sh wine wine64

start=$SECONDS

# The Linux reference: the native render tool and module (the same build folder as scripts/test.sh).
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j 2 --target tarsel-render

scripts/build-windows.sh --target TarselOpto_VST3 tarsel-render tarsel_windows_tests
built=$SECONDS

export WINEPREFIX="$PWD/build-windows/wine"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree=;mshtml="  # no .NET or browser engine to install for console programs
trap 'wineserver -k 2>/dev/null || true' EXIT

if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "Creating the Wine prefix $WINEPREFIX"
    wine wineboot --init >/dev/null 2>&1
fi

parity=build-windows/parity
rm -rf "$parity"
mkdir -p "$parity"

# Every control away from its default, mix below 1 so the dry path counts too.
settings=(--set threshold=-30 --set ratio=6 --set attack=3 --set release=400 --set makeup=4 --set mix=0.8)

printf '%s\n' "${settings[@]}" > "$parity/settings.txt"  # the installer test renders with them too

build/bin/tarsel-render --seconds 8 --generate "$parity/input.wav" >/dev/null
build/bin/tarsel-render "${settings[@]}" "$parity/input.wav" "$parity/linux.wav"
echo
wine build-windows/bin/tarsel-render.exe --plugin "build-windows/TarselOpto_artefacts/Release/VST3/Vorn Tarsel Opto.vst3" \
    "${settings[@]}" "$parity/input.wav" "$parity/windows.wav"
echo

TARSEL_PARITY_DIR="$parity" wine build-windows/tests/wine/tarsel_windows_tests.exe
echo
echo "Build $((built - start)) s, Wine run $((SECONDS - built)) s"
