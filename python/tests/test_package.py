"""Where the package and its library come from, and use from threads."""

from __future__ import annotations

import os
import subprocess
import sys
import threading
from pathlib import Path

import pelcor


def test_package_and_library_come_from_where_this_run_expects(expected_prefix):
    package = Path(pelcor.__file__).resolve()
    library = Path(pelcor.library_path).resolve()
    assert library.name.startswith("libpelcor.so")
    if expected_prefix is not None:
        # An installed copy: both inside the temporary prefix, the library
        # found without PELCOR_LIBRARY.
        prefix = Path(expected_prefix).resolve()
        assert "PELCOR_LIBRARY" not in os.environ
        assert prefix in package.parents
        assert prefix in library.parents
        assert (package.parent / "_installed_location.py").is_file()
    else:
        assert library == Path(os.environ["PELCOR_LIBRARY"]).resolve()


def test_a_library_named_but_missing_fails_the_import_with_its_name(tmp_path):
    missing = tmp_path / "libpelcor.so.1"
    env = {**os.environ, "PELCOR_LIBRARY": str(missing)}
    env["PYTHONPATH"] = str(Path(pelcor.__file__).resolve().parent.parent)
    run = subprocess.run([sys.executable, "-c", "import pelcor"], env=env,
                         capture_output=True, text=True, cwd=tmp_path)
    assert run.returncode != 0
    assert "ImportError" in run.stderr and str(missing) in run.stderr


def test_the_package_imports_and_prints_text_without_pillow(tmp_path, capture):
    # A meta-path hook that refuses PIL stands in for a machine without it.
    script = (
        "import sys\n"
        "class NoPillow:\n"
        "    def find_spec(self, name, path=None, target=None):\n"
        "        if name == 'PIL' or name.startswith('PIL.'):\n"
        "            raise ImportError('no Pillow here')\n"
        "sys.meta_path.insert(0, NoPillow())\n"
        "import pelcor\n"
        f"with pelcor.Printer({capture.address!r}) as p:\n"
        "    p.text('ok\\n', encoding='cp437')\n"
    )
    env = {**os.environ, "PYTHONPATH": str(Path(pelcor.__file__).resolve().parent.parent)}
    run = subprocess.run([sys.executable, "-c", script], env=env, capture_output=True, text=True,
                         cwd=tmp_path)
    assert run.returncode == 0, run.stderr
    assert capture.bytes() == b"\x1c.\x1bt\x00ok\n"


def test_printers_in_separate_threads_each_get_only_their_own_bytes(tmp_path):
    count = 4
    rounds = 200
    errors: list[BaseException] = []
    start = threading.Barrier(count)

    def print_lines(index: int) -> None:
        try:
            with pelcor.Printer(f"file:{tmp_path}/out{index}.bin") as printer:
                start.wait()
                for line in range(rounds):
                    printer.write(b"%d:%d\n" % (index, line))
        except BaseException as error:  # reported by the main thread
            errors.append(error)

    threads = [threading.Thread(target=print_lines, args=(i,)) for i in range(count)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert errors == []
    for index in range(count):
        expected = b"".join(b"%d:%d\n" % (index, line) for line in range(rounds))
        assert (tmp_path / f"out{index}.bin").read_bytes() == expected
