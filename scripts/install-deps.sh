#!/usr/bin/env bash
# Installs what building, testing and packaging the plug-in needs on Debian 12
# (help2man makes the man pages; dpkg-dev, fakeroot, file and lintian build
# and check the Debian packages).
# Quiet and idempotent: packages already present are not fetched again.
set -euo pipefail

packages=(
  binutils cmake g++ make pkg-config
  libboost-dev libjsoncpp-dev libgtest-dev libgmock-dev libbenchmark-dev libsqlite3-dev
  libcli11-dev libcpp-httplib-dev
  valgrind
  help2man dpkg-dev fakeroot file lintian
)

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
echo "installing: ${missing[*]}"
"${as_root[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
