#!/usr/bin/env bash
# What a fuzz target's corpus reaches of the product's own sources: builds the target's replay
# binary with clang's source coverage in build-cov/, replays the corpus grown by scripts/fuzz.sh
# (build-fuzz/corpus/KIND) with the seeds and regressions, and prints llvm-cov's summary for the
# files under source/. Usage: scripts/fuzz-coverage.sh [state|preset|processing]
set -euo pipefail
cd "$(dirname "$0")/.."

kind="${1:-processing}"
flags="-fprofile-instr-generate -fcoverage-mapping"

scripts/install-deps.sh
scripts/install-deps.sh llvm-14  # llvm-profdata and llvm-cov

cmake -S . -B build-cov -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
      -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" -DTARSEL_REALTIME_TESTS=OFF > /dev/null
cmake --build build-cov -j "$(nproc)" --target "tarsel_fuzz_replay_$kind"

folders=("tests/fuzz/corpus/$kind" "tests/fuzz/regressions/$kind")
[ -d "build-fuzz/corpus/$kind" ] && folders+=("build-fuzz/corpus/$kind")

profile="build-cov/$kind"
LLVM_PROFILE_FILE="$profile.profraw" "build-cov/tests/fuzz/tarsel_fuzz_replay_$kind" "${folders[@]}"
llvm-profdata-14 merge -o "$profile.profdata" "$profile.profraw"

binary="build-cov/tests/fuzz/tarsel_fuzz_replay_$kind"
llvm-cov-14 report "$binary" -instr-profile="$profile.profdata" | sed -n '1,2p'
llvm-cov-14 report "$binary" -instr-profile="$profile.profdata" | grep "/source/" | sed 's|^.*/source/|source/|'
