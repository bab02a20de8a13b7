# Shared by the scripts: the build folder's configuration and job count.

jobs() { nproc; }

# configure_build <folder> [cmake options...]: configures once with Ninja.
configure_build() {
  local dir=$1
  shift
  mkdir -p "$dir"
  cmake -S . -B "$dir" -G Ninja "$@" > "$dir/configure.log" 2>&1 || {
    cat "$dir/configure.log" >&2
    return 1
  }
}

# configure_sanitized_build <folder> <sanitizers>: the library and its
# tests only (no dialog, no benchmarks), built with the given sanitizers.
# The ThreadSanitizer folder is shared by the stages that use it, so they
# must configure it alike.
configure_sanitized_build() {
  configure_build "$1" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELCOR_SANITIZE="$2" \
    -DPELCOR_BUILD_TOOL=OFF -DPELCOR_BUILD_BENCH=OFF
}

# configure_asan_build: the one AddressSanitizer build (folder build-asan),
# shared by the fuzz harnesses and the suites run under AddressSanitizer and
# UndefinedBehaviorSanitizer. clang, because libFuzzer comes with it; every
# object carries the fuzzer's coverage hooks, which cost the suites little
# and spare a second sanitized build of the whole library.
asan_build=build-asan
configure_asan_build() {
  # A folder configured earlier with another compiler cannot switch to clang.
  if [[ -f $asan_build/CMakeCache.txt ]] && ! grep -q '^CMAKE_CXX_COMPILER:.*clang' "$asan_build/CMakeCache.txt"; then
    rm -rf "$asan_build"
  fi
  local flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
  CC=clang CXX=clang++ configure_build "$asan_build" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DPELCOR_BUILD_FUZZ=ON -DPELCOR_BUILD_TOOL=OFF -DPELCOR_BUILD_BENCH=OFF \
    "-DCMAKE_C_FLAGS=$flags" "-DCMAKE_CXX_FLAGS=$flags"
}
