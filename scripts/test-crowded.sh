#!/usr/bin/env bash
# Runs the built suite once more while another process holds 24 000 UDP
# sockets on loopback, as on a busy machine: no test may depend on the
# machine's other users.
#   scripts/test-crowded.sh [BUILD_DIR] [SOCKETS]
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build}
sockets=${2:-24000}

coproc crowd { exec "$build/tests/udp_crowd" "$sockets"; }
read -r ready <&"${crowd[0]}" || { echo "udp_crowd did not start" >&2; exit 1; }
[ "$ready" = ready ] || { echo "udp_crowd: $ready" >&2; exit 1; }
echo "holding $sockets UDP sockets on loopback (pid $crowd_PID)"
status=0
ctest --test-dir "$build" --output-on-failure -j"$(( $(nproc) > 8 ? $(nproc) : 8 ))" || status=$?
exec {crowd[1]}>&-
wait "$crowd_PID" || true
exit "$status"
