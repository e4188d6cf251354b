#!/usr/bin/env bash
# Checks the Debian packages in dist/ (scripts/package.sh) for each
# architecture named (amd64, armhf, arm64; all three when none is named):
#   - lintian reports no error and no warning;
#   - each package holds exactly the expected files, and the expected
#     dependencies;
#   - the packaged plug-in is built for the architecture, stripped, within
#     the footprint budget, and exports get_providers as its only plain
#     function;
#   - ktohost extracted from the two packages into a temporary root (under
#     qemu-user for ARM) finds the extracted plug-in by itself and runs a
#     round (run-relocated.sh).
# Usage: tests/packaging/check-packages.sh [amd64|armhf|arm64 ...]
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
. "$root/scripts/lib/arm-arch.sh"
# The footprint budget of the stripped plug-in; the armhf units have the
# least room, and their plug-in is held to 64 KiB.
budget_bytes() {
  case $1 in
    armhf) echo $((64 * 1024)) ;;
    *) echo $((256 * 1024)) ;;
  esac
}
version=$(sed -n 's/^project([^ ]* VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
plugin_package=hzqr-tvkprobe3
desk_package=hzqr-tvkprobe3-desk-tools
[ $# -gt 0 ] || set -- amd64 armhf arm64

failures=0
fail() {
  echo "FAIL $arch: $*" >&2
  failures=$((failures + 1))
}

# The files (not folders) a package must hold, one a line, sorted.
expected_plugin_files() {
  echo "./usr/lib/$triplet/kto/plugins/hzqr_tvkprobe3.so"
  echo "./usr/share/doc/$plugin_package/README.md"
  echo "./usr/share/doc/$plugin_package/changelog.gz"
  echo "./usr/share/doc/$plugin_package/copyright"
  (cd "$root" && find docs -type f) | sed "s|^|./usr/share/doc/$plugin_package/|"
  (cd "$root/examples" && find . -type f \( -name '*.json' -o -name '*.ini' \)) |
    sed "s|^\./|./usr/share/$plugin_package/examples/|"
}
expected_desk_files() {
  printf '%s\n' ./usr/bin/ktohost ./usr/bin/ktosim \
    "./usr/lib/$triplet/kto/libktobacnet.so" "./usr/lib/$triplet/kto/libktohostsim.so" \
    "./usr/share/doc/$desk_package/changelog.gz" "./usr/share/doc/$desk_package/copyright" \
    ./usr/share/man/man1/ktohost.1.gz ./usr/share/man/man1/ktosim.1.gz
}

check_files() {
  local deb=$1 expected=$2 actual
  actual=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | sort)
  diff <(sort <<<"$expected") <(echo "$actual") >/dev/null ||
    fail "$(basename "$deb") files differ from the expected ones:
$(diff <(sort <<<"$expected") <(echo "$actual") || true)"
}

check_depends() {
  local deb=$1 depends
  depends=$(dpkg-deb -f "$deb" Depends)
  shift
  for wanted in "$@"; do
    grep -qE "(^|, )$wanted( |,|$)" <<<"$depends" || fail "$(basename "$deb") does not depend on $wanted: $depends"
  done
}

check_plugin_binary() {
  local so=$1 machine=$2 bytes exports budget
  readelf -h "$so" | grep -qE "Machine: +$machine\$" ||
    fail "plug-in machine is not $machine: $(readelf -h "$so" | grep Machine)"
  ! readelf -S -W "$so" | grep -qE '\.(symtab|debug_info) ' || fail "plug-in is not stripped"
  bytes=$(stat -c %s "$so")
  budget=$(budget_bytes "$arch")
  [ "$bytes" -le "$budget" ] || fail "plug-in is $bytes bytes, over the $budget-byte budget"
  exports=$(readelf --dyn-syms -W "$so" |
    awk '$1 ~ /:$/ && $4 == "FUNC" && $7 != "UND" && $8 !~ /^_Z/ { sub(/@.*/, "", $8); print $8 }' | sort -u)
  [ "$exports" = get_providers ] || fail "plug-in exports plain functions other than get_providers: $exports"
  echo "$arch: plug-in $bytes bytes stripped, machine $machine, exports $exports"
}

for arch in "$@"; do
  case $arch in
    amd64) triplet=x86_64-linux-gnu emulator=() machine="Advanced Micro Devices X86-64" ;;
    armhf) arm_arch "$arch"; machine=ARM ;;
    arm64) arm_arch "$arch"; machine=AArch64 ;;
    *) echo "usage: $0 [amd64|armhf|arm64 ...]" >&2; exit 2 ;;
  esac
  plugin_deb=$root/dist/${plugin_package}_${version}_$arch.deb
  desk_deb=$root/dist/${desk_package}_${version}_$arch.deb
  for deb in "$plugin_deb" "$desk_deb"; do
    [ -f "$deb" ] || { fail "missing $deb (scripts/package.sh $arch builds it)"; continue 2; }
    echo "$arch: $(basename "$deb") $(stat -c %s "$deb") bytes, installed size $(dpkg-deb -f "$deb" Installed-Size) KiB"
  done

  report=$(lintian --fail-on error,warning "$plugin_deb" "$desk_deb" 2>&1) ||
    fail "lintian: $(grep -E '^[EW]: ' <<<"$report" || echo "$report")"

  check_files "$plugin_deb" "$(expected_plugin_files)"
  check_files "$desk_deb" "$(expected_desk_files)"
  check_depends "$plugin_deb" libc6 'libstdc\+\+6'
  ! dpkg-deb -f "$plugin_deb" Depends | grep -q jsoncpp ||
    fail "the plug-in depends on JsonCpp, which it must take from the host process"
  check_depends "$desk_deb" "$plugin_package \(= $version\)" libjsoncpp25 libsqlite3-0 libmicrohttpd12 \
    'libjs-chart\.js' libc6 'libstdc\+\+6'

  extracted=$(mktemp -d)
  dpkg-deb -x "$plugin_deb" "$extracted"
  dpkg-deb -x "$desk_deb" "$extracted"
  check_plugin_binary "$extracted/usr/lib/$triplet/kto/plugins/hzqr_tvkprobe3.so" "$machine"
  bash "$here/run-relocated.sh" "$extracted/usr" "${emulator[@]}" || fail "the extracted ktohost did not run"
  rm -rf "$extracted"
done

[ "$failures" -eq 0 ] || { echo "$failures package check(s) failed" >&2; exit 1; }
echo "package checks passed: $*"
