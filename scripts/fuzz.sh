#!/usr/bin/env bash
# Builds the fuzz targets of tests/fuzz with Clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) and runs each for SECONDS on its corpus.
#   scripts/fuzz.sh [SECONDS] [TARGET...]      (default: 60 s, every target)
# Exits 1 when any target finds a fault; the input that found it is kept in
# BUILD/findings/TARGET/ (BUILD: $KTO_FUZZ_BUILD, default build-fuzz).
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
shift || true
# Absolute: some targets change their working directory.
build=$(realpath -m "${KTO_FUZZ_BUILD:-build-fuzz}")
all=(answer_decoder discovery_decoder request_decoder simulator_datagram init_setting_template
     init_setting_plugin signal_file load_from_cache history_open settings_check request_head)
# page_request runs when named: under its sanitizers a connection of it now
# and then stalls for 8 s (docs/fuzzing.md), not yet understood.
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=("${all[@]}")

bash scripts/install-deps.sh
bash scripts/install-fuzz-deps.sh
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang-14 \
  -DCMAKE_CXX_COMPILER=clang++-14 -DKTO_FUZZ=ON -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" --target fuzz_targets -j"$(nproc)" >/dev/null

# Scratch files (signal files, history databases) go to memory where it can.
[ -d /dev/shm ] && [ -w /dev/shm ] && export TMPDIR=/dev/shm
export UBSAN_OPTIONS=print_stacktrace=1

failed=()
for target in "${targets[@]}"; do
  seeds=$PWD/tests/fuzz/corpus/$target
  [ -d "$seeds" ] || { echo "fuzz.sh: no target '$target'" >&2; exit 2; }
  work=$build/corpus/$target
  findings=$build/findings/$target
  log=$build/logs/$target.log
  mkdir -p "$work" "$findings" "$(dirname "$log")"
  # New inputs go to the first folder; the checked-in seeds stay as they are.
  if "$build/tests/fuzz/${target}_fuzz" "$work" "$seeds" -max_total_time="$seconds" \
       -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
       -artifact_prefix="$findings/" >"$log" 2>&1; then
    status=ok
  else
    status=FAULT
    failed+=("$target")
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
  printf '%-22s %-5s %12s runs %8s runs/s\n' "$target" "$status" "${runs:-?}" "${rate:-?}"
done

if [ ${#failed[@]} -gt 0 ]; then
  for target in "${failed[@]}"; do
    echo "--- $target: $build/logs/$target.log" >&2
    tail -n 40 "$build/logs/$target.log" >&2
  done
  exit 1
fi
