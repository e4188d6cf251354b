#!/usr/bin/env bash
# Installs what building and running ktohost and ktosim needs on Debian 12:
# the compiler, CMake with Ninja, and the libraries the plug-in, the stand-in
# host, the BACnet stack and the desk runner are built with, and the chart
# library that ktohost's live page serves from where Debian installs it.
# Quiet and idempotent: packages already present are not fetched again.
set -euo pipefail
. "$(dirname "$0")/lib/apt-install.sh"

packages=(
  cmake ninja-build make g++
  libboost-dev libjsoncpp-dev libsqlite3-dev libcli11-dev libmicrohttpd-dev
  libjs-chart.js
)

install_missing "${packages[@]}"
