#!/usr/bin/env bash
# Cross-builds the project for ARCH in build-arm-ARCH and runs the test suite
# under qemu-user. Arguments after ARCH go to ctest (e.g. -R Record).
# Usage: scripts/test-arm.sh armhf|arm64 [ctest args...]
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
arm_arch "$arch" || usage
build=$root/build-arm-$arch
jobs=$(nproc)

started=$SECONDS
trap 'echo "$arch: total $((SECONDS - started)) s"' EXIT
cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/$triplet.cmake"
cmake --build "$build" -j "$jobs"
echo "$arch: configure+build $((SECONDS - started)) s"
tests_started=$SECONDS
# Under the emulator a failed test runs once more: a web-server test once aborted
# there with EDEADLK from a thread join, not seen on any native or sanitizer run.
ctest --test-dir "$build" --output-on-failure -j "$jobs" --repeat until-pass:2 "$@"
echo "$arch: tests $((SECONDS - tests_started)) s"
