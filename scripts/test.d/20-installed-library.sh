#!/usr/bin/env bash
# Installs the built library into a scratch prefix and builds a C program
# against it twice: through pkg-config and through CMake's find_package.
# Also checks that the library exports the Zq... functions and nothing else.
set -euo pipefail
source scripts/lib.sh

prefix=$PWD/build/install-check
rm -rf "$prefix"
cmake --install build --prefix "$prefix" > build/install-check.log
# Not a prefix the loader searches: the install says so instead of running ldconfig.
grep -q "LD_LIBRARY_PATH=$prefix/" build/install-check.log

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

# The installed dialog finds its companion programs and label pictures in the
# run folder installed with it, wherever it is started from.
if [[ -x "$prefix/bin/ZqRavelo" ]]; then
  run_folder=$(LD_LIBRARY_PATH=$libdir "$prefix/bin/ZqRavelo" --run-folder)
  [[ "$run_folder" == "$prefix/libexec/ZqRavelo" ]] || {
    echo "the installed dialog looks for src/ in $run_folder, not $prefix/libexec/ZqRavelo" >&2
    exit 1
  }
  for file in Halvert.exe Dornex.exe 60-40.jpg 40-30.jpg; do
    [[ -f "$run_folder/src/$file" ]] || { echo "not installed: $run_folder/src/$file" >&2; exit 1; }
  done
  echo "dialog: companions and label pictures installed in $run_folder/src"
fi

# Installed as root into /usr/local, the library is found at once: the install
# runs ldconfig. Tried in a mount namespace of its own, over a scratch
# /usr/local and an overlay of /etc (the loader's cache), so that this
# machine's own stay untouched.
if [[ $(id -u) == 0 ]]; then
  scratch=$(mktemp -d)
  mkdir -p "$scratch/etc-upper" "$scratch/etc-work"
  if unshare --mount --propagation private true 2> /dev/null; then
    unshare --mount --propagation private bash -euo pipefail -c '
      scratch=$1
      mount -t tmpfs tmpfs /usr/local
      mount -t overlay overlay -o "lowerdir=/etc,upperdir=$scratch/etc-upper,workdir=$scratch/etc-work" /etc
      cmake --install build --prefix /usr/local > "$scratch/install.log"
      grep -q "ldconfig: the loader now finds libpelcor.so.1" "$scratch/install.log"
      ldconfig -p | grep -q "libpelcor.so.1 .*=> /usr/local/lib/libpelcor.so.1"
      cc -std=c11 tests/install/consumer.c $(PKG_CONFIG_PATH=/usr/local/lib/pkgconfig pkg-config --cflags --libs pelcor) \
        -o "$scratch/consumer"
      "$scratch/consumer"   # no LD_LIBRARY_PATH
    ' install-as-root "$scratch"
    echo "installed as root into /usr/local: ldconfig ran, programs start without LD_LIBRARY_PATH"
  else
    echo "not tried: installing as root into /usr/local needs a mount namespace, which this machine refuses"
  fi
  rm -rf "$scratch"
fi
