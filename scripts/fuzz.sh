#!/usr/bin/env bash
# Fuzzes the host-state and preset-file readers and the audio path, driven by scripts of host
# actions, with libFuzzer (clang, with AddressSanitizer and UndefinedBehaviorSanitizer) for a
# bounded time each, the three side by side. New corpus entries and any crash go under build-fuzz/;
# a crash makes the script fail. Usage: scripts/fuzz.sh [SECONDS_PER_TARGET]
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-60}"
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"

scripts/install-deps.sh

cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
      -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
      -DTARSEL_FUZZ=ON -DTARSEL_REALTIME_TESTS=OFF
cmake --build build-fuzz -j "$(nproc)" --target tarsel_fuzz_state tarsel_fuzz_preset tarsel_fuzz_processing

mkdir -p build-fuzz/artifacts
# The three fuzzers side by side (libFuzzer runs one thread each), each into its own log, shown
# when they are done.
pids=()
for kind in state preset processing; do
    corpus="build-fuzz/corpus/$kind"
    mkdir -p "$corpus"
    # The readers get inputs past the largest state they take (a megabyte); without a bound,
    # libFuzzer keeps to the size of the corpus's largest file.
    lengths=()
    [ "$kind" = processing ] || lengths=(-max_len=$((1024 * 1024 + 4096)))
    build-fuzz/tests/fuzz/tarsel_fuzz_$kind -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
        "${lengths[@]}" \
        -artifact_prefix="build-fuzz/artifacts/$kind-" \
        "$corpus" "tests/fuzz/corpus/$kind" "tests/fuzz/regressions/$kind" >"build-fuzz/$kind.log" 2>&1 &
    pids+=($!)
done

failed=0
for index in 0 1 2; do
    kind=$(echo state preset processing | cut -d' ' -f$((index + 1)))
    status=0
    wait "${pids[$index]}" || status=$?
    echo "== fuzzing $kind for $seconds s: $([ $status = 0 ] && echo passed || echo "FAILED ($status)")"
    if [ $status != 0 ]; then
        cat "build-fuzz/$kind.log"
        failed=1
    else
        tail -n 12 "build-fuzz/$kind.log"
    fi
done
exit $failed
