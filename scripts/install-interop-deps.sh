#!/usr/bin/env bash
# Installs what the BACnet interoperability tests (tests/interop) need on
# Debian 12: tshark and text2pcap for the dissector check, Node.js and npm,
# and the pinned npm packages of tests/interop (npm ci, from its lock file):
# the independent BACnet stack and the JSON Schema validator.
# Idempotent: packages already present are not fetched again.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
interop="$here/../tests/interop"

packages=(tshark)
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
  # tshark asks whether non-root users may capture; the answer is no.
  echo "wireshark-common wireshark-common/install-setuid boolean false" |
    "${as_root[@]}" debconf-set-selections
  DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends \
    "${missing[@]}" >/dev/null
fi

for module in @bacnet-js/client ajv ajv-formats; do
  if [ ! -d "$interop/node_modules/$module" ]; then
    (cd "$interop" && npm ci --no-audit --no-fund --loglevel=error)
    break
  fi
done
