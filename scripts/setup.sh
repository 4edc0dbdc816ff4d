#!/usr/bin/env bash
# Installs what Wertal needs from Debian's packages (run as root) and builds it into build/:
# the targets named (`bash scripts/setup.sh wertal`: the program only), or everything.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-l10n-tools qt6-translations-l10n libgl-dev
  firebird3.0-server firebird3.0-utils firebird-dev libfbclient2
  libsqlite3-dev libxlsxwriter-dev pxlib-dev pxlib1
  googletest libgtest-dev
  fonts-liberation2 poppler-utils
  clang-14 libclang-rt-14-dev llvm-14  # libFuzzer with its sanitizers, and the symbolizer
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
# The package starts no server we rely on; tests start their own on a private port.

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWERTAL_WERROR=ON
if (($#)); then
  cmake --build build -j"$(nproc)" --target "$@"
else
  cmake --build build -j"$(nproc)"
fi
