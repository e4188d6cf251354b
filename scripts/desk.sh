#!/usr/bin/env bash
# Runs the plug-in on a desk: installs the dependencies, builds (Release, in
# build-desk) and runs ktohost. Without arguments it runs 3 rounds on the
# built-in BACnet/IP simulator; any arguments go to ktohost instead
# (scripts/desk.sh --help lists them).
#
# ktohost runs in build-desk/desk, which holds the history
# (ktohost-history.db, so a second run restores the cache) and ini/, the
# example signal definitions that evaluation mode 1 looks for. Relative paths
# given to --settings, --history and --plugin are taken from where the script
# was started. The live page is on at a free loopback port (ktohost prints
# its address) unless --http is given.
set -euo pipefail
caller=$PWD
cd "$(dirname "$0")/.."
root=$PWD
build=$root/build-desk

bash scripts/install-deps.sh
bash scripts/install-page-deps.sh
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target ktohost >/dev/null

mkdir -p "$build/desk"
ln -sfn "$root/examples/ini" "$build/desk/ini"
[ $# -gt 0 ] || set -- --rounds 3
args=()
page=(--http 127.0.0.1:0)
while [ $# -gt 0 ]; do
  args+=("$1")
  case $1 in
    --http|--http=*) page=() ;;
    --settings|--history|--plugin)
      if [ $# -gt 1 ]; then
        shift
        case $1 in /*) args+=("$1") ;; *) args+=("$caller/$1") ;; esac
      fi ;;
  esac
  shift
done
cd "$build/desk"
exec "$build/runner/ktohost" "${page[@]}" "${args[@]}"
