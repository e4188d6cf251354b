#!/usr/bin/env bash
# Installs what building and running ktohost and ktosim needs on Debian 12:
# the compiler, CMake with Ninja, and the libraries the plug-in, the stand-in
# host, the BACnet stack and the desk runner are built with. The live page's
# chart library comes from scripts/install-page-deps.sh.
# Quiet and idempotent: packages already present are not fetched again.
set -euo pipefail
. "$(dirname "$0")/lib/apt-install.sh"

packages=(
  cmake ninja-build make g++
  libboost-dev libjsoncpp-dev libsqlite3-dev libcli11-dev libcpp-httplib-dev
)

install_missing "${packages[@]}"
