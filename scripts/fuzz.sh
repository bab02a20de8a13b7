#!/usr/bin/env bash
# scripts/fuzz.sh SECONDS: builds every libFuzzer harness with clang and
# runs each for SECONDS. A harness is a folder fuzz/<name>/ with its own
# CMakeLists.txt defining target fuzz_<name>; its seed corpus is
# fuzz/<name>/corpus, copied to a temporary folder first so that the run
# does not add files to the source tree. Fails when a harness finds a
# crash, a sanitizer report, a leak or a time-out; the input that caused it
# is kept in build-asan/artifacts/<name>/.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh

seconds=${1:?usage: scripts/fuzz.sh SECONDS}
# Everything the harnesses link is instrumented for coverage and checked by
# the sanitizers, not only the harness files themselves: the shared
# AddressSanitizer build (scripts/lib.sh).
build=$asan_build
configure_asan_build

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
# Runs one harness; its findings and its log stay in $work/<name>.log and
# the artifacts folder. Returns non-zero when it found a problem.
run_harness() {
  local name=$1
  local binary
  binary=$(find "$build/fuzz" -type f -name "fuzz_$name" -perm -u+x | head -n 1)
  if [[ -z $binary ]]; then
    echo "fuzz_$name was not built" > "$work/$name.log"
    return 1
  fi
  local corpus="$work/$name"
  mkdir -p "$corpus"
  [[ -d fuzz/$name/corpus ]] && cp -r "fuzz/$name/corpus/." "$corpus/"
  # fuzz/<name>/seed_folders names further seed folders kept elsewhere in the
  # tree (test fixtures), one per line, so that they live in one place.
  if [[ -f fuzz/$name/seed_folders ]]; then
    local folder
    while read -r folder; do
      [[ -z $folder || $folder == \#* ]] || cp -r "$folder/." "$corpus/"
    done < "fuzz/$name/seed_folders"
  fi
  local artifacts="$build/artifacts/$name"
  mkdir -p "$artifacts"
  # A decoder that takes a large claimed size at its word shows up as a
  # time-out or as memory beyond 512 MiB; inputs may be as long as the
  # largest seed or 64 KiB.
  # A harness may set options of its own (fuzz/<name>/libfuzzer.options,
  # one per line, each saying why); later options win.
  local extra=()
  [[ -f fuzz/$name/libfuzzer.options ]] && mapfile -t extra < <(grep -v '^#' "fuzz/$name/libfuzzer.options" | grep .)
  "$binary" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=512 -max_len=65536 \
    -print_final_stats=1 -artifact_prefix="$artifacts/" "${extra[@]}" "$corpus" 2> "$work/$name.log"
}

# Each harness is one process on one core, so as many run at once as the
# machine has cores: the stage takes the time of the harnesses divided by
# the cores, and each still has its full time.
running=0
for name in "${names[@]}"; do
  if ((running >= $(jobs))); then
    wait -n || true
    running=$((running - 1))
  fi
  running=$((running + 1))
  echo "--- fuzz_$name for ${seconds}s ($(find "fuzz/$name/corpus" -type f 2>/dev/null | wc -l) seed inputs)"
  { if run_harness "$name"; then echo 0; else echo 1; fi > "$work/$name.result"; } &
done
wait

failed=()
for name in "${names[@]}"; do
  if [[ $(cat "$work/$name.result" 2>/dev/null) != 0 ]]; then
    tail -n 60 "$work/$name.log" >&2
    echo "fuzz_$name found a problem; inputs in $build/artifacts/$name" >&2
    failed+=("$name")
    continue
  fi
  echo "--- fuzz_$name"
  grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb)|^#[0-9]+.*DONE' "$work/$name.log" || true
done

if ((${#failed[@]})); then
  echo "fuzzing failed: ${failed[*]}" >&2
  exit 1
fi
echo "all fuzz harnesses ran ${seconds}s without findings"
