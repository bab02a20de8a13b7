#!/usr/bin/env bash
# The main build (library, tool, tests, benchmarks) and every CTest suite.
set -euo pipefail
source scripts/lib.sh

configure_build build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build --parallel "$(jobs)"
# Most suites spend their time waiting on sockets, pseudo-terminals, servers
# and time-outs rather than computing, so twice as many run as there are
# cores; a suite that needs cores of its own says so (PROCESSORS).
ctest --test-dir build --output-on-failure --parallel "$(( $(jobs) * 2 ))" --timeout 300
