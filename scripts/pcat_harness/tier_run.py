"""One check of the wine or peer tier as ctest runs it: refused before it
starts when its worst case does not fit in the caller's time-out, then
reported by its exit status, 0 passed, 1 failed, 2 not started."""

import subprocess
import time
from pathlib import Path

from .budgets import refusal
from .checks import CheckFailed
from .processes import StageError
from .signals import Stop, raise_on_stop_signals


def run_tier_check(title, worst_s, killed_after, needed_files, build_hint, body):
    """Runs body() after the refusal and the files it needs are checked."""
    reason = refusal(worst_s, killed_after, f"the check {title}")
    if reason:
        print(reason, flush=True)
        return 2
    for path in needed_files:
        if not Path(path).is_file():
            print(f"{path} is missing: {build_hint}", flush=True)
            return 1
    raise_on_stop_signals()
    started = time.monotonic()
    try:
        body()
    except (CheckFailed, StageError, Stop, subprocess.SubprocessError, OSError) as failure:
        print(f"FAILED: {title}: {failure}", flush=True)
        return 1
    print(f"passed: {title} in {time.monotonic() - started:.1f} s", flush=True)
    return 0
