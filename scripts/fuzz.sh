#!/usr/bin/env bash
# scripts/fuzz.sh SECONDS: builds every libFuzzer harness with clang and
# runs each for SECONDS. A harness is a folder fuzz/<name>/ with its own
# CMakeLists.txt defining target fuzz_<name>; its seed corpus is
# fuzz/<name>/corpus, copied to a temporary folder first so that the run
# does not add files to the source tree. Fails when a harness finds a
# crash, a sanitizer report, a leak or a time-out; the input that caused it
# is kept in build-fuzz/artifacts/<name>/.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh

seconds=${1:?usage: scripts/fuzz.sh SECONDS}
build=build-fuzz
# Everything the harnesses link is instrumented for coverage and checked by
# the sanitizers, not only the harness files themselves.
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
CC=clang CXX=clang++ configure_build "$build" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DPELCOR_BUILD_FUZZ=ON -DPELCOR_BUILD_TOOL=OFF -DPELCOR_BUILD_TESTS=OFF -DPELCOR_BUILD_BENCH=OFF \
  "-DCMAKE_C_FLAGS=$flags" "-DCMAKE_CXX_FLAGS=$flags"

names=()
for dir in fuzz/*/; do
  [[ -f $dir/CMakeLists.txt ]] && names+=("$(basename "$dir")")
done
if ((${#names[@]} == 0)); then
  echo "no fuzz harnesses found" >&2
  exit 1
fi
cmake --build "$build" --parallel "$(jobs)" --target "${names[@]/#/fuzz_}"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
failed=()
for name in "${names[@]}"; do
  binary=$(find "$build/fuzz" -type f -name "fuzz_$name" -perm -u+x | head -n 1)
  if [[ -z $binary ]]; then
    echo "fuzz_$name was not built" >&2
    failed+=("$name")
    continue
  fi
  corpus="$work/$name"
  mkdir -p "$corpus"
  [[ -d fuzz/$name/corpus ]] && cp -r "fuzz/$name/corpus/." "$corpus/"
  artifacts="$build/artifacts/$name"
  mkdir -p "$artifacts"
  echo "--- fuzz_$name for ${seconds}s ($(find "$corpus" -type f | wc -l) seed inputs)"
  # A decoder that takes a large claimed size at its word shows up as a
  # time-out or as memory beyond 512 MiB; inputs may be as long as the
  # largest seed or 64 KiB.
  # A harness may set options of its own (fuzz/<name>/libfuzzer.options,
  # one per line, each saying why); later options win.
  extra=()
  [[ -f fuzz/$name/libfuzzer.options ]] && mapfile -t extra < <(grep -v '^#' "fuzz/$name/libfuzzer.options" | grep .)
  if ! "$binary" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=512 -max_len=65536 \
    -print_final_stats=1 -artifact_prefix="$artifacts/" "${extra[@]}" "$corpus" 2> "$work/$name.log"; then
    tail -n 60 "$work/$name.log" >&2
    echo "fuzz_$name found a problem; inputs in $artifacts" >&2
    failed+=("$name")
    continue
  fi
  grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb)|^#[0-9]+.*DONE' "$work/$name.log" || true
done

if ((${#failed[@]})); then
  echo "fuzzing failed: ${failed[*]}" >&2
  exit 1
fi
echo "all fuzz harnesses ran ${seconds}s without findings"
