#!/usr/bin/env bash
# Installs what the tests of ktohost's live page need on Debian 12: chromium
# (driven headless by puppeteer-core, pinned in tests/web's lock file) and
# Python's Prometheus client, whose parser reads /metrics. Idempotent.
set -euo pipefail

tests=$(cd "$(dirname "$0")/../tests/web" && pwd)

packages=(chromium python3-prometheus-client)
command -v node >/dev/null 2>&1 || packages+=(nodejs)
command -v npm >/dev/null 2>&1 || packages+=(npm)

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  as_root=()
  [ "$(id -u)" -eq 0 ] || as_root=(sudo)
  echo "installing: ${missing[*]}"
  "${as_root[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends \
    "${missing[@]}" >/dev/null
fi

if [ ! -d "$tests/node_modules/puppeteer-core" ]; then
  (cd "$tests" && npm ci --no-audit --no-fund --loglevel=error)
fi
