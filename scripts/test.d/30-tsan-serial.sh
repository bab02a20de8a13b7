#!/usr/bin/env bash
# The serial suite under ThreadSanitizer: the receive worker and the caller
# share the receive buffer, and the printer simulator runs a thread of its own.
set -euo pipefail
source scripts/lib.sh

configure_sanitized_build build-tsan thread
cmake --build build-tsan --target serial_tests --parallel "$(jobs)"
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
  ctest --test-dir build-tsan/tests/serial --output-on-failure --parallel "$(jobs)" \
  --timeout 300 -LE slow -R '^(PrinterSimulator|Serial|SpeedConstant|ModemLines)'
