#!/usr/bin/env bash
# Installs what the tests need, builds the plug-in, the stand-in host, the
# tools and the tests, and runs the whole test suite.
#   scripts/test.sh [BUILD_DIR] [extra CMake arguments...]
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib/build-generator.sh

build=${1:-build}
shift || true

bash scripts/install-test-deps.sh
bash scripts/install-interop-deps.sh
bash scripts/install-browser-test-deps.sh
build_generator "$build"
cmake -S . -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build "$build" -j"$(nproc)"
ctest --test-dir "$build" --output-on-failure -j"$(( $(nproc) > 8 ? $(nproc) : 8 ))"
