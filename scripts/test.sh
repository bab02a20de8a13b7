#!/usr/bin/env bash
# Builds everything and runs every test: installs what is missing, then runs
# the stages in scripts/test.d in order. Stops at the first failing stage.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
mkdir -p build
log=build/test-run.log
: > "$log"
for stage in scripts/test.d/*.sh; do
  echo "=== ${stage##*/}" | tee -a "$log"
  started=$SECONDS
  bash "$stage" 2>&1 | tee -a "$log"
  # Where the time goes, for keeping the whole run short.
  echo "=== ${stage##*/} took $((SECONDS - started)) s" | tee -a "$log"
done
echo "=== all test stages passed"
# One closing line for every CTest run above, e.g. "tests: 626 passed, 0 failed".
awk '/tests failed out of/ { failed += $4; total += $NF }
     END { printf "tests: %d passed, %d failed\n", total - failed, failed }' "$log"
