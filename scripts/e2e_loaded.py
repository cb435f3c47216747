#!/usr/bin/env python3
"""The end-to-end tier run several times in a row, with every core kept busy
by a load generator this script starts and stops, or plain (--plain): what a
loaded CI machine does to the scenarios' waits. Each run's ctest output goes
to <logs>/run-<n>.log; the end prints every run's failed scenarios.

  scripts/e2e_loaded.py                  three runs under load
  scripts/e2e_loaded.py --runs 1 --plain one run without load

Needs the native and windows builds (make programs)."""

import argparse
import os
import re
import signal
import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

from pcat_harness.paths import REPO  # noqa: E402
from pcat_harness.processes import stop_processes  # noqa: E402
from pcat_harness.signals import Stop, die_with_parent, raise_on_stop_signals  # noqa: E402

# A busy loop that never sleeps: one per core keeps the machine at full load.
BUSY_LOOP = "while True: pass"


def start_load(cores):
    """One busy process per core, at the scheduler's normal priority, as a
    second build or a browser would compete with the scenarios; each dies with
    this script should it be killed outright."""
    return [
        (subprocess.Popen([sys.executable, "-c", BUSY_LOOP], preexec_fn=die_with_parent), f"load {n + 1}")
        for n in range(cores)
    ]


def failed_scenarios(log_text):
    """The names ctest lists under "The following tests FAILED"."""
    failed = log_text.split("The following tests FAILED:", 1)
    if len(failed) < 2:
        return []
    return re.findall(r"^\s*\d+ - (\S+)", failed[1], flags=re.MULTILINE)


def run_tier(log_path):
    """ctest's e2e label, its output to the log; returns (exit code, seconds)."""
    started = time.monotonic()
    with open(log_path, "w") as log:
        code = subprocess.call(
            ["ctest", "--preset", "native", "-L", "e2e", "--output-on-failure"],
            cwd=REPO,
            stdout=log,
            stderr=subprocess.STDOUT,
        )
    return code, time.monotonic() - started


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--plain", action="store_true", help="no load generator")
    parser.add_argument("--logs", type=Path, default=REPO / "build" / "e2e-loaded")
    options = parser.parse_args()
    options.logs.mkdir(parents=True, exist_ok=True)
    raise_on_stop_signals()
    load = [] if options.plain else start_load(os.cpu_count() or 1)
    results = []
    try:
        if load:
            print(f"load: {len(load)} busy processes, pids {[process.pid for process, _ in load]}", flush=True)
        for run in range(1, options.runs + 1):
            log_path = options.logs / f"run-{run}.log"
            code, seconds = run_tier(log_path)
            failed = failed_scenarios(log_path.read_text(errors="replace"))
            results.append((run, code, seconds, failed))
            print(f"run {run}: exit {code} in {seconds:.0f} s, failed: {failed or 'none'} ({log_path})", flush=True)
    except Stop:
        print("stopped", flush=True)
    finally:
        stop_processes(load)
    how = "plain" if options.plain else f"under load on {os.cpu_count()} cores"
    print(f"{len(results)} runs {how}: {sum(1 for r in results if r[1] == 0)} passed", flush=True)
    return 0 if results and all(r[1] == 0 for r in results) else 1


if __name__ == "__main__":
    signal.signal(signal.SIGPIPE, signal.SIG_DFL)
    sys.exit(main())
