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

if [ "$which" = tsan ] || [ "$which" = all ]; then
    configure build-tsan "-fsanitize=thread"
    cmake --build build-tsan -j "$(nproc)"
    TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
        ctest --test-dir build-tsan --output-on-failure -R "Conformance|EditorWindow|Compression|Guard"
fi
