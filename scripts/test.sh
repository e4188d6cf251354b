#!/usr/bin/env bash
# Installs the dependencies, builds the plug-in, the stand-in host and the
# tests, and runs the whole test suite.
#   scripts/test.sh [BUILD_DIR] [extra CMake arguments...]
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build}
shift || true

bash scripts/install-deps.sh
bash scripts/install-interop-deps.sh
bash scripts/install-page-deps.sh
bash scripts/install-browser-test-deps.sh
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build "$build" -j"$(nproc)"
ctest --test-dir "$build" --output-on-failure -j"$(( $(nproc) > 8 ? $(nproc) : 8 ))"
