#!/usr/bin/env bash
# Builds everything and starts the ZqRavelo dialog in its run folder
# (build/run, which holds the label pictures and companion programs under
# "src/"). Arguments are passed on to ZqRavelo.
set -euo pipefail
cd "$(dirname "$0")/.."

# A dialog needs a screen. Checked first, so that nobody waits for a build
# to learn it. QT_QPA_PLATFORM set by hand (offscreen, vnc...) is respected.
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" && -z "${QT_QPA_PLATFORM:-}" ]]; then
  echo "ZqRavelo needs a display and none is set (no DISPLAY or WAYLAND_DISPLAY): run it in a desktop session, over ssh -X, or with a virtual one: xvfb-run -a scripts/run.sh" >&2
  exit 1
fi

source scripts/lib.sh
scripts/install-deps.sh
configure_build build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build --parallel "$(jobs)"

# The dialog finds "src/60-40.jpg", "src/40-30.jpg", "src/Halvert.exe" and
# "src/Dornex.exe" relative to its current folder.
run_dir=build/run
mkdir -p "$run_dir/src"
cd "$run_dir"
exec ../tool/ZqRavelo "$@"
