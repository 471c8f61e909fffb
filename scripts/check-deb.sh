#!/usr/bin/env bash
# The Debian package on a bare Debian 12: in a throwaway `debootstrap --variant=minbase` root, as
# root, `apt-get install` of dist/'s package pulls in what it needs, the render tool runs the
# installed plug-in, and removing the package removes every file it installed. It needs root and
# the Debian mirror, so it is a command of its own, not part of CI. Run scripts/package.sh first.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "$(id -u)" -ne 0 ]; then
    echo "debootstrap and chroot need root" >&2
    exit 1
fi

debs=(dist/*.deb)
if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
    echo "no single package in dist/: run scripts/package.sh first" >&2
    exit 1
fi
deb="${debs[0]}"
package=$(dpkg-deb --field "$deb" Package)

scripts/install-deps.sh debootstrap

# The mirror the machine itself installs from.
mirror=$(sed -n 's/^URIs: //p' /etc/apt/sources.list.d/debian.sources 2>/dev/null | head -n 1)
mirror=${mirror:-$(awk '$1 == "deb" && $2 ~ /debian\/?$/ { print $2; exit }' /etc/apt/sources.list 2>/dev/null)}
mirror=${mirror:-http://deb.debian.org/debian}

system=$(mktemp -d /var/tmp/tarsel-check-deb.XXXXXX)
cleanup()
{
    umount "$system/proc" 2>/dev/null || true
    rm -rf "$system"
}
trap cleanup EXIT

in_system()
{
    chroot "$system" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root DEBIAN_FRONTEND=noninteractive "$@"
}

# apt as root in a chroot without /dev/pts: no download sandbox, no terminal log; its output is
# shown only when it fails.
apt_in_system()
{
    in_system apt-get -qq -o APT::Sandbox::User=root "$@" >"$system/apt.log" 2>&1 || { cat "$system/apt.log" >&2; return 1; }
}

start=$SECONDS
echo "A bare Debian 12 in $system from $mirror"
debootstrap --variant=minbase bookworm "$system" "$mirror" >"$system.log" 2>&1 || { cat "$system.log"; exit 1; }
rm -f "$system.log"
cp /etc/resolv.conf "$system/etc/resolv.conf"
mount -t proc proc "$system/proc"
apt_in_system update
echo "made in $((SECONDS - start)) s"

in_system dpkg-query -W -f '${Package}\n' | sort > "$system/before.txt"
cp "$deb" "$system/tmp/"

echo
echo "apt-get install ./$(basename "$deb")"
apt_in_system install -y "/tmp/$(basename "$deb")"
in_system dpkg-query -W -f '${Package}\n' | sort > "$system/after.txt"
pulled=$(comm -13 "$system/before.txt" "$system/after.txt" | grep -vx "$package" | tr '\n' ' ')
echo "pulled in: $pulled"
echo "Depends: $(dpkg-deb --field "$deb" Depends)"
echo "Recommends: $(dpkg-deb --field "$deb" Recommends)"

# Nothing missing: every library the binaries need resolves. Nothing guessed: every package the
# package depends on provides one of those libraries.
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

echo
echo 'tarsel-render --plugin "/usr/lib/vst3/Vorn Tarsel Opto.vst3" --demo out.wav'
in_system sh -c 'cd /tmp && tarsel-render --plugin "/usr/lib/vst3/Vorn Tarsel Opto.vst3" --demo out.wav'
[ -s "$system/tmp/out.wav" ] || { echo "no out.wav" >&2; exit 1; }
echo
echo 'tarsel-render --plugin "/usr/lib/lv2/vorn-tarsel-opto.lv2" --seconds 1 --demo lv2.wav'
in_system sh -c 'cd /tmp && tarsel-render --plugin "/usr/lib/lv2/vorn-tarsel-opto.lv2" --seconds 1 --demo lv2.wav'
[ -s "$system/tmp/lv2.wav" ] || { echo "no lv2.wav" >&2; exit 1; }
echo
echo "tarsel-render --seconds 1 --demo default.wav (the installed bundle is the default)"
in_system sh -c 'cd /tmp && tarsel-render --seconds 1 --demo default.wav' | grep -E '^plug-in' || { echo "no plug-in loaded" >&2; exit 1; }

echo
echo "apt-get remove $package"
in_system dpkg -L "$package" > "$system/files.txt"
apt_in_system remove -y "$package"
left=()
while read -r path; do
    # Directories such as /usr/lib are shared; what the package alone made must go with it.
    if [ -e "$system$path" ] && { [ ! -d "$system$path" ] || [[ "$path" == */Vorn\ Tarsel\ Opto.* || "$path" == */doc/$package ]]; }; then
        left+=("$path")
    fi
done < "$system/files.txt"
if [ ${#left[@]} -ne 0 ]; then
    printf 'left behind: %s\n' "${left[@]}" >&2
    exit 1
fi
echo "removed: none of its $(wc -l < "$system/files.txt") paths left (shared folders such as /usr/lib aside)"
echo
echo "checked in $((SECONDS - start)) s"
