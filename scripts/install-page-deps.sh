#!/usr/bin/env bash
# Installs the chart library of ktohost's live page: Node.js and npm when
# missing, then uPlot from runner/web's lock file (npm ci). The build puts
# the installed file into ktohost. Idempotent.
set -euo pipefail
. "$(dirname "$0")/lib/apt-install.sh"

web=$(cd "$(dirname "$0")/../runner/web" && pwd)

install_missing $(node_tools)

if [ ! -f "$web/node_modules/uplot/dist/uPlot.iife.min.js" ]; then
  (cd "$web" && npm ci --no-audit --no-fund --loglevel=error)
fi
