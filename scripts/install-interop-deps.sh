#!/usr/bin/env bash
# Installs what the BACnet interoperability tests (tests/interop) need on
# Debian 12: tshark and text2pcap for the dissector check, Node.js and npm,
# and the pinned npm packages of tests/interop (npm ci, from its lock file):
# the independent BACnet stack and the JSON Schema validator.
# Idempotent: packages already present are not fetched again.
set -euo pipefail
. "$(dirname "$0")/lib/apt-install.sh"

here=$(cd "$(dirname "$0")" && pwd)
interop="$here/../tests/interop"

packages=(tshark)
packages+=($(node_tools))

install_missing "${packages[@]}"

for module in @bacnet-js/client ajv ajv-formats; do
  if [ ! -d "$interop/node_modules/$module" ]; then
    (cd "$interop" && npm ci --no-audit --no-fund --loglevel=error)
    break
  fi
done
