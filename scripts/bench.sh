#!/usr/bin/env bash
# Builds Release in build-bench and runs bench/desk_bench with its default
# windows (about 4 minutes). RUNS (default 1) runs go side by side, each in
# a work folder of its own; each run's figures go to build-bench/bench-N.txt
# and are printed at the end. Further arguments go to desk_bench, e.g.
#   scripts/bench.sh 3
#   scripts/bench.sh 1 --parts scale --devices 1000 --window 15
# The @bacnet-js/client figure needs node and tests/interop's packages.
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${1:-1}
shift || true
[[ $runs =~ ^[1-9][0-9]*$ ]] || { echo "usage: $0 [RUNS] [desk_bench options...]" >&2; exit 2; }

bash scripts/install-deps.sh
bash scripts/install-interop-deps.sh
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build build-bench -j"$(nproc)" --target desk_bench >/dev/null

echo "desk_bench on $(git rev-parse --short HEAD)$(git diff --quiet HEAD || echo ' (with uncommitted changes)'), $runs run(s) side by side"
pids=()
for run in $(seq "$runs"); do
  work=build-bench/bench-work-$run
  mkdir -p "$work"
  build-bench/bench/desk_bench --work-dir "$work" "$@" >"build-bench/bench-$run.txt" 2>&1 &
  pids+=("$!")
done
status=0
for pid in "${pids[@]}"; do wait "$pid" || status=1; done
for run in $(seq "$runs"); do
  echo "--- run $run"
  cat "build-bench/bench-$run.txt"
done
exit $status
