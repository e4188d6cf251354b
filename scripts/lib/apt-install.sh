# Sourced by the install scripts. install_missing PACKAGE...: installs, quietly
# and without recommended packages, those of the Debian packages that are not
# installed yet; nothing is fetched when all are there. Runs apt as root, or
# through sudo for another user.
install_missing() {
  local missing=() package
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
      missing+=("$package")
  done
  [ ${#missing[@]} -gt 0 ] || return 0

  local as_root=()
  [ "$(id -u)" -eq 0 ] || as_root=(sudo)
  echo "installing: ${missing[*]}"
  "${as_root[@]}" apt-get update -qq -o DPkg::Lock::Timeout=600
  # tshark asks whether non-root users may capture; the answer is no.
  echo "wireshark-common wireshark-common/install-setuid boolean false" |
    "${as_root[@]}" debconf-set-selections
  # Another install running beside this one (a second build or test run) is
  # waited for rather than failed on.
  DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends \
    -o DPkg::Lock::Timeout=600 \
    "${missing[@]}" >/dev/null
}

# node_tools: the Debian packages of Node.js and npm where either is missing.
node_tools() {
  command -v node >/dev/null 2>&1 || echo nodejs
  command -v npm >/dev/null 2>&1 || echo npm
}
