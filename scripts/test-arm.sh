#!/usr/bin/env bash
# Cross-builds the project for ARCH in build-arm-ARCH and runs the test suite
# under qemu-user, each test once. Arguments after ARCH go to ctest (e.g.
# -R Record). Installs what is missing first: the desk's build tools and
# libraries, the page's chart library, the cross toolchain, qemu-user and
# the libraries of ARCH.
# Usage: scripts/test-arm.sh armhf|arm64 [ctest args...]
# (aarch64 and armv7l are taken for arm64 and armhf)
set -euo pipefail

usage() {
  echo "usage: $0 armhf|arm64 [ctest args...]" >&2
  exit 2
}

[ $# -ge 1 ] || usage
arch=$1
shift
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/lib/arm-arch.sh"
. "$root/scripts/lib/build-generator.sh"
debian_arch "$arch" && arm_arch "$arch" || usage
build=$root/build-arm-$arch
jobs=$(nproc)

bash "$root/scripts/install-desk-deps.sh"
bash "$root/scripts/install-arm-deps.sh"

started=$SECONDS
trap 'echo "$arch: total $((SECONDS - started)) s"' EXIT
build_generator "$build"
# The emulated suite runs no benchmark, and its reports need only file and line.
cmake -S "$root" -B "$build" "${generator[@]}" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/$triplet.cmake" \
  -DKTO_BENCHMARKS=OFF -DKTO_DEBUG_INFO=lines
cmake --build "$build" -j "$jobs"
echo "$arch: configure+build $((SECONDS - started)) s"
tests_started=$SECONDS
ctest --test-dir "$build" --output-on-failure -j "$jobs" "$@"
echo "$arch: tests $((SECONDS - tests_started)) s"
