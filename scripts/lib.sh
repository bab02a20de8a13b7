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
