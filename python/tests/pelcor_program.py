"""The pelcor program, when the run names it in PELCOR_COMMAND."""

from __future__ import annotations

import os
import subprocess
from functools import lru_cache
from typing import Optional

PROGRAM: Optional[str] = os.environ.get("PELCOR_COMMAND") or None


@lru_cache(maxsize=None)
def offers(subcommand: str) -> bool:
    """Whether the program is given and has ``subcommand``."""
    if PROGRAM is None:
        return False
    run = subprocess.run([PROGRAM, subcommand, "--help"], capture_output=True, timeout=30)
    return run.returncode == 0
