#!/usr/bin/env bash
# How often Ardour's headless session tool dies or hangs in the steps of the Ardour check, with
# each format of the plug-in and without it, so that the check's retries can be judged
# (tests/host/ArdourTests.cpp tries a step that Ardour ends before it is done four times in all).
# Runs ROUNDS rounds (default 15) of the check's three steps per case at the lowest priority, each
# round in a fresh private home; counts, per step, how the process ended.
# Usage: tests/ardour/failure-rates.sh [ROUNDS] [BUILD_FOLDER]   (after building the bundles)
set -euo pipefail
cd "$(dirname "$0")/../.."

rounds=${1:-15}
build=$(realpath "${2:-build}")
lv2_folder=$build/TarselOpto_artefacts/Release/LV2
vst3_folder=$build/TarselOpto_artefacts/Release/VST3
script=$PWD/tests/ardour/ArdourSession.lua
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

[ -d "$lv2_folder" ] && [ -d "$vst3_folder" ] || { echo "build the bundles into $build first" >&2; exit 1; }

# One step in a fresh process: prints how it ended (done, done-then-died, died, hung, error).
step () {
    local log=$1 done_line=$2
    shift 2
    local status=0
    HOME=$work/home LV2_PATH=$lv2_folder VST3_PATH=$vst3_folder \
        nice -n 19 timeout -k 10 90 ardour7-lua "$script" "$@" > "$log" 2>&1 || status=$?

    if grep -qF "$done_line" "$log"; then
        [ "$status" -eq 0 ] && echo done || echo done-then-died
    elif [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
        echo hung
    elif [ "$status" -ge 128 ]; then
        echo died
    else
        echo error
    fi
}

declare -A counts
cases=(none lv2 vst3)
steps=(create bypassed automated)
outcomes=(done done-then-died died hung error)

for round in $(seq "$rounds"); do
    for case in "${cases[@]}"; do
        rm -rf "$work/home" "$work/session" "$work"/*.wav
        mkdir -p "$work/home/.config/ardour7"
        cp -r tests/ardour/export tests/ardour/scripts "$work/home/.config/ardour7/"
        id=-

        case $case in
            lv2) id=urn:vorn-audio:tarsel-opto ;;
            vst3)
                id="Vorn Tarsel Opto"
                HOME=$work/home LD_LIBRARY_PATH=/usr/lib/ardour7 nice -n 19 \
                    /usr/lib/ardour7/ardour-vst3-scanner -q "$vst3_folder/Vorn Tarsel Opto.vst3" ;;
        esac

        outcome=$(step "$work/create.log" "saved compressing: " create "$work/session" "$case" "$id")
        counts[$case,create,$outcome]=$(( ${counts[$case,create,$outcome]:-0} + 1 ))

        if [ "${outcome#done}" != "$outcome" ]; then
            outcome=$(step "$work/bypassed.log" "exported: " export "$work/session" tarselcheck "$work" bypassed)
            counts[$case,bypassed,$outcome]=$(( ${counts[$case,bypassed,$outcome]:-0} + 1 ))
            outcome=$(step "$work/automated.log" "exported: " export "$work/session" compressing "$work" automated automated)
            counts[$case,automated,$outcome]=$(( ${counts[$case,automated,$outcome]:-0} + 1 ))
        fi
    done

    echo "round $round of $rounds done" >&2
done

printf '%-6s %-10s' plug-in step
printf ' %15s' "${outcomes[@]}"
printf '\n'

for case in "${cases[@]}"; do
    for s in "${steps[@]}"; do
        printf '%-6s %-10s' "$case" "$s"

        for o in "${outcomes[@]}"; do
            printf ' %15s' "${counts[$case,$s,$o]:-0}"
        done

        printf '\n'
    done
done
