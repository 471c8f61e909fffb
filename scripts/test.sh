#!/usr/bin/env bash
# Checks the layout of every C++ file first (an unformatted one fails at once, before the build),
# installs what the tests need (Ardour too, for the session tests of both formats), builds
# everything and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/check-format.sh
scripts/install-deps.sh
scripts/install-deps.sh ardour

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$(nproc)"
ctest --test-dir build --output-on-failure -j "$(nproc)"
