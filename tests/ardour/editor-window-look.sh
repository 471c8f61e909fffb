#!/usr/bin/env bash
# A manual look at the LV2 editor's window in Ardour's GUI at its scales 1, 1.5 and 2: for each, a
# private Xvfb (1920 x 1080) with openbox, a home of its own with Ardour's "font-scale" set
# (ui_config, 102400 = 100 %), a session made with Ardour's Lua tool holding the plug-in, a dummy
# JACK server, and the GUI opening the session; screenshots of the screen
# are written to OUTPUT as the steps go, for a person to look at (and to drag by hand through
# x11vnc or xdotool on the display printed).
# Usage: [SCALES="1 2"] [SAVED=WIDTHxHEIGHT] [KEEP=1] tests/ardour/editor-window-look.sh [BUILD_DIR [OUTPUT]]
#        (defaults: all three scales, no saved size, build, build/ardour-look)
# Needs: scripts/install-deps.sh ardour jackd2 openbox xdotool imagemagick x11-utils
set -euo pipefail

cd "$(dirname "$0")/../.."
build=$(realpath "${1:-build}")
output=$(realpath -m "${2:-$build/ardour-look}")
bundleDir=$build/TarselOpto_artefacts/Release/LV2
[ -d "$bundleDir/vorn-tarsel-opto.lv2" ] || { echo "no LV2 bundle in $bundleDir: build first" >&2; exit 1; }
scripts/install-deps.sh ardour jackd2 openbox xdotool imagemagick x11-utils
mkdir -p "$output"

pids=()
cleanup() { for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done; }
trap cleanup EXIT

# Waits until a command succeeds, up to a number of seconds; false after that.
waitFor() {
    local seconds=$1; shift
    for ((i = 0; i < seconds * 10; ++i)); do
        if "$@" >/dev/null 2>&1; then return 0; fi
        sleep 0.1
    done
    return 1
}

shot() { import -display "$DISPLAY" -window root "$output/$1.png"; echo "  $output/$1.png"; }

for scale in ${SCALES:-1 1.5 2}; do
    work=$(mktemp -d "/tmp/tarsel-ardour-look-XXXXXX")
    home=$work/home
    mkdir -p "$home/.config/ardour7"
    cp -r tests/ardour/scripts tests/ardour/export "$home/.config/ardour7/"
    fontScale=$(awk -v s="$scale" 'BEGIN { printf "%d", s * 102400 }')
    cat > "$home/.config/ardour7/ui_config" <<EOF
<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <UI>
    <Option name="font-scale" value="$fontScale"/>
  </UI>
</Ardour>
EOF
    # Ardour's first-run dialogs are skipped once this marker exists.
    touch "$home/.config/ardour7/.a7"

    # A display number far from :0, which other programs fall back to, and free.
    number=180
    while [ -e "/tmp/.X11-unix/X$number" ] || [ -e "/tmp/.X$number-lock" ]; do number=$((number + 1)); done
    Xvfb ":$number" -screen 0 1920x1080x24 -nolisten tcp > "$work/xvfb.log" 2>&1 &
    pids+=($!)
    export DISPLAY=:$number
    waitFor 10 xdpyinfo
    HOME=$home openbox --sm-disable > "$work/openbox.log" 2>&1 &
    pids+=($!)
    waitFor 10 xprop -root _NET_SUPPORTING_WM_CHECK

    echo "scale $scale on $DISPLAY ($work)"
    HOME=$home LV2_PATH=$bundleDir:/usr/lib/lv2 ardour7-lua tests/ardour/ArdourSession.lua create "$work/session" lv2 urn:vorn-audio:tarsel-opto > "$work/create.log" 2>&1 \
        || { echo "  the session could not be made: $work/create.log"; continue; }

    # SAVED=WIDTHxHEIGHT: the session holds the plug-in's window as Ardour saves it, open at that
    # size (its top-level's, with Ardour's bar), so Ardour opens it itself once connected.
    if [ -n "${SAVED:-}" ]; then
        session=$work/session/tarselcheck.ardour
        route=$(grep -o '<Route version="[0-9]*" id="[0-9]*" name="Opto"' "$session" | grep -o 'id="[0-9]*"' | tr -dc 0-9)
        plugin=$(grep -o '<Processor id="[0-9]*" name="Vorn Tarsel Opto"' "$session" | head -1 | grep -o 'id="[0-9]*"' | tr -dc 0-9)
        entry="<Window name=\"P-$route-$plugin\" visible=\"1\" x-off=\"-1\" y-off=\"-1\" x-size=\"${SAVED%x*}\" y-size=\"${SAVED#*x}\" custom-ui=\"1\"/>"
        sed -i "s#^</Session>#  <Extra><UI>$entry</UI></Extra>\n</Session>#" "$session"
    fi

    # Debian's Ardour 7.3 GUI offers ALSA, JACK and PulseAudio only: a dummy JACK server of this
    # look's own name.
    jackName=tarsel-look-$$-${scale/./-}
    JACK_NO_START_SERVER=1 jackd --no-realtime -n "$jackName" -d dummy -r 48000 -p 1024 > "$work/jackd.log" 2>&1 &
    pids+=($!)
    waitFor 10 env JACK_NO_START_SERVER=1 sh -c "jack_wait -c -s '$jackName' | grep -q running"
    JACK_DEFAULT_SERVER=$jackName HOME=$home LV2_PATH=$bundleDir:/usr/lib/lv2 ardour -n -a "$work/session/tarselcheck.ardour" > "$work/ardour.log" 2>&1 &
    pids+=($!)

    # Ardour first asks for its audio system (Audio/MIDI Setup): from here the look is by hand.
    # Choose JACK, "Connect to JACK"; in the Mixer (Alt+M) double-click "Vorn Tarsel Opto" on track
    # "Opto"; drag the editor's corner handle inward and outward (xdotool mousedown / mousemove /
    # mouseup), resize the window as by its edges (xdotool windowsize), measure with xwininfo -tree
    # and xprop WM_NORMAL_HINTS, save (Ctrl+S), end Ardour and start it again from $work: it
    # connects to JACK by itself and reopens the plug-in's window saved as shown, at the size in
    # the session's Window entry for the plug-in (x-size, y-size) when that is larger than the
    # editor's own.
    if waitFor 60 xdotool search --name "Audio/MIDI Setup|tarselcheck"; then
        sleep 3  # a look by hand: the GUI draws first
        shot "ardour-scale-$scale-opened"
    else
        shot "ardour-scale-$scale-nothing"
    fi

    if [ "${KEEP:-0}" = 1 ]; then
        read -r -p "  Ardour runs on $DISPLAY (x11vnc -display $DISPLAY to look); Enter for the next scale " _
    fi

    cleanup
    pids=()
done
