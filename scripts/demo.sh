#!/usr/bin/env bash
# Installs and builds Wertal, writes a fresh demo installation and runs the main job on it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh >/dev/null
demo=${WERTAL_DEMO_DIR:-/tmp/wertal-demo}
rm -rf "$demo"
./build/app/wertal demo "$demo"
./build/app/wertal context --windir "$demo/windows"
