#!/usr/bin/env bash
# Installs the built library into a scratch prefix and builds a C program
# against it twice: through pkg-config and through CMake's find_package.
# Also checks that the library exports the Zq... functions and nothing else.
set -euo pipefail
source scripts/lib.sh

prefix=$PWD/build/install-check
rm -rf "$prefix"
cmake --install build --prefix "$prefix" > /dev/null

library=$(find "$prefix" -name 'libpelcor.so.*.*' | head -n 1)
others=$(nm -D --defined-only "$library" | awk '{print $3}' | grep -v '^Zq' || true)
if [[ -n "$others" ]]; then
  echo "libpelcor exports more than the Zq functions:" >&2
  echo "$others" >&2
  exit 1
fi
echo "exports: $(nm -D --defined-only "$library" | grep -c ' Zq') Zq functions, nothing else"

libdir=$(dirname "$library")
export PKG_CONFIG_PATH=$libdir/pkgconfig
cc -std=c11 -Wall -Wextra -Werror tests/install/consumer.c $(pkg-config --cflags --libs pelcor) \
  -o build/install-check/consumer-pkgconfig
LD_LIBRARY_PATH=$libdir build/install-check/consumer-pkgconfig

cmake -S tests/install/cmake_consumer -B build/install-check/cmake-consumer -G Ninja \
  -DCMAKE_PREFIX_PATH="$prefix" > build/install-check/cmake-consumer.log
cmake --build build/install-check/cmake-consumer > /dev/null
LD_LIBRARY_PATH=$libdir build/install-check/cmake-consumer/consumer
