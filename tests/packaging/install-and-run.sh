#!/usr/bin/env bash
# Installs BUILD_DIR with `cmake --install` into a fresh temporary prefix and
# runs the installed ktohost from there (run-relocated.sh).
# Usage: install-and-run.sh BUILD_DIR [EMULATOR...]
set -euo pipefail

build=$1
shift
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
bash "$(dirname "$0")/run-relocated.sh" "$prefix" "$@"
