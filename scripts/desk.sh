#!/usr/bin/env bash
# Runs the plug-in on a desk: installs the dependencies, builds ktohost and
# ktosim (Release, in build-desk, showing the build's progress) and runs
# ktohost. Without arguments it runs one device on the built-in BACnet/IP
# simulator until Ctrl-C; any arguments go to ktohost (scripts/desk.sh
# --help lists them). --help and --version are answered at once when a
# build is there.
#
# ktohost runs in build-desk/desk, which holds the history
# (ktohost-history.db, so a second run restores the cache) and ini/, the
# example signal definitions that evaluation mode 1 looks for. Relative paths
# given to --settings, --history, --events, --plugin, --site, --ini and
# --check-settings are taken from where the script was started. A run has its live page at
# http://127.0.0.1:8470/ unless --http is given: the same address from run
# to run, so that a page left open follows the next run. When another
# program holds that port the script says so and the page takes a free one
# (ktohost prints its address).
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
echo "desk.sh: building ktohost and ktosim in $build"
. scripts/lib/build-generator.sh
build_generator "$build"
cmake -S . -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target ktohost ktosim

mkdir -p "$build/desk"
ln -sfn "$root/examples/ini" "$build/desk/ini"

# A path relative to where the script was started.
from_caller() {
  case $1 in /*) printf '%s' "$1" ;; *) printf '%s' "$caller/$1" ;; esac
}

page_port=8470
# Whether something listens on the loopback port.
port_taken() {
  (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

args=()
page=(--http "127.0.0.1:$page_port")
while [ $# -gt 0 ]; do
  case $1 in
    # A page of its own, or a command that runs no devices (one mode per
    # command line: the page belongs to a run).
    --http|--http=*|--discover|--history-dump|-h|--help|--version)
      page=()
      args+=("$1") ;;
    --check-settings)
      page=()
      args+=("$1")
      if [ $# -gt 1 ]; then
        shift
        args+=("$(from_caller "$1")")
      fi ;;
    --check-settings=*)
      page=()
      args+=("${1%%=*}=$(from_caller "${1#*=}")") ;;
    --settings|--history|--events|--plugin|--site|--ini)
      args+=("$1")
      if [ $# -gt 1 ]; then
        shift
        args+=("$(from_caller "$1")")
      fi ;;
    --settings=*|--history=*|--events=*|--plugin=*|--site=*|--ini=*)
      args+=("${1%%=*}=$(from_caller "${1#*=}")") ;;
    *) args+=("$1") ;;
  esac
  shift
done
if [ ${#page[@]} -gt 0 ] && port_taken "$page_port"; then
  echo "desk.sh: 127.0.0.1:$page_port is taken (another desk run?); the page goes to a free port instead"
  page=(--http 127.0.0.1:0)
fi
cd "$build/desk"
exec "$ktohost" "${page[@]}" "${args[@]}"
