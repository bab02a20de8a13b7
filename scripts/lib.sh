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
