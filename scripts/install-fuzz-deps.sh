#!/usr/bin/env bash
# Installs what the fuzz targets need on Debian 12: Clang and its run-time
# libraries, which hold libFuzzer and the sanitizers.
# Quiet and idempotent: packages already present are not fetched again.
set -euo pipefail
. "$(dirname "$0")/lib/apt-install.sh"

packages=(clang-14 libclang-rt-14-dev)

install_missing "${packages[@]}"
