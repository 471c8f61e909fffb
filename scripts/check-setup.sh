#!/usr/bin/env bash
# The README's two commands on a bare Debian system, as a new developer meets them: in a throwaway
# `debootstrap --variant=minbase` root of the release (bookworm, Debian 12, with JUCE 7; trixie,
# Debian 13, with JUCE 8), as root, with only git and ca-certificates added, a clone of this
# checkout's last commit runs scripts/setup.sh and then scripts/test.sh. A whole build and every
# test from nothing, so it is run by hand, not in CI. Needs root (sudo) and the Debian mirror.
#   scripts/check-setup.sh bookworm|trixie
set -euo pipefail

# debootstrap and chroot need root: as the install scripts do, through sudo when not root.
if [ "$(id -u)" -ne 0 ]; then
    exec sudo "$(realpath "$0")" "$@"
fi

cd "$(dirname "$0")/.."
source scripts/lib/chroot.sh

if [ $# -ne 1 ]; then
    echo "usage: scripts/check-setup.sh bookworm|trixie" >&2
    exit 2
fi

# The commands' whole output, kept when the system is gone.
log="/var/tmp/tarsel-check-setup-$1.log"
: > "$log"

start=$SECONDS
make_system "$1"
apt_in_system install -y --no-install-recommends git ca-certificates

# The last commit, as a clone of it has it.
git clone -q --no-hardlinks "$PWD" "$system/root/tarsel-opto"
git -C "$system/root/tarsel-opto" checkout -q "$(git rev-parse HEAD)"
echo "$(git log -1 --format='%h %s') in $system/root/tarsel-opto"

run_step()  # name, command in the clone
{
    local began=$SECONDS
    echo
    echo "== $1"
    local status=0
    echo "== $1" >> "$log"
    in_system sh -c "cd /root/tarsel-opto && $1" >> "$log" 2>&1 || status=$?
    tail -n 25 "$log"
    echo "== $1: exit $status after $((SECONDS - began)) s"
    [ "$status" -eq 0 ] || exit "$status"
}

run_step scripts/setup.sh
run_step scripts/test.sh

echo
echo "Both commands passed on Debian $1 in $((SECONDS - start)) s (their output: $log)"
