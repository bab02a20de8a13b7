#!/usr/bin/env bash
# Installs the build into a temporary prefix and runs the Python suite
# against that copy: the package from the prefix's package folder, the
# library found by the path the install wrote, no PELCOR_LIBRARY.
# Usage: run_installed.sh CMAKE BUILD_DIR PYTHON PACKAGE_DIR_IN_PREFIX
set -euo pipefail
cmake=$1 build=$2 python=$3 package_dir=$4
tests=$(cd "$(dirname "$0")" && pwd)

prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
if ! "$cmake" --install "$build" --prefix "$prefix" > "$prefix/install.log" 2>&1; then
  cat "$prefix/install.log" >&2
  exit 1
fi

cd "$prefix"  # nothing named pelcor in the working folder
env -u PELCOR_LIBRARY PYTHONPATH="$prefix/$package_dir" PELCOR_EXPECT_PREFIX="$prefix" \
  "$python" -m pytest -q -p no:cacheprovider "$tests"
