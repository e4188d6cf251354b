#!/usr/bin/env bash
# Runs PREFIX/bin/ktohost (under the emulator command given after PREFIX, if
# any) from an empty folder without --plugin or --settings: it must take the
# plug-in and the default settings from the installed layout under PREFIX,
# wherever PREFIX is, and complete one round on its built-in simulator. Then
# ktosim must start from there too (its private libraries resolve).
# Usage: run-relocated.sh PREFIX [EMULATOR...]
set -euo pipefail

prefix=$(cd "$1" && pwd -P)
shift
emulator=("$@")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

fail() {
  echo "run-relocated ($prefix): $*" >&2
  exit 1
}

help=$(timeout 60 "${emulator[@]}" "$prefix/bin/ktohost" --help) || fail "ktohost --help failed"
layout=$(tail -n 1 <<<"$help")
case $layout in
  "Defaults from the installed layout: plug-in $prefix/"*"/hzqr_tvkprobe3.so, examples $prefix/"*) ;;
  *) fail "ktohost --help does not name the installed layout under the prefix: $layout" ;;
esac

run=$(timeout 120 "${emulator[@]}" "$prefix/bin/ktohost" --rounds 1 2>&1) ||
  fail "ktohost --rounds 1 failed: $run"
for line in "^host: history \./ktohost-history\.db, settings $prefix/.*/settings-mode5\.json$" \
            "^host: device 1 SendSP 5156: data id 1, values " \
            "^host: every device completed 1 round\(s\); stopped$"; do
  grep -qE "$line" <<<"$run" || fail "no line matching $line in: $run"
done

timeout 60 "${emulator[@]}" "$prefix/bin/ktosim" --help >/dev/null || fail "ktosim --help failed"
echo "relocated ktohost ran one round from $prefix"
