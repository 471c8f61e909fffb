#!/usr/bin/env bash
# Draws the behaviour plots that docs/behaviour.md shows: builds tarsel-curves, measures the static curve
# and the recovery traces as CSV (in build/curves) and renders them with gnuplot into docs/.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release > /dev/null
cmake --build build -j2 --target tarsel-curves

mkdir -p build/curves docs
build/bin/tarsel-curves static build/curves/static.csv --threshold -18 --ratio 4
build/bin/tarsel-curves recovery build/curves/recovery.csv --release 50

gnuplot <<'PLOT'
set datafile separator ","
set key top left box opaque
set grid lc rgb "#dddddd"

set terminal pngcairo size 560,520 font "DejaVu Sans,10"
set output "docs/static-curve.png"
set title "Static curve: threshold -18 dB, ratio 4:1, 6 dB knee (measured)"
set xlabel "input level (dBFS)"
set ylabel "output level (dBFS)"
set xrange [-60:6]
set yrange [-60:6]
set size ratio -1
plot x with lines dt 2 lc rgb "#999999" title "unity (no compression)", \
     "build/curves/static.csv" using 1:2 with lines lw 2 lc rgb "#b03a2e" title "Tarsel Opto"

set terminal pngcairo size 720,440 font "DejaVu Sans,10"
set output "docs/recovery.png"
set size noratio
set title "Gain reduction after the loud part ends (time 0): release 50 ms, 1 kHz at full scale"
set xlabel "time after the loud part (ms)"
set ylabel "gain reduction (dB)"
set key top right
set xrange [-50:1500]
set yrange [0:14]
plot "build/curves/recovery.csv" using 1:3 with lines lw 2 lc rgb "#b03a2e" title "after 2 s of sustained material: two-stage, slow tail", \
     "build/curves/recovery.csv" using 1:2 with lines lw 2 lc rgb "#1f618d" title "after a 5 ms burst: back at the release pace"
PLOT

echo "Wrote docs/static-curve.png and docs/recovery.png"
