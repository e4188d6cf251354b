#!/usr/bin/env bash
# Builds the Debian packages of the plug-in and of the desk tools for each
# architecture named (amd64, armhf, arm64; all three when none is named)
# into dist/: hzqr-tvkprobe3_VERSION_ARCH.deb and
# hzqr-tvkprobe3-desk-tools_VERSION_ARCH.deb.
#
# Each architecture builds in build-package-ARCH without the tests. With
# --reuse-test-builds it packages the folders that scripts/test.sh (build)
# and scripts/test-arm.sh (build-arm-ARCH) build instead, so that CI builds
# each architecture once.
# Usage: scripts/package.sh [--reuse-test-builds] [amd64|armhf|arm64 ...]
set -euo pipefail

usage() {
  echo "usage: $0 [--reuse-test-builds] [amd64|armhf|arm64 ...]" >&2
  exit 2
}

root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/lib/arm-arch.sh"
reuse=false
if [ "${1:-}" = --reuse-test-builds ]; then
  reuse=true
  shift
fi
[ $# -gt 0 ] || set -- amd64 armhf arm64
cross=false
for arch in "$@"; do
  [ "$arch" = amd64 ] || { arm_arch "$arch" || usage; cross=true; }
done

bash "$root/scripts/install-deps.sh"
bash "$root/scripts/install-page-deps.sh"
! $cross || bash "$root/scripts/install-arm-deps.sh"
dist=$root/dist
mkdir -p "$dist"

for arch in "$@"; do
  started=$SECONDS
  configure=()
  if [ "$arch" = amd64 ]; then
    build=$root/build
    $reuse || { build=$root/build-package-amd64; configure+=(-DBUILD_TESTING=OFF); }
  else
    arm_arch "$arch"
    build=$root/build-arm-$arch
    $reuse || { build=$root/build-package-$arch; configure+=(-DBUILD_TESTING=OFF); }
    configure+=(-DCMAKE_TOOLCHAIN_FILE="$root/cmake/$triplet.cmake")
  fi
  [ -f "$build/CMakeCache.txt" ] || configure+=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
  rm -rf "$build/packages"
  mkdir -p "$build"
  log=$build/package.log
  if ! { cmake -S "$root" -B "$build" "${configure[@]}" &&
         cmake --build "$build" -j"$(nproc)" &&
         (cd "$build" && cpack -G DEB -B "$build/packages"); } >"$log" 2>&1; then
    tail -30 "$log"
    echo "$arch: packaging failed, full output in $log" >&2
    exit 1
  fi
  for deb in "$build"/packages/*_"$arch".deb; do
    cp "$deb" "$dist/"
    echo "dist/$(basename "$deb"): $(stat -c %s "$deb") bytes"
  done
  echo "$arch: packages in $((SECONDS - started)) s"
done
