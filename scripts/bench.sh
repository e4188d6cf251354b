#!/usr/bin/env bash
# Builds Release in build-bench and runs bench/desk_bench with its default
# windows, RUNS times (default 1; about 6 minutes a run): the pass and cpu
# parts of all runs side by side, then the floor and scale parts one run
# after the other (several 10 000-device runs at once would pass the thread
# limit of a small machine), with at most 20 000 open files each, so that
# the 10 000-device point shows it runs within that limit. Each part's figures go to build-bench/bench-PART-N.txt;
# all of them are printed at the end, with the median and the range over the
# runs of each headline figure. Further arguments (not --parts) go to every
# desk_bench, e.g.
#   scripts/bench.sh 3
#   scripts/bench.sh 1 --devices 1000 --window 15
# The @bacnet-js/client figure needs node and tests/interop's packages.
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${1:-1}
shift || true
[[ $runs =~ ^[1-9][0-9]*$ ]] || { echo "usage: $0 [RUNS] [desk_bench options...]" >&2; exit 2; }

bash scripts/install-desk-deps.sh
bash scripts/install-interop-deps.sh
. scripts/lib/build-generator.sh
build_generator build-bench
cmake -S . -B build-bench "${generator[@]}" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build build-bench -j"$(nproc)" --target desk_bench >/dev/null

bench=build-bench/bench/desk_bench
status=0
run_part() {  # PART RUN
  local work=build-bench/bench-work-$2
  mkdir -p "$work"
  "$bench" --parts "$1" --work-dir "$work" "${@:3}" >"build-bench/bench-$1-$2.txt" 2>&1
}
pids=()
for run in $(seq "$runs"); do
  run_part pass,cpu "$run" "$@" &
  pids+=("$!")
done
for pid in "${pids[@]}"; do wait "$pid" || status=1; done
if [ "$(ulimit -Hn)" != unlimited ] && [ "$(ulimit -Hn)" -lt 20000 ]; then
  echo "bench.sh: the hard limit of open files is $(ulimit -Hn), below the 20 000 the 10 000-device point runs within" >&2
fi
for run in $(seq "$runs"); do
  (ulimit -n 20000 2>/dev/null || true; run_part floor,scale "$run" "$@") || status=1
done

echo "desk_bench on $(git rev-parse --short HEAD)$(git diff --quiet HEAD || echo ' with uncommitted changes'), $runs run(s), $(nproc) hardware threads, load average $(cut -d' ' -f1-3 /proc/loadavg)"
files=()
for run in $(seq "$runs"); do files+=("build-bench/bench-pass,cpu-$run.txt" "build-bench/bench-floor,scale-$run.txt"); done
for file in "${files[@]}"; do
  echo "--- $file"
  cat "$file"
done
[ "$runs" -gt 1 ] && awk -f scripts/lib/bench-summary.awk "${files[@]}"
exit $status
