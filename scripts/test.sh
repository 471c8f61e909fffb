#!/usr/bin/env bash
# Checks the layout of every C++ file first (an unformatted one fails at once, before the build),
# installs what the tests need (Ardour too, for the session tests of both formats), builds
# everything and runs every test.
# With --debug, builds and runs them in build-debug with the framework's assertions and leak
# detector on instead: a test fails on any assertion or leak they report (CI runs both).
set -euo pipefail
cd "$(dirname "$0")/.."

build=build
type=Release

if [ "${1:-}" = --debug ]; then
    build=build-debug
    type=Debug
elif [ $# -gt 0 ]; then
    echo "usage: scripts/test.sh [--debug]" >&2
    exit 2
fi

scripts/check-format.sh
scripts/install-deps.sh
scripts/install-deps.sh ardour

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="$type"
cmake --build "$build" -j "$(nproc)"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
