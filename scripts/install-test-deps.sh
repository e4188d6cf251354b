#!/usr/bin/env bash
# Installs what building and running the test suite needs on Debian 12 on top
# of the desk's own (scripts/install-desk-deps.sh): GoogleTest and GoogleMock;
# binutils, whose readelf and nm the tests of the plug-in's binary contract
# run; and locales, whose sources a host-contract test builds a locale from.
# The interoperability and browser tests have their own install scripts
# (install-interop-deps.sh, install-browser-test-deps.sh).
# Quiet and idempotent: packages already present are not fetched again.
set -euo pipefail
here=$(dirname "$0")
. "$here/lib/apt-install.sh"

bash "$here/install-desk-deps.sh"
install_missing binutils libgtest-dev libgmock-dev locales
