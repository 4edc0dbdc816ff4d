#!/usr/bin/env bash
# Installs and builds Wertal, then measures it on a city-size JST against the raw limit.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh >/dev/null
# Options (--capital-as-run, --history-only, --units-only) pass through; the directory defaults.
./build/bench/wertal_bench "$@"
