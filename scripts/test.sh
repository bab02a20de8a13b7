#!/usr/bin/env bash
# Builds everything and runs every test: installs what is missing, then runs
# the stages in scripts/test.d in order. Stops at the first failing stage.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
for stage in scripts/test.d/*.sh; do
  echo "=== ${stage##*/}"
  bash "$stage"
done
echo "=== all test stages passed"
