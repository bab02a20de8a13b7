#!/usr/bin/env bash
# pelcor-printer-app built with AddressSanitizer and UndefinedBehaviorSanitizer,
# sent raster documents of every size and kind (and lying ones) through
# ipptool: a read or write past a buffer stops the server, which the suite
# sees. PAPPL itself is not instrumented; leaks at the server's exit are not
# this stage's concern.
set -euo pipefail
source scripts/lib.sh

configure_sanitized_build build-asan address,undefined
cmake --build build-asan --target pelcor-printer-app printer_app_raster_tests --parallel "$(jobs)"
ASAN_OPTIONS="halt_on_error=1 detect_leaks=0" UBSAN_OPTIONS="halt_on_error=1 print_stacktrace=1" \
  ctest --test-dir build-asan/tests/printer_app --output-on-failure --timeout 600 -R "RasterDocumentTest|NarrowRollTest"
