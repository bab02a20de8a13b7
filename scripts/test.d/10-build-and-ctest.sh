#!/usr/bin/env bash
# The main build (library, tool, tests, benchmarks) and every CTest suite.
set -euo pipefail
source scripts/lib.sh

configure_build build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build --parallel "$(jobs)"
ctest --test-dir build --output-on-failure --parallel "$(jobs)" --timeout 300
