# Throwaway Debian systems for scripts/check-deb.sh and scripts/check-setup.sh, sourced by them: a
# `debootstrap --variant=minbase` root of a Debian release, made in /var/tmp from the mirror the
# machine installs from, at the lowest priority (the build machines are shared), and removed again.
# Needs root. Nothing of the machine is mounted into it: only its own /proc and /dev/shm.

debian_mirror()
{
    local mirror
    mirror=$(sed -n 's/^URIs: //p' /etc/apt/sources.list.d/debian.sources 2>/dev/null | head -n 1)
    mirror=${mirror:-$(awk '$1 == "deb" && $2 ~ /debian\/?$/ { print $2; exit }' /etc/apt/sources.list 2>/dev/null)}
    echo "${mirror:-http://deb.debian.org/debian}"
}

system=""

remove_system()
{
    if [ -z "$system" ]; then
        return
    fi

    local mount
    for mount in dev/shm proc; do
        umount "$system/$mount" 2>/dev/null || true
    done

    # Only what lies on the system's own file system, should an unmount have failed.
    rm -rf --one-file-system "$system"
    system=""
}

# make_system SUITE: a fresh root in $system, with apt's lists up to date.
make_system()
{
    scripts/install-deps.sh debootstrap

    local suite=$1 mirror
    mirror=$(debian_mirror)
    system=$(mktemp -d "/var/tmp/tarsel-$suite.XXXXXX")
    trap remove_system EXIT

    echo "A bare Debian $suite in $system from $mirror"
    if ! nice -n 19 debootstrap --variant=minbase "$suite" "$system" "$mirror" >"$system.log" 2>&1; then
        cat "$system.log" >&2
        rm -f "$system.log"
        exit 1
    fi
    rm -f "$system.log"

    cp /etc/resolv.conf "$system/etc/resolv.conf"
    mount -t proc proc "$system/proc"
    mount -t tmpfs tmpfs "$system/dev/shm"
    apt_in_system update
}

# in_system COMMAND...: runs in the system as its root, at the lowest priority, with a clean environment.
in_system()
{
    nice -n 19 chroot "$system" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
        DEBIAN_FRONTEND=noninteractive "$@"
}

# apt_in_system ARGUMENTS...: apt-get, quiet, its output shown only when it fails.
apt_in_system()
{
    in_system apt-get -qq -o APT::Sandbox::User=root "$@" >"$system/apt.log" 2>&1 || { cat "$system/apt.log" >&2; return 1; }
}
