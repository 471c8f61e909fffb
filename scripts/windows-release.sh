#!/usr/bin/env bash
# The Windows files of a release, from the cross build (scripts/build-windows.sh, which it runs):
# the VST3 bundle and the installer made from it (packaging/windows/Installer.nsi), into OUT.
#   scripts/windows-release.sh OUT
# When the environment names a signing certificate (TARSEL_SIGNING_CERT and TARSEL_SIGNING_KEY, or
# TARSEL_SIGNING_PKCS12; see packaging/windows/sign-file.sh), the module, the uninstaller and the
# installer are signed with it and each signature is checked; without one they are not signed,
# and it says so.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"

if [ $# -ne 1 ]; then
    echo "usage: scripts/windows-release.sh OUT" >&2
    exit 2
fi
out=$(realpath -m "$1")

build="$root/build-windows"
scripts/build-windows.sh --target TarselOpto_VST3
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || { echo "no project version in $build/CMakeCache.txt" >&2; exit 1; }

signing=false
if [ -n "${TARSEL_SIGNING_PKCS12:-}${TARSEL_SIGNING_CERT:-}${TARSEL_SIGNING_KEY:-}" ]; then
    signing=true
    scripts/install-deps.sh osslsigncode openssl
fi

bundle="$out/Vorn Tarsel Opto.vst3"
rm -rf "$out"
mkdir -p "$out"
cp -r "$build/TarselOpto_artefacts/Release/VST3/Vorn Tarsel Opto.vst3" "$bundle"

sign=()
if $signing; then
    packaging/windows/sign-file.sh "Vorn Tarsel Opto" "$bundle/Contents/x86_64-win/Vorn Tarsel Opto.vst3"
    sign=(-DSIGN="$root/packaging/windows/sign-file.sh")
fi

# The same script and inputs as the build's tarsel-installer target (cmake/Windows.cmake), from
# the bundle here, so that the installer carries the signed module.
makensis -V2 -DVERSION="$version" -DBUNDLE="$bundle" -DDOCS="$build/documents" -DOUTFILE="$out/Vorn Tarsel Opto Setup.exe" \
    "${sign[@]}" "$root/packaging/windows/Installer.nsi"

if $signing; then
    echo "Windows files of $version in $out: the module, the uninstaller and the installer signed"
else
    echo "Windows files of $version in $out: not signed (no TARSEL_SIGNING_CERT and TARSEL_SIGNING_KEY, or TARSEL_SIGNING_PKCS12)"
fi
