#!/usr/bin/env bash
# Installs the build into a temporary prefix and runs the Python suite
# against that copy: the package from the prefix's package folder, the
# library found by the path the install wrote, no PELCOR_LIBRARY.
# Usage: run_installed.sh BUILD_DIR PYTHON PACKAGE_DIR_IN_PREFIX
set -euo pipefail
build=$1 python=$2 package_dir=$3
tests=$(cd "$(dirname "$0")" && pwd)

prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" > "$prefix/install.log"

cd "$prefix"  # nothing named pelcor in the working folder
env -u PELCOR_LIBRARY PYTHONPATH="$prefix/$package_dir" PELCOR_EXPECT_PREFIX="$prefix" \
  "$python" -m pytest -q -p no:cacheprovider "$tests"
