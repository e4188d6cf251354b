#!/usr/bin/env bash
# Installs the chart library of ktohost's live page: Node.js and npm when
# missing, then uPlot from runner/web's lock file (npm ci). The build puts
# the installed file into ktohost. Idempotent.
set -euo pipefail

web=$(cd "$(dirname "$0")/../runner/web" && pwd)

packages=()
command -v node >/dev/null 2>&1 || packages+=(nodejs)
command -v npm >/dev/null 2>&1 || packages+=(npm)
if [ ${#packages[@]} -gt 0 ]; then
  as_root=()
  [ "$(id -u)" -eq 0 ] || as_root=(sudo)
  echo "installing: ${packages[*]}"
  "${as_root[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends \
    "${packages[@]}" >/dev/null
fi

if [ ! -f "$web/node_modules/uplot/dist/uPlot.iife.min.js" ]; then
  (cd "$web" && npm ci --no-audit --no-fund --loglevel=error)
fi
