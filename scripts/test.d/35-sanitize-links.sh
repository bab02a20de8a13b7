#!/usr/bin/env bash
# The concurrency suite (four threads on the exports, two links from two
# threads, a link closed while in use) under ThreadSanitizer and under
# AddressSanitizer with UndefinedBehaviorSanitizer. Only that suite is
# built; the ThreadSanitizer build folder is shared with the serial stage,
# the AddressSanitizer one with the printer application's stage and the fuzz
# harnesses.
set -euo pipefail
source scripts/lib.sh

configure_sanitized_build build-tsan thread
cmake --build build-tsan --target link_concurrency_tests --parallel "$(jobs)"
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
  ctest --test-dir build-tsan/tests/link --output-on-failure --timeout 300 -L concurrency

configure_asan_build
cmake --build "$asan_build" --target link_concurrency_tests --parallel "$(jobs)"
ASAN_OPTIONS="halt_on_error=1 detect_leaks=1" UBSAN_OPTIONS="halt_on_error=1 print_stacktrace=1" \
  ctest --test-dir "$asan_build/tests/link" --output-on-failure --timeout 300 -L concurrency
