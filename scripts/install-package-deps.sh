#!/usr/bin/env bash
# Installs what building and checking the Debian packages needs on Debian 12
# on top of the desk's own (scripts/install-desk-deps.sh): help2man makes the
# man pages; dpkg-dev, fakeroot, file and lintian build and check the
# packages.
# Quiet and idempotent: packages already present are not fetched again.
set -euo pipefail
here=$(dirname "$0")
. "$here/lib/apt-install.sh"

bash "$here/install-desk-deps.sh"
install_missing help2man dpkg-dev fakeroot file lintian
