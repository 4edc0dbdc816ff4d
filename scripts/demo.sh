#!/usr/bin/env bash
# Installs what Wertal needs, builds the program, writes a fresh demo installation and runs the main job:
# the wizard when a display is present, otherwise the headless check of the demo.
set -euo pipefail
cd "$(dirname "$0")/.."
# The program only: the tests and fuzz targets are built by scripts/test.sh.
bash scripts/setup.sh wertal >/dev/null
demo=${WERTAL_DEMO_DIR:-/tmp/wertal-demo}
rm -rf "$demo"
./build/app/wertal demo "$demo"
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    ./build/app/wertal --windir "$demo/windows"
else
    ./build/app/wertal context --windir "$demo/windows"
    ./build/app/wertal check --windir "$demo/windows" --unit-types U,S,P,O,K
fi
