#!/bin/sh
# Runs a command when every named tool is on PATH; exits 77 (the skip code
# the CTest tests declare) when one is missing.
# Usage: run_if_present.sh TOOL... -- COMMAND [ARGUMENT...]
while [ "$#" -gt 0 ] && [ "$1" != "--" ]; do
  if ! command -v "$1" >/dev/null 2>&1; then
    echo "skipped: $1 is not installed (scripts/install-interop-deps.sh installs it)"
    exit 77
  fi
  shift
done
[ "$1" = "--" ] && shift
exec "$@"
