#!/usr/bin/env bash
# Installs what the tests of ktohost's live page need on Debian 12: chromium
# (driven headless by puppeteer-core, pinned in tests/web's lock file) and
# Python's Prometheus client, whose parser reads /metrics; and Prometheus, for
# promtool, whose linter checks it (the package's service is not started
# where no init system runs, and the tests start none). Idempotent.
set -euo pipefail
. "$(dirname "$0")/lib/apt-install.sh"

tests=$(cd "$(dirname "$0")/../tests/web" && pwd)

packages=(chromium python3-prometheus-client prometheus)
packages+=($(node_tools))

install_missing "${packages[@]}"

if [ ! -d "$tests/node_modules/puppeteer-core" ]; then
  (cd "$tests" && npm ci --no-audit --no-fund --loglevel=error)
fi
