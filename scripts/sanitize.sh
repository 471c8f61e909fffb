#!/usr/bin/env bash
# Builds and runs the whole test suite under AddressSanitizer and UndefinedBehaviorSanitizer, and the
# tests where threads meet (automation and state changes while audio runs, the editor's meters
# while audio runs) under ThreadSanitizer. Usage: scripts/sanitize.sh [asan|tsan|all]
set -euo pipefail
cd "$(dirname "$0")/.."

which="${1:-all}"
common="-fno-omit-frame-pointer -g"

scripts/install-deps.sh

# The real-time guard tests replace malloc, which the sanitizers need for themselves.
configure() {
    cmake -S . -B "$1" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
          -DCMAKE_C_FLAGS="$2 $common" -DCMAKE_CXX_FLAGS="$2 $common" \
          -DCMAKE_EXE_LINKER_FLAGS="$2" -DCMAKE_SHARED_LINKER_FLAGS="$2" -DCMAKE_MODULE_LINKER_FLAGS="$2" \
          -DTARSEL_REALTIME_TESTS=OFF -DTARSEL_ONSCREEN_TEST_TIMEOUT=600
}

if [ "$which" = asan ] || [ "$which" = all ]; then
    configure build-asan "-fsanitize=address,undefined -fno-sanitize-recover=undefined"
    cmake --build build-asan -j "$(nproc)"
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
        ctest --test-dir build-asan --output-on-failure -j "$(nproc)"
fi

# ThreadSanitizer with clang (Debian's libclang-rt): the hosted real-time tests (the guard's hooks
# left out, so they run their threads for the sanitizer alone), the conformance suite, and every
# window test: the editor open while audio runs and another thread automates every parameter, as a
# validator's editor automation does, in both formats.
if [ "$which" = tsan ] || [ "$which" = all ]; then
    CC=clang CXX=clang++ cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
          -DCMAKE_C_FLAGS="-fsanitize=thread $common" -DCMAKE_CXX_FLAGS="-fsanitize=thread $common" \
          -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread -DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=thread \
          -DCMAKE_MODULE_LINKER_FLAGS=-fsanitize=thread \
          -DTARSEL_REALTIME_TESTS=ON -DTARSEL_REALTIME_COUNTING=OFF -DTARSEL_ONSCREEN_TEST_TIMEOUT=600
    cmake --build build-tsan -j "$(nproc)"
    TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/tests/tsan-suppressions.txt" \
        ctest --test-dir build-tsan --output-on-failure -j "$(nproc)" \
              -R "^hosted\\.|Conformance|EditorWindow|Lv2Window|EditorGestures|EditorUnderAutomation|PresetWindows|Compression"
fi
