#!/usr/bin/env bash
# Takes the README's picture of the live page from a run anyone can repeat:
# the example site of three probes (examples/site-three-probes.json) on the
# built-in simulator, the second one failing (abort on analog-input 3000368),
# the chart showing the first. Builds ktohost as scripts/desk.sh does and
# installs the browser that the page's tests use.
# Usage: scripts/page-picture.sh [OUTPUT.png]  (default docs/images/ktohost-page.png)
set -euo pipefail
caller=$PWD
cd "$(dirname "$0")/.."
root=$PWD
output=${1:-$root/docs/images/ktohost-page.png}
case $output in /*) ;; *) output=$caller/$output ;; esac

bash scripts/install-desk-deps.sh
bash scripts/install-browser-test-deps.sh
echo "page-picture: building ktohost in build-desk"
. scripts/lib/build-generator.sh
build_generator build-desk
cmake -S . -B build-desk "${generator[@]}" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build build-desk -j"$(nproc)" --target ktohost

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo "page-picture: three devices, the second failing, for about 30 s"
node scripts/page_picture.js build-desk/runner/ktohost examples/site-three-probes.json "$work" "$output"
