#!/usr/bin/env bash
# Builds the fuzz targets of tests/fuzz with Clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) and runs each for SECONDS on its corpus, as
# many side by side as there are processors (KTO_FUZZ_JOBS sets another
# number).
#   scripts/fuzz.sh [SECONDS] [TARGET...]      (default: 60 s, every target)
# Names each target as it is linked and as it starts, and prints its line
# (executions, executions per second) as it ends. Exits 1 when any target
# finds a fault; the input that found it is kept in BUILD/findings/TARGET/
# (BUILD: $KTO_FUZZ_BUILD, default build-fuzz).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib/build-generator.sh

seconds=${1:-60}
shift || true
# Absolute: some targets change their working directory.
build=$(realpath -m "${KTO_FUZZ_BUILD:-build-fuzz}")
jobs=${KTO_FUZZ_JOBS:-$(nproc)}
all=(answer_decoder discovery_decoder request_decoder simulator_datagram init_setting_template
     init_setting_plugin signal_file load_from_cache history_open settings_check
     page_request printable_text network_layer_decoder)
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=("${all[@]}")
for target in "${targets[@]}"; do
  [ -d "tests/fuzz/corpus/$target" ] || { echo "fuzz.sh: no target '$target'" >&2; exit 2; }
done

bash scripts/install-desk-deps.sh
bash scripts/install-fuzz-deps.sh
mkdir -p "$build"
log=$build/build.log
echo "fuzz.sh: building the fuzz targets with clang++-14 in $build (output in $log)"
build_generator "$build"
if ! { cmake -S . -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
         -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 -DKTO_FUZZ=ON -DBUILD_TESTING=OFF &&
       cmake --build "$build" --target fuzz_targets -j"$(nproc)"; } 2>&1 |
     tee "$log" | sed -nu -E 's|^(\[[^]]*\]) Linking .*[ /]([^ /]+)$|fuzz.sh:   \1 linked \2|p'; then
  tail -30 "$log"
  echo "fuzz.sh: the build failed, full output in $log" >&2
  exit 1
fi

# Scratch files (signal files, history databases) go to memory where it can.
[ -d /dev/shm ] && [ -w /dev/shm ] && export TMPDIR=/dev/shm
export UBSAN_OPTIONS=print_stacktrace=1

# fuzz TARGET: runs one target; its line is printed when it ends, its status
# kept in BUILD/logs/TARGET.status.
fuzz() {
  local target=$1 status=ok
  local seeds=$PWD/tests/fuzz/corpus/$target work=$build/corpus/$target
  local findings=$build/findings/$target log=$build/logs/$target.log
  mkdir -p "$work" "$findings" "$(dirname "$log")"
  rm -f "$build/logs/$target.status"
  # New inputs go to the first folder; the checked-in seeds stay as they are.
  "$build/tests/fuzz/${target}_fuzz" "$work" "$seeds" -max_total_time="$seconds" \
    -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$findings/" >"$log" 2>&1 || status=FAULT
  echo "$status" >"$build/logs/$target.status"
  local runs rate
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
  printf '%-22s %-5s %12s runs %8s runs/s\n' "$target" "$status" "${runs:-?}" "${rate:-?}"
}

echo "fuzz.sh: running ${#targets[@]} target(s) for $seconds s each, $jobs at a time"
running=0
for target in "${targets[@]}"; do
  if [ "$running" -ge "$jobs" ]; then
    wait -n
    running=$((running - 1))
  fi
  echo "fuzz.sh:   started $target"
  fuzz "$target" &
  running=$((running + 1))
done
wait

failed=()
for target in "${targets[@]}"; do
  [ "$(cat "$build/logs/$target.status")" = ok ] || failed+=("$target")
done
if [ ${#failed[@]} -gt 0 ]; then
  for target in "${failed[@]}"; do
    echo "--- $target: $build/logs/$target.log" >&2
    tail -n 40 "$build/logs/$target.log" >&2
  done
  exit 1
fi
