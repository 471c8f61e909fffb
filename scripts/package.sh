#!/usr/bin/env bash
# Builds everything a release needs into dist/: the Windows installer, a zip of the Windows bundle,
# the Debian package, the source archive and SHA256SUMS. The version is the one project() in
# CMakeLists.txt gives, read back from the build's cache; NEWS must have its release notes.
#   scripts/package.sh [--allow-dirty] [SIGNING OPTIONS]
# The Windows module, uninstaller and installer are signed when a certificate is given, by these
# options or by the environment variables they set (packaging/windows/sign-file.sh); the key's
# password is only ever read from a file:
#   --sign-cert FILE --sign-key FILE   TARSEL_SIGNING_CERT, TARSEL_SIGNING_KEY
#   --sign-pkcs12 FILE                 TARSEL_SIGNING_PKCS12 (instead of the two above)
#   --sign-password-file FILE          TARSEL_SIGNING_PASSWORD_FILE
#   --sign-timestamp URL               TARSEL_SIGNING_TIMESTAMP_URL
#   --sign-ca FILE                     TARSEL_SIGNING_CA (to verify against; default the system's)
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
start=$SECONDS

usage()
{
    echo "usage: scripts/package.sh [--allow-dirty] [--sign-cert FILE --sign-key FILE | --sign-pkcs12 FILE]" \
         "[--sign-password-file FILE] [--sign-timestamp URL] [--sign-ca FILE]" >&2
    exit 2
}

allowDirty=false
while [ $# -gt 0 ]; do
    option=$1
    if [ "$option" = --allow-dirty ]; then
        allowDirty=true
        shift
        continue
    fi
    [ $# -ge 2 ] || usage
    value=$2
    shift 2
    case "$option" in
        --sign-cert) export TARSEL_SIGNING_CERT="$(realpath "$value")" ;;
        --sign-key) export TARSEL_SIGNING_KEY="$(realpath "$value")" ;;
        --sign-pkcs12) export TARSEL_SIGNING_PKCS12="$(realpath "$value")" ;;
        --sign-password-file) export TARSEL_SIGNING_PASSWORD_FILE="$(realpath "$value")" ;;
        --sign-timestamp) export TARSEL_SIGNING_TIMESTAMP_URL="$value" ;;
        --sign-ca) export TARSEL_SIGNING_CA="$(realpath "$value")" ;;
        *) usage ;;
    esac
done

if [ -n "$(git status --porcelain --untracked-files=no)" ]; then
    if ! $allowDirty; then
        echo "The checkout has uncommitted changes: a release is built from committed sources." >&2
        echo "(--allow-dirty packages them anyway; the source archive is always the last commit.)" >&2
        exit 1
    fi
    echo "Packaging with uncommitted changes: not for release"
fi

scripts/install-deps.sh
scripts/install-deps.sh dpkg-dev zip lintian devscripts

package=vorn-tarsel-opto
build="$root/build-release"
stage="$build/package"  # what goes into the packages, laid out
dist="$root/dist"

#===================================================================================================
# The Linux plug-in and render tool: the same sources and settings as build/, which scripts/test.sh
# builds and tests, but with the tests off, so that the plug-in's JUCE keeps its defaults (the test
# build permits modal loops for the in-process editor tests). Every plug-in format the project
# builds (TarselOpto_All), and the tool. For every Debian and Ubuntu release the package serves, the
# libraries whose names differ between them are linked statically (PNG and JPEG position-independent,
# from Debian's sources, see scripts/image-libraries.sh), and everything is built with Debian's
# hardening flags, the image libraries too (cmake/Hardening.cmake, read into their projects).
scripts/image-libraries.sh "$build/deps" -DCMAKE_POSITION_INDEPENDENT_CODE=ON \
    -DCMAKE_PROJECT_INCLUDE="$root/cmake/Hardening.cmake" -DTARSEL_HARDENING=ON
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARSEL_BUILD_TESTS=OFF \
    -DTARSEL_HARDENING=ON -DTARSEL_STATIC_LIBRARIES="$build/deps/prefix" >/dev/null
cmake --build "$build" -j 2 --target TarselOpto_All tarsel-render

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || { echo "no project version in $build/CMakeCache.txt" >&2; exit 1; }

# The shipped plug-in is built on JUCE 7 (Debian 12's); other JUCE versions build for development.
grep -q '^JUCE_DIR:PATH=.*/JUCE-7\.' "$build/CMakeCache.txt" || {
    echo "a release is built with JUCE 7: $(grep '^JUCE_DIR:PATH=' "$build/CMakeCache.txt")" >&2
    exit 1
}

# Every release has its notes: NEWS's newest heading is this version.
newest=$(sed -n 's/^Version \([^,]*\), .*/\1/p' NEWS | head -n 1)
[ "$newest" = "$version" ] || { echo "NEWS has no notes for $version (its newest are for '$newest')" >&2; exit 1; }

# The Windows module and its installer (cross-built into build-windows/), signed when a
# certificate is given.
windows="$root/build-windows/release"
scripts/windows-release.sh "$windows"

rm -rf "$dist" "$stage"
mkdir -p "$dist" "$stage"

#===================================================================================================
# Windows: the installer, and the bundle zipped for those who install by hand.
cp "$windows/Vorn Tarsel Opto Setup.exe" "$dist/$package-$version-windows-x64-setup.exe"
(cd "$windows" && zip -q -r -X -9 "$dist/$package-$version-windows-x64-vst3.zip" "Vorn Tarsel Opto.vst3")
# The licence with the copyright notice, the release notes and the third-party notices, as the
# installer puts them beside its uninstaller.
(cd build-windows/documents && zip -q -X -9 "$dist/$package-$version-windows-x64-vst3.zip" LICENSE.txt NEWS.txt THIRD-PARTY-NOTICES.txt)

#===================================================================================================
# Debian: the bundles where Linux hosts look system-wide, the tool in /usr/bin, built with dpkg's
# own tools so that the dependencies are computed from the binaries. The package's tree is where
# those tools expect it, debian/<package>.
tree="$stage/debian/$package"
mkdir -p "$tree/DEBIAN" "$tree/usr/bin" "$tree/usr/share/doc/$package"

# Each plug-in format's bundle folder in the build, and the folder it is installed into; a format
# the build did not make is skipped.
bundles=(
    "VST3/Vorn Tarsel Opto.vst3:usr/lib/vst3"
    "LV2/vorn-tarsel-opto.lv2:usr/lib/lv2"
)
for bundle in "${bundles[@]}"; do
    from="$build/TarselOpto_artefacts/Release/${bundle%:*}"
    if [ -d "$from" ]; then
        mkdir -p "$tree/${bundle#*:}"
        cp -r "$from" "$tree/${bundle#*:}/"
    fi
done
[ -d "$tree/usr/lib/vst3/Vorn Tarsel Opto.vst3" ] || { echo "no VST3 bundle in $build" >&2; exit 1; }

cp "$build/bin/tarsel-render" "$tree/usr/bin/"

# Dated by the last commit, so that the same commit packs the same.
export SOURCE_DATE_EPOCH
SOURCE_DATE_EPOCH=$(git log -1 --format=%ct)

# The tool's manual page, written by hand (tools/render), the build's copy with its version.
mkdir -p "$tree/usr/share/man/man1"
gzip -9nc "$build/man/tarsel-render.1" > "$tree/usr/share/man/man1/tarsel-render.1.gz"

# What dh_strip and dh_fixperms would do: no symbols or notes, nothing writable by others, shared
# objects not executable.
find "$tree" -type f -name '*.so' -exec strip --strip-unneeded --remove-section=.comment --remove-section=.note {} +
strip --remove-section=.comment --remove-section=.note "$tree/usr/bin/tarsel-render"
find "$tree" -type d -exec chmod 0755 {} +
find "$tree" -type f -exec chmod 0644 {} +
chmod 0755 "$tree/usr/bin/tarsel-render"

# A native package's changelog: the release notes, one entry for each version in NEWS.
packaging/debian/changelog-from-news.sh "$package" "$(sed -n 's/^Maintainer: //p' packaging/debian/control)" \
    < NEWS > "$stage/debian/changelog"
gzip -9nc "$stage/debian/changelog" > "$tree/usr/share/doc/$package/changelog.gz"
cp packaging/debian/copyright "$tree/usr/share/doc/$package/copyright"
gzip -9nc THIRD-PARTY-NOTICES.txt > "$tree/usr/share/doc/$package/THIRD-PARTY-NOTICES.txt.gz"
mkdir -p "$tree/usr/share/lintian/overrides"
cp packaging/debian/lintian-overrides "$tree/usr/share/lintian/overrides/$package"
cp packaging/debian/control "$stage/debian/control"

(
    cd "$stage"
    mapfile -t objects < <(find "debian/$package" -type f \( -name '*.so' -o -path '*/usr/bin/*' \))
    dpkg-shlibdeps -Tdebian/substvars "${objects[@]}"
    dpkg-gencontrol -p"$package" -P"debian/$package" -Tdebian/substvars
    (cd "debian/$package" && find usr -type f -print0 | sort -z | xargs -0 md5sum > DEBIAN/md5sums)
)
chmod 0644 "$tree/DEBIAN/control" "$tree/DEBIAN/md5sums"

deb="$dist/${package}_${version}_$(dpkg --print-architecture).deb"
dpkg-deb --root-owner-group -Zxz --build "$tree" "$deb" >/dev/null

# One package for Debian 12 and 13 and Ubuntu 22.04 and 24.04: it may name only libraries all four
# have under the same name, in a version all four have (packaging/debian/shared-libraries).
for field in Depends Recommends; do
    for relation in $(dpkg-deb --field "$deb" "$field" | tr -d ' ' | tr ',' '\n'); do
        name=${relation%%(*}
        wanted=$(sed -n 's/.*(>=\(.*\))/\1/p' <<<"$relation")
        lowest=$(awk -v name="$name" '$1 == name { print $3 }' packaging/debian/shared-libraries)
        if [ -z "$lowest" ]; then
            echo "$field: $name is not a library that Debian 12 and 13 and Ubuntu 22.04 and 24.04 share" >&2
            exit 1
        fi
        if [ -n "$wanted" ] && { [ "$lowest" = "-" ] || dpkg --compare-versions "$wanted" gt "$lowest"; }; then
            echo "$field: $name (>= $wanted) is newer than some of them have ($lowest)" >&2
            exit 1
        fi
    done
done

#===================================================================================================
# The source the binaries are built from, as the GPL asks of anyone who passes them on.
git archive --format=tar.gz --prefix="$package-$version/" -o "$dist/$package-$version-source.tar.gz" HEAD

(cd "$dist" && sha256sum -- * > SHA256SUMS)

echo
echo "lintian -I $(basename "$deb"):"
lintian -I --fail-on error "$deb" | tee "$stage/lintian.txt" || { echo "lintian reports errors" >&2; exit 1; }
if grep -q 'hardening-' "$stage/lintian.txt"; then
    echo "lintian finds binaries built without Debian's hardening" >&2
    exit 1
fi

# Each binary: position-independent, stack protector, fortified functions, full RELRO, immediate
# binding (control-flow protection aside: Debian 12's dpkg-buildflags does not give it).
echo
mapfile -t binaries < <(find "$tree/usr" -type f \( -name '*.so' -o -path '*/usr/bin/*' \))
status=0
hardening-check --nocfprotection "${binaries[@]}" > "$stage/hardening.txt" || status=$?
sed "s|$tree||" "$stage/hardening.txt"
[ "$status" -eq 0 ] || { echo "hardening-check: a binary lacks a protection" >&2; exit 1; }

echo
echo "Version $version in $dist ($((SECONDS - start)) s):"
(cd "$dist" && stat -c '%10s  %n' -- *)
echo
dpkg-deb --field "$deb" Depends Recommends Installed-Size
