#!/usr/bin/env bash
# Installs what the armhf and arm64 cross builds and their emulated test runs
# need on a Debian 12 machine: cross compilers and binutils, qemu-user, and the
# armhf/arm64 builds of the libraries the stand-in host and the tests link.
# Does nothing when everything is already there.
set -euo pipefail

SUDO=
if [ "$(id -u)" -ne 0 ]; then
  SUDO=sudo
fi

arches=(armhf arm64)
native=$(dpkg --print-architecture)
packages=()
for pkg in cmake ninja-build qemu-user binutils g++ \
    libboost-dev libjsoncpp-dev libgtest-dev libgmock-dev libsqlite3-dev \
    g++-arm-linux-gnueabihf binutils-arm-linux-gnueabihf \
    g++-aarch64-linux-gnu binutils-aarch64-linux-gnu; do
  packages+=("$pkg:$native")
done
for arch in "${arches[@]}"; do
  packages+=("libjsoncpp-dev:$arch" "libgtest-dev:$arch" "libgmock-dev:$arch" "libsqlite3-dev:$arch"
             "libmicrohttpd-dev:$arch")
done

installed() {
  [ "$(dpkg-query -W -f='${db:Status-Status}' "$1" 2>/dev/null)" = installed ]
}

missing_arch=()
for arch in "${arches[@]}"; do
  dpkg --print-foreign-architectures | grep -qx "$arch" || missing_arch+=("$arch")
done
missing=()
for pkg in "${packages[@]}"; do
  installed "$pkg" || missing+=("$pkg")
done

if [ ${#missing_arch[@]} -eq 0 ] && [ ${#missing[@]} -eq 0 ]; then
  echo "ARM build dependencies already installed"
  exit 0
fi

for arch in "${missing_arch[@]}"; do
  $SUDO dpkg --add-architecture "$arch"
done
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
echo "installed: ${missing[*]}"
