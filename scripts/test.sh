#!/usr/bin/env bash
# Installs, builds with warnings as errors, starts a private Firebird server and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
bash scripts/setup.sh

fbdir=$(mktemp -d /tmp/wertal-fbtest.XXXXXX)
port=$((30500 + RANDOM % 1000))
password="t$(od -An -N6 -tx1 /dev/urandom | tr -d ' \n')"
# The server goes whatever happens; the test runner's exit status stays the script's.
cleanup() {
  local rc=$?
  bash "$root/scripts/firebird-test-server.sh" stop "$fbdir" || true
  rm -rf "$fbdir"
  exit $rc
}
trap cleanup EXIT
bash "$root/scripts/firebird-test-server.sh" start "$fbdir" "$port" "$password"

# Embedded Firebird keeps its lock tables and shared trace memory in one directory per machine;
# a process killed by the fault runs can leave a mutex there held for ever, so each run has its own.
mkdir -p "$fbdir/embedded-lock"
export FIREBIRD_LOCK="$fbdir/embedded-lock"
# Tests copy their demo installations from one generated per run.
export WERTAL_TEST_FB_HOST="127.0.0.1/$port" WERTAL_TEST_FB_PASSWORD="$password" QT_QPA_PLATFORM=offscreen \
  WERTAL_TEST_DEMO_CACHE="$fbdir/demo-cache"
cd build
ctest --output-on-failure -j2 --timeout 900
