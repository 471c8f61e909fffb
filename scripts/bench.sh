#!/usr/bin/env bash
# Builds and runs the benchmarks (never part of the test run) and prints the tables docs/performance.md
# quotes: Google Benchmark timings of the engine by block size and layout, then the side-by-side
# comparison on a generated 60 s stereo 48 kHz program-like file in 512-frame blocks, by
# instructions per frame (callgrind) and by speed, the LV2 plug-in beside the VST3 module and
# beside other makers' LV2 compressors from Debian, run as black boxes in the same host, and the
# render tool's memory with and without the plug-in; then what an open editor costs: its host's
# message thread in a real window on a private Xvfb display, and in-process timings of a paint, a
# timer tick and a resize step; then what opening costs: each format's editor opened in a real
# window, and the VST3 module's first and later instances. Everything goes to build-bench/; nothing
# here touches the normal build.
#
#   scripts/bench.sh                 everything (a few minutes: callgrind runs about 50x slower)
#   scripts/bench.sh --no-callgrind  timings and memory only
#   scripts/bench.sh --editor        the editor's figures only
#   scripts/bench.sh --bare          only the bare host's table: static, automated and small blocks
#                                    beside the peers
#   scripts/bench.sh --open          only what opening costs: the editors' first and second
#                                    openings, the VST3 module's first and later instances
set -euo pipefail
cd "$(dirname "$0")/.."

callgrind=1
onlyEditor=0
onlyBare=0
onlyOpen=0
[ "${1:-}" = "--no-callgrind" ] && callgrind=0
[ "${1:-}" = "--editor" ] && onlyEditor=1
[ "${1:-}" = "--bare" ] && onlyBare=1
[ "${1:-}" = "--open" ] && onlyOpen=1

scripts/install-deps.sh
# Other makers' LV2 compressors, for the side-by-side table only.
[ "$onlyEditor" = 1 ] || [ "$onlyOpen" = 1 ] || scripts/install-deps.sh x42-plugins ardour-lv2-plugins lsp-plugins-lv2 calf-plugins zam-plugins
# The bare host reads LV2 descriptions with Debian's lilv.
[ "$onlyEditor" = 1 ] || [ "$onlyOpen" = 1 ] || scripts/install-deps.sh liblilv-dev

cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DTARSEL_BUILD_BENCHMARKS=ON -DTARSEL_BUILD_TESTS=OFF > /dev/null
cmake --build build-bench -j2 --target tarsel_engine_bench tarsel-engine-run tarsel-render TarselOpto_LV2 \
                                     tarsel_editor_bench tarsel-editor-window-bench tarsel-bare-host \
                                     tarsel-open-bench

bin=build-bench/bin
data=build-bench/bench-data
mkdir -p "$data"
file="$data/program-60s.wav"
frames=$((60 * 48000))

[ -f "$file" ] || "$bin/tarsel-render" --seconds 60 --generate "$file" > /dev/null

echo
echo "Machine: $(lscpu | sed -n 's/^Model name: *//p'), $(nproc) cores; load average $(cut -d' ' -f1-3 /proc/loadavg)"

#===================================================================================================
editorFigures()
{
    echo
    echo "## The open editor: the host's message thread, editor in a real window on a private Xvfb"
    echo "The built bundle through VST3, an audio thread at real-time pace swinging the meter (half a"
    echo "second loud, half quiet), the message thread's processor time (its CPU-time clock) over 8 s."
    echo
    "$bin/tarsel-editor-window-bench" --seconds 8

    echo
    echo "## The editor in-process (Google Benchmark, processor time per call, ms)"
    echo "paintAt: the faceplate's whole paint; paintWindowAt: with every control; meterTickAt: one"
    echo "timer tick with new readings and the repaint of what it marked; resizeStepAt: a drag step of"
    echo "the resizer, laid out and painted whole."
    echo
    "$bin/tarsel_editor_bench" --benchmark_min_time=0.3 --benchmark_format=csv 2> /dev/null |
        awk -F, 'NR > 1 { gsub(/"/, "", $1); printf "| %-24s | %9.3f ms |\n", $1, $4 }' | {
        echo "| benchmark                | per call     |"
        echo "|--------------------------|-------------:|"
        cat
    }
}

if [ "$onlyEditor" = 1 ]; then
    editorFigures
    exit 0
fi

#===================================================================================================
# What opening costs, as a host meets it: each format's editor opened twice in a real window on a
# private Xvfb display (tarsel-open-bench, JUCE's hosting of the built bundles, a host window of
# its own already on the screen), and the VST3 module's instances, the host connected to the
# display as a DAW is. Every row is the median of five fresh processes; callgrind's instruction
# counts of one run each, which repeat where the timings do not.
openFigures()
{
    local runs=5

    echo
    echo "## Opening the editor: processor time and resident growth until the faceplate is on the screen"
    echo "JUCE's hosting of the built bundle, medians of $runs fresh processes; the screen grabs that look"
    echo "for the faceplate left out. Load average $(cut -d' ' -f1-3 /proc/loadavg)."

    for format in vst3 lv2; do
        echo
        echo "$format:"
        echo
        "$bin/tarsel-open-bench" editor "$format" --runs "$runs"
    done

    echo
    echo "## The VST3 module's instances: wall and processor time to create, medians of $runs processes"

    for host in raw juce; do
        echo
        echo "$([ "$host" = raw ] && echo "the bare VST3 host" || echo "JUCE's VST3 hosting"), the host connected to the display:"
        echo
        "$bin/tarsel-open-bench" instances "$host" --runs "$runs" --count 8
    done

    echo
    echo "JUCE's VST3 hosting on a display that no other program is connected to (the server starts"
    echo "again when the module's scan closes the last connection):"
    echo
    "$bin/tarsel-open-bench" instances juce --runs "$runs" --count 8 --no-host-display

    [ "$callgrind" = 1 ] || return 0

    # The editor's own part, in-process and without a host or a display, repeats exactly: its
    # creation, the texture, and its first whole picture, each the first in a fresh process (the
    # framework's first use of the typeface included). And the bare host's instances, each dumped
    # apart by the benchmark.
    echo
    echo "## Instructions (callgrind, one run each)"
    echo
    echo "| the editor in-process, first in a process | instructions |"
    echo "|---|---:|"

    for benchmark in textureBuild editorOpen editorFirstPicture; do
        local count
        count=$(valgrind --tool=callgrind --callgrind-out-file="$data/callgrind-editor.out" --collect-atstart=no \
                         "--toggle-collect=*$benchmark*" "$bin/tarsel_editor_bench" --benchmark_filter="^$benchmark\$" \
                         --benchmark_min_time=0 2>&1 | sed -n 's/.*Collected : *//p')
        echo "| $benchmark | $(awk -v n="$count" 'BEGIN { printf "%.1f M", n / 1e6 }') |"
    done

    local out="$data/callgrind-instances.out"
    rm -f "$out" "$out".*
    valgrind --tool=callgrind --callgrind-out-file="$out" "$bin/tarsel-open-bench" instances raw --count 4 --once > /dev/null 2>&1
    echo
    echo "| the bare VST3 host | instructions |"
    echo "|---|---:|"

    for dump in "$out".*; do
        echo "| $(sed -n 's/^desc: Trigger: Client Request: //p' "$dump") | $(sed -n 's/^totals: *//p' "$dump" | awk '{ printf "%.2f M", $1 / 1e6 }') |"
    done | sort -t- -k2 -n
}

if [ "$onlyOpen" = 1 ]; then
    openFigures
    exit 0
fi

#===================================================================================================
# The bare host: the plug-in's processing call alone (tarsel-bare-host's runPlugin), on 10 s of the
# stereo 48 kHz program signal in memory: static at the defaults in 512-frame blocks, automated
# (every continuous control moved before every block, a triangle through the middle half of its
# range over 30 blocks), and static in blocks of 16 and 64 frames. Instructions per frame by
# callgrind; processor time per frame, best of 5, with the host's own share taken off.
bareFigures()
{
    local lv2Dir vst3Bundle
    lv2Dir="$(pwd)/build-bench/TarselOpto_artefacts/Release/LV2"
    vst3Bundle="$(pwd)/build-bench/TarselOpto_artefacts/Release/VST3/Vorn Tarsel Opto.vst3"
    # Our bundle from the build and the peers from Debian's folder, nothing from ~/.lv2.
    export LV2_PATH="$lv2Dir:/usr/lib/lv2"

    barePerFrame()
    {
        [ "$callgrind" = 1 ] || { echo "-"; return; }
        local out="$data/callgrind-bare.out"
        valgrind --tool=callgrind --callgrind-out-file="$out" --collect-atstart=no --toggle-collect=runPlugin \
                 "$bin/tarsel-bare-host" --repeat 1 "$@" > /dev/null 2>&1
        awk '/^totals:/ { printf "%.1f", $2 / 480000 }' "$out"
    }

    bareNs() { "$bin/tarsel-bare-host" --repeat 5 "$@" | sed -n 's/^processing: *\([0-9.]*\) ns.*/\1/p' | awk '{ printf "%.1f", $1 }'; }

    bareRow()
    {
        local label="$1"; shift
        local cells="| $label"
        for mode in "" "--automate" "--block 16" "--block 64"; do
            # shellcheck disable=SC2086
            cells="$cells | $(barePerFrame "$@" $mode) / $(bareNs "$@" $mode)"
        done
        echo "$cells |"
    }

    echo
    echo "## The bare host: the plug-in's processing call alone, instructions / ns per stereo frame"
    echo "10 s of the program signal at 48 kHz; static = defaults in 512-frame blocks; automated = every"
    echo "continuous control moved before every 512-frame block; then static in 16- and 64-frame blocks."
    echo
    echo "| plug-in | static | automated | 16-frame blocks | 64-frame blocks |"
    echo "|---|---:|---:|---:|---:|"
    bareRow "Vorn Tarsel Opto, LV2" --lv2 urn:vorn-audio:tarsel-opto
    bareRow "Vorn Tarsel Opto, VST3" --vst3 "$vst3Bundle"
    bareRow "x42 darc (stereo)" --lv2 "http://gareus.org/oss/lv2/darc#stereo"
    bareRow "Ardour a-comp (stereo)" --lv2 "urn:ardour:a-comp#stereo"
    bareRow "LSP Compressor Stereo" --lv2 "http://lsp-plug.in/plugins/lv2/compressor_stereo"
    bareRow "Calf Compressor" --lv2 "http://calf.sourceforge.net/plugins/Compressor"
    bareRow "ZamCompX2" --lv2 "urn:zamaudio:ZamCompX2"
}

if [ "$onlyBare" = 1 ]; then
    bareFigures
    exit 0
fi


#===================================================================================================
echo
echo "## compressBlock by block size and layout (Google Benchmark, processor time)"
echo "controls: steady = defaults; automated = all six knobs change every block; bypassed = settled"
echo "in bypass. Every row includes filling the block from the source, which is what the copy floor costs."
echo
"$bin/tarsel_engine_bench" --benchmark_min_time=0.2 --benchmark_format=csv 2> /dev/null > "$data/gbench.csv"
awk -F, 'NR > 1 {
    gsub(/"/, "", $1); split($1, part, "/");
    name = part[1]; block = part[2]; channels = part[3]; controls = part[4];
    sub(/block:/, "", block); sub(/channels:/, "", channels); sub(/controls:/, "", controls);
    mode = controls == "" ? "-" : (controls == 0 ? "steady" : (controls == 1 ? "automated" : "bypassed"));
    printf "| %-15s | %5s | %s | %-9s | %8.2f ns | %9.0f x |\n", name, block, channels, mode, $11 * 1e9, $12
}' "$data/gbench.csv" | {
    echo "| kernel          | block | ch | controls  | per frame   | real time   |"
    echo "|-----------------|------:|---:|-----------|------------:|------------:|"
    cat
}

#===================================================================================================
speedOf()  { sed -n 's/^speed: *\([0-9.]*\) x real time.*/\1/p' | sort -g | tail -1; }

engineSpeed() { "$bin/tarsel-engine-run" "$1" "$file" --repeat 5 | speedOf; }

renderSpeed()
{
    for _ in 1 2 3; do "$bin/tarsel-render" "$@" "$file" "$data/out.wav"; done | speedOf
}

# Instructions per frame: with a function name, only that function's inclusive cost is counted.
instructionsPerFrame()
{
    local function="$1"; shift
    [ "$callgrind" = 1 ] || { echo "-"; return; }
    local out="$data/callgrind.out"
    local options=(--tool=callgrind --callgrind-out-file="$out")
    [ -n "$function" ] && options+=(--collect-atstart=no "--toggle-collect=$function")
    valgrind "${options[@]}" "$@" > /dev/null 2>&1
    awk -v frames="$frames" '/^totals:/ { printf "%.1f", $2 / frames }' "$out"
}

residentKb() { /usr/bin/time -f "%M" "$@" 2>&1 > /dev/null | tail -1; }

echo
echo "## Side by side: 60 s stereo 48 kHz program-like file, 512-frame blocks, default settings"
echo "Instructions per stereo frame by callgrind: for the engines and floors only the named function's"
echo "inclusive cost; for the render tool the whole run (start-up, reading, processing, writing)."
echo "Speed: engines and floors in processor time, best of 5; the render tool as it reports itself"
echo "(wall time of its processing loop, reading and writing included), best of 3."
echo

reference=$(instructionsPerFrame 'ReferenceEngine::compressBlock*' "$bin/tarsel-engine-run" reference "$file" --repeat 1)
engine=$(instructionsPerFrame 'Tarsel::compressBlock*' "$bin/tarsel-engine-run" engine "$file" --repeat 1)
copy=$(instructionsPerFrame 'Floors::copy*' "$bin/tarsel-engine-run" copy "$file" --repeat 1)
gain=$(instructionsPerFrame 'Floors::fixedGain*' "$bin/tarsel-engine-run" gain "$file" --repeat 1)
module=$(instructionsPerFrame '' "$bin/tarsel-render" "$file" "$data/out.wav")
bare=$(instructionsPerFrame '' "$bin/tarsel-render" --no-plugin "$file" "$data/out.wav")

echo "| what runs | instructions per frame | speed (x real time) |"
echo "|---|---:|---:|"
echo "| straightforward engine (the tests' reference, platform log10f and powf) | $reference | $(engineSpeed reference) |"
echo "| Tarsel engine, \`compressBlock\` | $engine | $(engineSpeed engine) |"
echo "| VST3 module through \`tarsel-render\` | $module | $(renderSpeed) |"
echo "| \`tarsel-render --no-plugin\` (reading and writing only) | $bare | $(renderSpeed --no-plugin) |"
echo "| floor: copy loop | $copy | $(engineSpeed copy) |"
echo "| floor: fixed-gain loop | $gain | $(engineSpeed gain) |"

#===================================================================================================
echo
echo "## LV2: our plug-in and other makers' compressors in the same host, same file, same blocks"
echo "The host is tarsel-render (JUCE's LV2 hosting), 512-frame blocks, each plug-in at its own"
echo "defaults. Instructions per stereo frame count the host's processing call for the plug-in"
echo "(for LV2 JUCE's processBlockImpl, which connects the ports, runs the plug-in and reads its"
echo "messages back; the same host code for every LV2 row); whole run = everything."
echo

lv2Bundle="$(pwd)/build-bench/TarselOpto_artefacts/Release/LV2/vorn-tarsel-opto.lv2"
vst3Bundle="$(pwd)/build-bench/TarselOpto_artefacts/Release/VST3/Vorn Tarsel Opto.vst3"

lv2Row()
{
    local label="$1" plugin="$2" pattern="$3"
    local levels
    levels=$("$bin/tarsel-render" --plugin "$plugin" "$file" "$data/out.wav" | sed -n 's/^output: .*, peak \(.*\) dBFS, RMS \(.*\) dBFS/\2/p')
    echo "| $label | $(instructionsPerFrame "$pattern" "$bin/tarsel-render" --plugin "$plugin" "$file" "$data/out.wav")" \
         "| $(instructionsPerFrame '' "$bin/tarsel-render" --plugin "$plugin" "$file" "$data/out.wav")" \
         "| $(renderSpeed --plugin "$plugin") | $levels |"
}

echo "| what runs | plug-in's processBlock, per frame | whole run, per frame | speed (x real time) | output RMS (dBFS) |"
echo "|---|---:|---:|---:|---:|"
lv2Row "Vorn Tarsel Opto, LV2" "$lv2Bundle" '*LV2AudioPluginInstance::processBlockImpl*'
lv2Row "Vorn Tarsel Opto, VST3 (same host program)" "$vst3Bundle" '*VST3PluginInstance::processBlock*'
lv2Row "x42 darc (stereo)" "http://gareus.org/oss/lv2/darc#stereo" '*LV2AudioPluginInstance::processBlockImpl*'
lv2Row "Ardour a-comp (stereo)" "urn:ardour:a-comp#stereo" '*LV2AudioPluginInstance::processBlockImpl*'
lv2Row "LSP Compressor Stereo" "http://lsp-plug.in/plugins/lv2/compressor_stereo" '*LV2AudioPluginInstance::processBlockImpl*'
lv2Row "Calf Compressor" "http://calf.sourceforge.net/plugins/Compressor" '*LV2AudioPluginInstance::processBlockImpl*'
lv2Row "ZamCompX2" "urn:zamaudio:ZamCompX2" '*LV2AudioPluginInstance::processBlockImpl*'
echo "input RMS: $("$bin/tarsel-render" --no-plugin "$file" "$data/out.wav" | sed -n 's/^input: .*RMS \(.*\) dBFS/\1/p') dBFS"

#===================================================================================================
echo
echo "## Memory: peak resident size of tarsel-render on the same file"
with=$(residentKb "$bin/tarsel-render" "$file" "$data/out.wav")
without=$(residentKb "$bin/tarsel-render" --no-plugin "$file" "$data/out.wav")
echo "one instance: ${with} KiB, none: ${without} KiB, difference: $((with - without)) KiB"
rm -f "$data/out.wav"

bareFigures
editorFigures
openFigures
