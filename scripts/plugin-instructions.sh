#!/usr/bin/env bash
# The plug-in's own instructions per round, as bench/plugin_instructions
# counts them: on amd64 with callgrind (1 and 11 rounds, against the
# snprintf reference, about 1 minute; needs valgrind), on armhf or arm64 in
# qemu-user's execution log (one run of 11 rounds, one and two devices,
# about 1 minute). Builds RelWithDebInfo, the project's default, in build
# (amd64) and build-footprint-ARCH, without the tests; the emulated count
# runs the cross-built workload from the native program.
# Usage: scripts/plugin-instructions.sh [amd64|armhf|arm64 ...]   (default: amd64 armhf)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/lib/arm-arch.sh"
. "$root/scripts/lib/build-generator.sh"
jobs=$(( $(nproc) > 8 ? 8 : $(nproc) ))
[ $# -gt 0 ] || set -- amd64 armhf

native=$root/build
build_generator "$native"
cmake -S "$root" -B "$native" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$native" -j "$jobs" --target plugin_instructions hzqr_tvkprobe3 >/dev/null

for name in "$@"; do
  debian_arch "$name" || { echo "usage: $0 [amd64|armhf|arm64 ...]" >&2; exit 2; }
  echo "== $arch"
  if [ "$arch" = amd64 ]; then
    "$native/bench/plugin_instructions"
    continue
  fi
  arm_arch "$arch"
  build=$root/build-footprint-$arch
  build_generator "$build"
  cmake -S "$root" -B "$build" "${generator[@]}" -DBUILD_TESTING=OFF -DKTO_BENCHMARKS=ON \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_TOOLCHAIN_FILE="$root/cmake/$triplet.cmake" >/dev/null
  cmake --build "$build" -j "$jobs" --target plugin_instructions hzqr_tvkprobe3 >/dev/null
  "$native/bench/plugin_instructions" --emulated "${emulator[0]}" "$triplet-nm" \
    "$build/bench/plugin_instructions" "$build/plugin/hzqr_tvkprobe3.so"
done
