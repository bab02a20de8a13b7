#!/usr/bin/env python3
"""Lists every include in the front ends (cli/, printer_app/, tool/) that
reaches into the library's internals, and fails when there is one: the
front ends use the library's interface only, pelcor/include/ (pelcor.h and
pelcor_front_end.h).

    tests/front_end_includes.py SOURCE_DIR

An include is read as the compiler would: first beside the including file,
then from pelcor/ (where "link/...", "raster/..." and the rest are found).
"""
import pathlib
import re
import sys

FRONT_ENDS = ("cli", "printer_app", "tool")
SOURCE_SUFFIXES = {".c", ".cc", ".cpp", ".cxx", ".h", ".hh", ".hpp"}
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def resolved(source, name, library, quoted):
    candidates = ([source.parent / name] if quoted else []) + [library / name]
    for candidate in candidates:
        if candidate.is_file():
            return candidate.resolve()
    return None


def internal_includes(root):
    library = root / "pelcor"
    interface = (library / "include").resolve()
    found = []
    for front_end in FRONT_ENDS:
        for source in sorted((root / front_end).rglob("*")):
            if source.suffix not in SOURCE_SUFFIXES or not source.is_file():
                continue
            lines = source.read_text(encoding="utf-8", errors="replace").splitlines()
            for number, line in enumerate(lines, start=1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                target = resolved(source, match.group(2), library, match.group(1) == '"')
                if target is None or not target.is_relative_to(library.resolve()):
                    continue
                if not target.is_relative_to(interface):
                    found.append(f"{source.relative_to(root)}:{number}: {line.strip()}")
    return found


def main(root):
    found = internal_includes(pathlib.Path(root).resolve())
    if found:
        print(f"{len(found)} includes of the library's internals in the front ends:")
        print("\n".join("  " + entry for entry in found))
        return 1
    print("the front ends include the library's interface only")
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1]))
