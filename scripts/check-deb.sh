#!/usr/bin/env bash
# The Debian package as a user installs it, on bare Debian 12 and Debian 13 systems: in a throwaway
# `debootstrap --variant=minbase` root of each, as root, `apt-get install` of dist/'s package pulls
# in what it needs, every library the binaries load resolves, the render tool runs the installed
# VST3 and LV2 plug-ins (the README's commands), its manual page reads, and removing the package
# removes every file it installed. Needs root (sudo) and the Debian mirror; about 3 minutes a system.
# Run scripts/package.sh first.
#   scripts/check-deb.sh [bookworm|trixie]...      (default: both)
set -euo pipefail

# debootstrap and chroot need root: as the install scripts do, through sudo when not root.
if [ "$(id -u)" -ne 0 ]; then
    exec sudo "$(realpath "$0")" "$@"
fi

cd "$(dirname "$0")/.."
source scripts/lib/chroot.sh

debs=(dist/*.deb)
if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
    echo "no single package in dist/: run scripts/package.sh first" >&2
    exit 1
fi
deb="${debs[0]}"
package=$(dpkg-deb --field "$deb" Package)

suites=("$@")
if [ ${#suites[@]} -eq 0 ]; then
    suites=(bookworm trixie)
fi

check_suite()
{
    local suite=$1 start=$SECONDS
    make_system "$suite"
    echo "made in $((SECONDS - start)) s"

    in_system dpkg-query -W -f '${Package}\n' | sort > "$system/before.txt"
    cp "$deb" "$system/tmp/"

    echo
    echo "apt-get install ./$(basename "$deb")"
    apt_in_system install -y "/tmp/$(basename "$deb")"
    in_system dpkg-query -W -f '${Package}\n' | sort > "$system/after.txt"
    echo "pulled in: $(comm -13 "$system/before.txt" "$system/after.txt" | grep -vx "$package" | tr '\n' ' ')"

    # Nothing missing: every library the binaries need resolves. Nothing guessed: every package the
    # package depends on provides one of those libraries.
    local objects resolved owners dependency
    mapfile -t objects < <(in_system dpkg -L "$package" | grep -E '\.so$|^/usr/bin/')
    resolved=$(for object in "${objects[@]}"; do in_system ldd "$object"; done)
    if grep -q "not found" <<<"$resolved"; then
        echo "libraries not found:" >&2
        grep "not found" <<<"$resolved" >&2
        exit 1
    fi
    # By file name: with /lib merged into /usr/lib, ldd's path is not always the one the package lists.
    owners=$(awk '$2 == "=>" && $3 ~ /^\// { print $3 }' <<<"$resolved" | sort -u \
             | while read -r library; do in_system dpkg-query -S "*/$(basename "$library")" 2>/dev/null | cut -d: -f1; done | sort -u)
    for dependency in $(dpkg-deb --field "$deb" Depends | tr ',' '\n' | sed 's/(.*)//; s/ //g'); do
        if ! grep -qx "$dependency" <<<"$owners"; then
            echo "$dependency is a dependency but provides none of the libraries the binaries load" >&2
            exit 1
        fi
    done
    echo "every library resolves; every dependency provides one of them"

    # The README's commands, each output a file the tool wrote; nothing but the tool's own lines.
    render()  # output file, arguments...
    {
        local out=$1
        shift
        echo
        echo "tarsel-render $*"
        in_system sh -c 'cd /tmp && tarsel-render "$@" 2>&1' tarsel-render "$@" | tee "$system/render.log"
        [ -s "$system/tmp/$out" ] || { echo "no $out" >&2; exit 1; }
        if grep -v -E '^(plug-in|set|preset|input|output|speed): ' "$system/render.log" | grep -q .; then
            echo "tarsel-render printed more than its report" >&2
            exit 1
        fi
    }

    expect_line()  # pattern: a line the last render printed
    {
        grep -q "$1" "$system/render.log" || { echo "tarsel-render printed no line like '$1'" >&2; exit 1; }
    }

    render out.wav --plugin "/usr/lib/vst3/Vorn Tarsel Opto.vst3" --demo out.wav
    expect_line '^plug-in:  Vorn Tarsel Opto [0-9][0-9.]* by Vorn Audio (VST3'
    render lv2.wav --plugin /usr/lib/lv2/vorn-tarsel-opto.lv2 --seconds 1 --demo lv2.wav
    expect_line '^plug-in:  Vorn Tarsel Opto [0-9][0-9.]* by Vorn Audio (LV2'
    render uri.wav --plugin urn:vorn-audio:tarsel-opto --set threshold=-30 --seconds 1 --demo uri.wav
    expect_line '^set:      threshold = -30\(\.00\)\?$'
    render default.wav --seconds 1 --demo default.wav
    expect_line '^plug-in:  Vorn Tarsel Opto [0-9][0-9.]* by Vorn Audio (VST3'

    echo
    echo "man tarsel-render"
    apt_in_system install -y --no-install-recommends man-db
    # Plain text, as a pager shows it; groff's warnings, if any, among it.
    in_system sh -c 'LANG=C MANWIDTH=80 man --warnings tarsel-render 2>&1' | sed 's/.\x08//g' > "$system/man.txt"
    head -n 4 "$system/man.txt"
    local section
    for section in SYNOPSIS OPTIONS PARAMETERS "EXIT STATUS" EXAMPLES; do
        grep -q "^$section" "$system/man.txt" || { echo "the manual page has no $section" >&2; exit 1; }
    done
    grep -q 'threshold *dB *-48 to 0 *-18' "$system/man.txt" || { echo "the manual page lists no parameters" >&2; exit 1; }
    if grep -q -i 'warning' "$system/man.txt"; then
        grep -i 'warning' "$system/man.txt" >&2
        exit 1
    fi
    echo "(read: $(wc -l < "$system/man.txt") lines, every section there)"

    echo
    echo "apt-get remove $package"
    in_system dpkg -L "$package" > "$system/files.txt"
    apt_in_system remove -y "$package"
    local left=() path
    while read -r path; do
        # Directories such as /usr/lib are shared; what the package alone made must go with it.
        if [ -e "$system$path" ] && { [ ! -d "$system$path" ] || [[ "$path" == */Vorn\ Tarsel\ Opto.vst3 || "$path" == */$package.lv2 || "$path" == */doc/$package ]]; }; then
            left+=("$path")
        fi
    done < "$system/files.txt"
    if [ ${#left[@]} -ne 0 ]; then
        printf 'left behind: %s\n' "${left[@]}" >&2
        exit 1
    fi
    echo "removed: none of its $(wc -l < "$system/files.txt") paths left (shared folders such as /usr/lib aside)"

    remove_system
    echo
    echo "Debian $suite checked in $((SECONDS - start)) s"
    echo
}

echo "Depends: $(dpkg-deb --field "$deb" Depends)"
echo "Recommends: $(dpkg-deb --field "$deb" Recommends)"
echo

for suite in "${suites[@]}"; do
    check_suite "$suite"
done
