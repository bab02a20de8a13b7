#!/usr/bin/env bash
# One minute of every libFuzzer harness (clang build in build-fuzz).
set -euo pipefail
bash scripts/fuzz.sh 60
