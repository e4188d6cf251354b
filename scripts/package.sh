#!/usr/bin/env bash
# Builds the Debian packages of the plug-in and of the desk tools for each
# architecture named (amd64, armhf, arm64; all three when none is named; the
# older names x86-64, aarch64 and armv7l are taken too) into dist/:
# hzqr-tvkprobe3_VERSION_ARCH.deb and hzqr-tvkprobe3-desk-tools_VERSION_ARCH.deb.
#
# Each architecture builds in build-package-ARCH without the tests and the
# benchmarks, which no package holds. With --reuse-test-builds it packages
# the folders that scripts/test.sh (build) and scripts/test-arm.sh
# (build-arm-ARCH) build instead, so that CI builds each architecture once.
# Each step is named as it starts, and each target as it is linked; the
# full output goes to BUILD/package.log.
# Usage: scripts/package.sh [--reuse-test-builds] [amd64|armhf|arm64 ...]
set -euo pipefail

usage() {
  echo "usage: $0 [--reuse-test-builds] [amd64|armhf|arm64 ...]" >&2
  exit 2
}

root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/lib/arm-arch.sh"
. "$root/scripts/lib/build-generator.sh"
reuse=false
if [ "${1:-}" = --reuse-test-builds ]; then
  reuse=true
  shift
fi
[ $# -gt 0 ] || set -- amd64 armhf arm64
arches=()
cross=false
for name in "$@"; do
  debian_arch "$name" || usage
  arches+=("$arch")
  [ "$arch" = amd64 ] || cross=true
done

bash "$root/scripts/install-package-deps.sh"
! $cross || bash "$root/scripts/install-arm-deps.sh"
dist=$root/dist
mkdir -p "$dist"

# step ARCH WHAT COMMAND...: names the step, runs it with its output in the
# log, and shows the lines that say what was built; on failure, the log's end.
step() {
  local arch=$1 what=$2 status=0
  shift 2
  echo "$arch: $what"
  "$@" 2>&1 | tee -a "$log" |
    sed -nu -E "s/^(\[[^]]*\]) (Linking .*|Generating .*)$/$arch:   \1 \2/p
                s/^CPack: - package: (.*) generated\.$/$arch:   cpack made \1/p" || status=$?
  if [ "$status" -ne 0 ]; then
    tail -30 "$log"
    echo "$arch: $what failed, full output in $log" >&2
    exit 1
  fi
}

for arch in "${arches[@]}"; do
  started=$SECONDS
  configure=()
  if [ "$arch" = amd64 ]; then
    build=$root/build
    $reuse || { build=$root/build-package-amd64; configure+=(-DBUILD_TESTING=OFF -DKTO_BENCHMARKS=OFF); }
  else
    arm_arch "$arch"
    build=$root/build-arm-$arch
    $reuse || { build=$root/build-package-$arch; configure+=(-DBUILD_TESTING=OFF -DKTO_BENCHMARKS=OFF); }
    configure+=(-DCMAKE_TOOLCHAIN_FILE="$root/cmake/$triplet.cmake")
  fi
  [ -f "$build/CMakeCache.txt" ] || configure+=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
  build_generator "$build"
  rm -rf "$build/packages"
  mkdir -p "$build"
  log=$build/package.log
  : >"$log"
  step "$arch" "configuring ${build#"$root"/}" cmake -S "$root" -B "$build" "${generator[@]}" "${configure[@]}"
  step "$arch" "building in ${build#"$root"/} with $(nproc) jobs" cmake --build "$build" -j"$(nproc)"
  step "$arch" "packaging with cpack" bash -c 'cd "$1" && cpack -G DEB -B "$1/packages"' cpack "$build"
  for deb in "$build"/packages/*_"$arch".deb; do
    cp "$deb" "$dist/"
    echo "dist/$(basename "$deb"): $(stat -c %s "$deb") bytes"
  done
  echo "$arch: packages in $((SECONDS - started)) s"
done
