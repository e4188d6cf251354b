#!/usr/bin/env bash
# Footprint report of the plug-in for amd64, armhf and arm64 (or the
# architectures named as arguments; x86-64, aarch64 and armv7l are taken
# too): stripped size, needed libraries, what
# takes the space, and the memory each device costs in the stand-in host
# (bench/device_footprint, run under qemu-user for ARM).
# Builds in build-footprint-ARCH without the tests, as BUILD_TYPE
# (RelWithDebInfo, the project's default, when unset).
# Usage: scripts/footprint.sh [amd64|armhf|arm64 ...]
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/lib/arm-arch.sh"
jobs=$(nproc)
build_type=${BUILD_TYPE:-RelWithDebInfo}
device_counts=(0 100 1000)
[ $# -gt 0 ] || set -- amd64 armhf arm64

for name in "$@"; do
  debian_arch "$name" || { echo "usage: $0 [amd64|armhf|arm64 ...]" >&2; exit 2; }
  triplet="" emulator=() prefix=""
  if [ "$arch" != amd64 ]; then
    arm_arch "$arch"
    prefix=$triplet-
  fi
  build=$root/build-footprint-$arch
  configure=(-DBUILD_TESTING=OFF -DKTO_BENCHMARKS=ON -DCMAKE_BUILD_TYPE="$build_type")
  [ -z "$triplet" ] || configure+=(-DCMAKE_TOOLCHAIN_FILE="$root/cmake/$triplet.cmake")
  mkdir -p "$build"
  log=$build/footprint-build.log
  if ! { cmake -S "$root" -B "$build" "${configure[@]}" &&
         cmake --build "$build" -j "$jobs" --target hzqr_tvkprobe3 device_footprint; } >"$log" 2>&1; then
    tail -30 "$log"
    echo "$arch: build failed, full output in $log" >&2
    exit 1
  fi

  plugin=$build/plugin/hzqr_tvkprobe3.so
  stripped=$build/hzqr_tvkprobe3.stripped.so
  "${prefix}strip" --strip-all -o "$stripped" "$plugin"
  bytes=$(stat -c %s "$stripped")
  kib=$(( (bytes + 1023) / 1024 ))
  budget_kib=256
  [ "$arch" != armhf ] || budget_kib=64
  verdict="within"
  [ "$kib" -lt "$budget_kib" ] || verdict="OVER"

  echo "== $arch ($build_type)"
  echo "stripped size: $bytes bytes ($kib KiB, $verdict the $budget_kib KiB budget); as built: $(stat -c %s "$plugin") bytes"
  echo "needed libraries:"
  readelf -d "$stripped" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/  \1/p'
  echo "newest symbol versions it needs (the unit's runtime must have them):"
  readelf -V -W "$stripped" | sed -n '/\.gnu\.version_r/,$p' | grep -oE 'Name: [A-Z]+_[0-9.]+' |
    awk '{ print $2 }' | sort -V | awk -F_ '{ newest[$1] = $0 } END { for (n in newest) print "  " newest[n] }' | sort
  echo "largest sections (bytes):"
  "${prefix}size" -A "$stripped" | awk 'NR > 2 && $2 > 0 && $1 != "Total" { print $2, $1 }' |
    sort -rn | awk 'NR <= 8 { printf "  %8d %s\n", $1, $2 }'
  echo "code and data by origin (bytes):"
  "${prefix}nm" --size-sort -C -t d "$plugin" | "$root/scripts/symbol-origins.awk" |
    sort -rn | awk -F '\t' '{ printf "  %8d %s\n", $1, $2 }'
  echo "largest symbols (bytes):"
  "${prefix}nm" --size-sort -r -C -t d "$plugin" |
    awk 'NR <= 10 { size = $1 + 0; $1 = ""; $2 = ""; sub(/^  /, ""); printf "  %8d %.100s\n", size, $0 }'
  echo "memory per device in the stand-in host:"
  for count in "${device_counts[@]}"; do
    timeout 300 "${emulator[@]}" "$build/bench/device_footprint" "$plugin" "$count" | grep '^devices=' | sed 's/^/  /' ||
      echo "  devices=$count: run failed"
  done
  [ -z "$triplet" ] || echo "  (under ${emulator[0]}: VmRSS and VmSize are the emulator's, heap is the target's own)"
done
