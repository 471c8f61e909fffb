#!/usr/bin/env bash
# Writes the processing fuzz target's seed scripts (format: HostScript.h) into corpus/processing,
# one for each kind of host behaviour the target must survive. Run it again after changing them.
set -euo pipefail
cd "$(dirname "$0")/corpus/processing"

byte() { printf "\\x$(printf %02x "$1")"; }
u16() { byte $(($1 & 255)); byte $((($1 >> 8) & 255)); }
u24() { u16 $(($1 & 65535)); byte $((($1 >> 16) & 255)); }

# A value: a name from the table of hostile values, a level such as -6dB (or -6dB- for the
# negative sample), or float:X for any float.
value() {
    case "$1" in
        zero) byte 0 ;; one) byte 2 ;; minus-one) byte 3 ;; half) byte 4 ;; minus-half) byte 5 ;;
        two) byte 6 ;; nan) byte 7 ;; inf) byte 8 ;; minus-inf) byte 9 ;; denormal) byte 10 ;;
        largest-denormal) byte 11 ;; largest) byte 13 ;; minus-largest) byte 14 ;; 1e30) byte 15 ;;
        *dB) byte $((128 + ${1%dB} + 60)) ;;
        *dB-) byte $((128 + 64 + ${1%dB-} + 60)) ;;
        float:*) byte 16; perl -e 'print pack("f<", $ARGV[0])' "${1#float:}" ;;
        *) echo "unknown value $1" >&2; exit 1 ;;
    esac
}

# A rate: an entry of the table by its name, or any whole rate.
rate() {
    case "$1" in
        8000) byte 0 ;; 12345) byte 2 ;; 44100) byte 6 ;; 48000) byte 7 ;; 96000) byte 9 ;;
        384000) byte 13 ;; 7999) byte 14 ;; 0) byte 16 ;; negative) byte 17 ;; nan) byte 18 ;;
        *) byte 128; u24 $(($1 - 1)) ;;
    esac
}

# Parameters in the host's order.
THRESHOLD=0 RATIO=1 ATTACK=2 RELEASE=3 MAKEUP=4 MIX=5 BYPASS=6

prepare() { byte 0; rate "$1"; u16 "$2"; }
layout() { byte 1; byte "$1"; }  # 0 mono, 1 stereo, 2 mono in / stereo out, 3 5.1
# process FRAMES FLAGS HOLD RIGHT_OFFSET VALUE...; flag 1 is the host's bypassed call
process() {
    local frames=$1 flags=$2 hold=$3 offset=$4
    shift 4
    byte 2; u16 "$frames"; byte "$flags"; byte $(($# - 1)); byte $((hold - 1)); byte "$offset"
    for v in "$@"; do value "$v"; done
}
parameter() { byte 3; byte "$1"; value "$2"; }  # a normalised value
bypass() { byte 4; }
# stateOf MASK VALUE...: bits 0-6 name the parameters given, bit 7 makes the values normalised
stateOf() { byte 5; byte 0; byte "$1"; shift; for v in "$@"; do value "$v"; done; }
rawState() { byte 5; byte 1; byte ${#1}; printf '%s' "$1"; }
stateRoundTrip() { byte 5; byte 2; }
reset() { byte 6; }
release() { byte 7; }

# Ordinary playback: defaults, a full-scale square wave, then quieter and louder program.
{
    process 512 0 24 0 0dB 0dB-
    process 512 0 48 12 -20dB -6dB- 3dB
    process 480 0 1 0 -40dB
} > playback

# Blocks larger than announced, of one frame and of none.
{
    prepare 44100 64
    process 16383 0 24 0 0dB 0dB-
    process 0 0 1 0 0dB
    process 1 0 1 0 0dB
    process 0 0 1 0 0dB
    process 4096 0 10 0 -3dB
} > block-sizes

# Odd rates, rates a broken host may announce, and an announced block size of 0.
{
    for r in 8000 12345 384000 7999 0 negative nan; do
        prepare "$r" 256
        process 300 0 7 3 -2dB -9dB-
    done
    prepare 22222 0
    process 300 0 7 3 -2dB
} > sample-rates

# Layout changes between prepares, refused layouts among them.
{
    layout 0
    process 256 0 16 0 0dB -12dB-
    layout 1
    process 256 0 16 5 0dB -12dB-
    layout 2
    layout 3
    process 256 0 16 5 0dB -12dB-
    prepare 96000 128
    layout 0
    process 700 0 16 0 0dB
} > layouts

# Parameter values outside 0..1 and not numbers, between blocks.
{
    process 256 0 8 0 0dB 0dB-
    parameter $THRESHOLD nan
    parameter $RATIO inf
    parameter $ATTACK minus-inf
    parameter $MAKEUP two
    parameter $MIX minus-half
    parameter $RELEASE float:1e-45
    process 256 0 8 0 0dB 0dB-
    parameter $BYPASS nan
    parameter $MIX nan
    process 256 0 8 0 0dB 0dB-
} > parameter-values

# State loads in the middle of playback: a state of ours, one with values out of range, bytes
# that are no state, and a save and restore.
{
    process 512 0 24 0 0dB 0dB-
    stateOf $((0x80 | 0x7f)) one zero half half one half zero
    process 512 0 24 0 0dB 0dB-
    stateOf $((0x11)) float:1e30 minus-inf
    process 512 0 24 0 0dB 0dB-
    rawState 'VC2!garbage'
    stateRoundTrip
    process 512 0 24 0 0dB 0dB-
} > state-loads

# The bypass switched during playback at +24 dB makeup, then held until the output is the input,
# also through the host's bypassed call.
{
    prepare 8000 512
    parameter $MAKEUP one
    parameter $RATIO zero
    process 2000 0 20 0 -20dB -3dB-
    bypass
    process 4800 0 20 0 -20dB -3dB-
    bypass
    process 800 0 20 0 -20dB -3dB-
    process 4800 1 20 0 -20dB -3dB-
} > bypass

# A mix of 0 held until the output is the input, with makeup that the dry signal must not get.
{
    prepare 8000 4096
    parameter $MAKEUP one
    parameter $MIX zero
    process 4096 0 9 2 0dB -50dB
    process 4096 0 9 2 0dB -50dB
} > dry-mix

# Settings and the bypass changed before the first prepare, as a host restoring a session does.
{
    parameter $THRESHOLD zero
    parameter $MAKEUP one
    bypass
    prepare 8000 512
    process 4100 0 13 0 -1dB -30dB-
    release
    bypass
    process 1000 0 13 0 -1dB -30dB-
} > before-prepare

# Settings changed between a prepare and the first block: the first block's frames already sound
# as set, so makeup lowered to -12 dB gives no gain above 1, and a bypass switched on is dry at once.
{
    parameter $MAKEUP one
    parameter $RATIO zero
    prepare 8000 512
    parameter $MAKEUP zero
    process 0 0 1 0 0dB
    process 1000 0 7 0 -20dB -1dB-
    prepare 8000 512
    bypass
    process 1000 0 7 0 -20dB -1dB-
} > settings-before-the-first-block

# Samples that are not finite, on one side or both, within ordinary audio.
{
    process 1000 0 97 0 -6dB nan
    process 1000 0 1 50 -6dB -6dB inf
    process 1000 0 3 1 minus-inf 0dB
    layout 0
    process 1000 0 89 0 -6dB nan
} > not-finite

# Denormals, alone and after signal.
{
    process 2000 0 1 0 denormal largest-denormal
    process 2000 0 200 0 0dB largest-denormal
} > denormals

# Huge finite samples, with no compression and the most makeup.
{
    parameter $RATIO zero
    parameter $MAKEUP one
    process 2000 0 1 0 -20dB
    process 2000 0 5 0 largest minus-largest 1e30
} > huge-samples

# A reset and a release in the middle of playback.
{
    process 512 0 24 0 0dB 0dB-
    reset
    process 512 0 24 0 0dB 0dB-
    release
    process 512 0 24 0 0dB 0dB-
} > reset-and-release
