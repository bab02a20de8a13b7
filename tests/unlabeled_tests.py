#!/usr/bin/env python3
"""Lists every CTest test of a build tree that carries no label, and fails
when there is one: `ctest -L <area>` would never run it.

    tests/unlabeled_tests.py CTEST BUILD_DIR
"""
import json
import subprocess
import sys


def main(ctest, build_dir):
    listing = subprocess.run(
        [ctest, "--test-dir", build_dir, "--show-only=json-v1"],
        check=True, capture_output=True, text=True).stdout
    tests = json.loads(listing).get("tests", [])
    unlabeled = [
        test["name"] for test in tests
        if not any(p.get("name") == "LABELS" and p.get("value")
                   for p in test.get("properties", []))]
    if unlabeled:
        print(f"{len(unlabeled)} of {len(tests)} tests have no label:")
        print("\n".join("  " + name for name in unlabeled))
        return 1
    print(f"all {len(tests)} tests have a label")
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1], sys.argv[2]))
