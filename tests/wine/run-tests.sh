#!/usr/bin/env bash
# The Windows module under Wine: cross-builds it with its test suite, render tool and installer,
# renders one input through the Linux and the Windows module with the same settings, and runs the
# Windows suite (host-level tests, the module file, the comparison of the two renders, the installer
# and the uninstaller, silently and clicked through on screen), checks a release's signing
# (tests/wine/check-signing.sh), then shows the editor at Windows' display scales 100, 125, 150 and
# 200 %, all on a private X display of its own (Xvfb).
set -euo pipefail
cd "$(dirname "$0")/../.."

scripts/install-deps.sh wine wine64 xvfb osslsigncode openssl

start=$SECONDS

# The Linux reference: the native render tool and module (the same build folder as scripts/test.sh).
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j 2 --target tarsel-render

scripts/build-windows.sh --target TarselOpto_VST3 tarsel-render tarsel-editor-host tarsel-strict-host tarsel_windows_tests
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

# Wine draws on a private Xvfb, where the suite clicks through the installer and the uninstaller and
# the editor is shown at the DPI Windows' display scale sets (read when Wine starts, so the Wine
# server is stopped between scales).
for number in $(seq 150 199); do
    if [ ! -e "/tmp/.X11-unix/X$number" ] && [ ! -e "/tmp/.X$number-lock" ]; then
        break
    fi
done
Xvfb ":$number" -screen 0 3840x2160x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
dpiKey='HKLM\System\CurrentControlSet\Hardware Profiles\Current\Software\Fonts'
setDpi() { wine reg add "$dpiKey" /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null 2>&1; wineserver -w; }
trap 'setDpi 96 || true; wineserver -k 2>/dev/null || true; kill $xvfb 2>/dev/null || true' EXIT
for attempt in $(seq 1 50); do
    [ -e "/tmp/.X11-unix/X$number" ] && break
    sleep 0.1
done

setDpi 96
TARSEL_PARITY_DIR="$parity" DISPLAY=":$number" TARSEL_ON_SCREEN=1 wine build-windows/tests/wine/tarsel_windows_tests.exe
echo

# A release signed with a throwaway certificate, installed and uninstalled.
tests/wine/check-signing.sh
echo

for scaled in 96:1 120:1.25 144:1.5 192:2; do
    setDpi "${scaled%%:*}"
    echo "Display scale ${scaled##*:} (${scaled%%:*} DPI):"
    DISPLAY=":$number" TARSEL_DISPLAY_SCALE="${scaled##*:}" \
        wine build-windows/tests/wine/tarsel_windows_tests.exe --gtest_filter='EditorOnScreen.*' --gtest_brief=1
done
echo
echo "Build $((built - start)) s, Wine run $((SECONDS - built)) s"
