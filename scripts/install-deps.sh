#!/usr/bin/env bash
# Installs what building, testing and packaging the plug-in needs on Debian 12
# (help2man makes the man pages; dpkg-dev, fakeroot, file and lintian build
# and check the Debian packages).
# Quiet and idempotent: packages already present are not fetched again.
set -euo pipefail
. "$(dirname "$0")/lib/apt-install.sh"

packages=(
  binutils cmake g++ make pkg-config
  libboost-dev libjsoncpp-dev libgtest-dev libgmock-dev libbenchmark-dev libsqlite3-dev
  libcli11-dev libcpp-httplib-dev
  valgrind locales
  help2man dpkg-dev fakeroot file lintian
)

install_missing "${packages[@]}"
