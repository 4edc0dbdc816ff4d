#!/usr/bin/env bash
# Runs one libFuzzer target for a bounded time on its committed corpus. New inputs and crash
# files go to a scratch directory, never into the repository. Any crash, leak, timeout, memory
# blow-up or sanitizer report fails the run (libFuzzer exits non-zero and keeps the input).
#   run_fuzzer.sh FUZZER CORPUS_DIR SCRATCH_DIR SECONDS [libFuzzer options...]
set -euo pipefail
fuzzer=$1 corpus=$2 scratch=$3 seconds=$4
shift 4
rm -rf "$scratch"
mkdir -p "$scratch/new" "$scratch/artifacts" "$scratch/tmp"
# The target unpacks each input into a directory of its own process below this one.
export WERTAL_FUZZ_SCRATCH="$scratch/tmp"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
status=0
"$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
  -artifact_prefix="$scratch/artifacts/" "$@" "$scratch/new" "$corpus" || status=$?
if ((status != 0)); then
  echo "FAILED: $fuzzer exited with $status; inputs that failed:" >&2
  ls -l "$scratch/artifacts" >&2 || true
  exit 1
fi
if compgen -G "$scratch/artifacts/*" >/dev/null; then
  echo "FAILED: $fuzzer left failing inputs:" >&2
  ls -l "$scratch/artifacts" >&2
  exit 1
fi
rm -rf "$scratch/new" "$scratch/tmp"
