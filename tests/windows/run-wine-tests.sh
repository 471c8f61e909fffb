#!/usr/bin/env bash
# The Windows module under Wine: cross-builds it with its test suite, render tool and installer,
# renders one input through the Linux and the Windows module with the same settings, and runs the
# Windows suite (host-level tests, the module file, the comparison of the two renders, the installer),
# then the installer on 32-bit Windows. No display is needed.
set -euo pipefail
cd "$(dirname "$0")/../.."

# The installer is a 32-bit program: Wine runs it with its 32-bit half.
scripts/install-deps.sh wine wine64 wine32:i386

start=$SECONDS

# The Linux reference: the native render tool and module (the same build folder as scripts/test.sh).
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j 2 --target tarsel-render

scripts/build-windows.sh --target TarselOpto_VST3 tarsel-render tarsel_windows_tests
built=$SECONDS

export WINEPREFIX="$PWD/build-windows/wine"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree=;mshtml="  # no .NET or browser engine to install for console programs
prefix32="$PWD/build-windows/wine32"
trap 'wineserver -k 2>/dev/null || true; WINEPREFIX="$prefix32" wineserver -k 2>/dev/null || true' EXIT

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

TARSEL_PARITY_DIR="$parity" wine build-windows/tests/windows/tarsel_windows_tests.exe
suite=$SECONDS

# 32-bit Windows, in a prefix of its own: the installer refuses (NSIS's exit code 2, aborted by the
# installer itself) and installs nothing.
echo
if [ ! -f "$prefix32/system.reg" ]; then
    echo "Creating the 32-bit Wine prefix $prefix32"
    WINEARCH=win32 WINEPREFIX="$prefix32" wine wineboot --init >/dev/null 2>&1
fi
refused=0
WINEPREFIX="$prefix32" wine "build-windows/installer/Vorn Tarsel Opto Setup.exe" /S || refused=$?
if [ "$refused" -ne 2 ]; then
    echo "FAILED: on 32-bit Windows the installer exited with $refused, not 2" >&2
    exit 1
fi
if [ -e "$prefix32/drive_c/Program Files/Common Files/VST3/Vorn Tarsel Opto.vst3" ] \
    || WINEPREFIX="$prefix32" wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Vorn Tarsel Opto' >/dev/null 2>&1; then
    echo "FAILED: on 32-bit Windows the installer refused but left the bundle or its entry" >&2
    exit 1
fi
echo "32-bit Windows: the installer refused (exit code 2) and installed nothing"

echo
echo "Build $((built - start)) s, Wine run $((suite - built)) s, 32-bit check $((SECONDS - suite)) s"
