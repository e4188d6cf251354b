#!/usr/bin/env bash
# Runs the plug-in on a desk: installs the dependencies, builds ktohost and
# ktosim (Release, in build-desk, showing the build's progress) and runs
# ktohost. Without arguments it runs 3 rounds on the built-in BACnet/IP
# simulator; any arguments go to ktohost instead (scripts/desk.sh --help
# lists them). --help and --version are answered at once when a build is
# there.
#
# ktohost runs in build-desk/desk, which holds the history
# (ktohost-history.db, so a second run restores the cache) and ini/, the
# example signal definitions that evaluation mode 1 looks for. Relative paths
# given to --settings, --history, --events and --plugin are taken from where
# the script was started. The live page is on at a free loopback port
# (ktohost prints its address) unless --http is given.
set -euo pipefail
caller=$PWD
cd "$(dirname "$0")/.."
root=$PWD
build=$root/build-desk
ktohost=$build/runner/ktohost

case ${1:-} in
  -h|--help|--version)
    if [ -x "$ktohost" ] && [ -x "$build/bacnet/ktosim" ]; then exec "$ktohost" "$@"; fi ;;
esac

bash scripts/install-desk-deps.sh
bash scripts/install-page-deps.sh
echo "desk.sh: building ktohost and ktosim in $build"
. scripts/lib/build-generator.sh
build_generator "$build"
cmake -S . -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target ktohost ktosim

mkdir -p "$build/desk"
ln -sfn "$root/examples/ini" "$build/desk/ini"
[ $# -gt 0 ] || set -- --rounds 3

# A path relative to where the script was started.
from_caller() {
  case $1 in /*) printf '%s' "$1" ;; *) printf '%s' "$caller/$1" ;; esac
}

args=()
page=(--http 127.0.0.1:0)
while [ $# -gt 0 ]; do
  case $1 in
    --http|--http=*)
      page=()
      args+=("$1") ;;
    --discover|--history-dump|--check-settings|--check-settings=*)
      # One mode per command line: the page belongs to a run.
      page=()
      args+=("$1") ;;
    --settings|--history|--events|--plugin)
      args+=("$1")
      if [ $# -gt 1 ]; then
        shift
        args+=("$(from_caller "$1")")
      fi ;;
    --settings=*|--history=*|--events=*|--plugin=*)
      args+=("${1%%=*}=$(from_caller "${1#*=}")") ;;
    *) args+=("$1") ;;
  esac
  shift
done
cd "$build/desk"
exec "$ktohost" "${page[@]}" "${args[@]}"
