#!/usr/bin/env bash
# One minute of every libFuzzer harness (clang build in build-asan, shared with
# the sanitized suites).
set -euo pipefail
bash scripts/fuzz.sh 60
