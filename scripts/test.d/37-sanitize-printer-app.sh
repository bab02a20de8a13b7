#!/usr/bin/env bash
# pelcor-printer-app built with AddressSanitizer and UndefinedBehaviorSanitizer,
# sent documents of every kind it reads (and lying ones): raster documents
# through ipptool; pictures, PDF and text as IPP jobs; and PDF, text, a
# JPEG, the CUPS test page and raw bytes through a real cupsd's
# "everywhere" queue. A read or write past a buffer stops the server, which
# the suites see. PAPPL itself is not instrumented; leaks at the server's
# exit are not this stage's concern.
set -euo pipefail
source scripts/lib.sh

configure_asan_build
cmake --build "$asan_build" --target pelcor-printer-app pelcor_command \
  printer_app_raster_tests printer_app_server_tests printer_app_cups_tests --parallel "$(jobs)"
ASAN_OPTIONS="halt_on_error=1 detect_leaks=0" UBSAN_OPTIONS="halt_on_error=1 print_stacktrace=1" \
  ctest --test-dir "$asan_build/tests/printer_app" --output-on-failure --timeout 600 --parallel "$(jobs)" \
  -R "RasterDocumentTest|NarrowRollTest|PictureJobTest|BadPictureTest|PngVariantTest|ColourPictureTest|TextJobTest|PdfJobTest|RefusedPdfTest|CupsQueueTest|CupsDocumentTest"
