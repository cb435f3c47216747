#!/usr/bin/env python3
"""make bench, the Wine part: PCat.exe at its main job under Wine, each figure
beside its floor, in one run on one stage; and the first start's search of
this exe beside today's (--before), case by case.

The stage is the one the end-to-end tests and the demo use (pcat_harness): a
private prefix, a private Xvfb, a persistent wineserver, civsim radios paced at
the speed the program sets as COM ports. The floor is poll_floor.exe: the same
exchanges with the bare Win32 calls, under the same Wine, in the same run; a
second floor starts its cycles on the ticks of a 100 ms timer, as the program
does.

  poll cycle period   from civsim's timestamps of the read-frequency requests
  display latency     a dial change on civsim to the new text on the
                      frequency label, as the UI driver reads it; in cycles
                      of the measured period
  wheel latency       a notch of the mouse wheel over the frequency label's
                      kHz digit (the UI driver's input) to its new text;
                      against one cycle plus one exchange (the set-frequency
                      frame's)
  CPU                 of PCat.exe (or the floor) and of the wineserver while
                      polling, from /proc/<pid>/stat, in percent of one core
  start               the window's appearance on the display to the first
                      frame on the wire
  discovery           nine ports with a radio that is switched off (every
                      pass of the search on each), and a radio on COM3 behind
                      two such ports; the floor makes as many exchanges, all
                      probes at 9600, on one port
  later passes        one port with nothing behind it, and one whose radio is
                      switched off: the time each exchange of each pass takes
  IC-7300 search      first probe to first poll of an IC-7300 on COM3 behind
                      a radio-off COM1: on its USB factory settings (no echo,
                      Transceive on: found by its ID), and with its echo on
                      and Transceive off (found at its address)
  search cases        today's exe and this one on the same radios: from the
                      program's start, and from its first frame on the wire,
                      to the caption naming the radio (or to the error box
                      when nothing is found); the time each exchange of each
                      pass takes where nothing is found
  size                of the exe

It asserts nothing about speed: it prints the figures, and the load average of
the machine, which they depend on. A figure that cannot be taken (a missed
exchange on a loaded machine) is reported as missed and the run goes on.
Exit code 0 when every figure was taken.

  scripts/bench_wine.py [--pcat PCat.exe] [--before OLD.exe] [--only GROUP ...] [--logs DIR]

Today's exe comes from --before, else from the environment variable
PCAT_BEFORE; without either its column is left out.
"""

# The stage, the measurements and the tables are in pcat_bench/ (its __init__ says which part is where).

import argparse
import os
import subprocess
import sys
from pathlib import Path

from pcat_bench.stage import BEFORE, BEFORE_VARIABLE, NEW, Bench
from pcat_bench.steps import GROUPS, bench_steps
from pcat_bench.tables import print_search_table, print_table
from pcat_harness.checks import CheckFailed
from pcat_harness.paths import CIVSIM, PCAT_EXE, POLL_FLOOR, UI_DRIVER
from pcat_harness.processes import StageError
from pcat_harness.signals import Stop, raise_on_stop_signals


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--pcat", default=PCAT_EXE, help="the exe to measure (default: the windows build's)")
    parser.add_argument(
        "--before",
        default=os.environ.get(BEFORE_VARIABLE) or None,
        help=f"today's exe, whose search is measured beside this one's (default: ${BEFORE_VARIABLE}; none: left out)",
    )
    parser.add_argument(
        "--only",
        action="append",
        choices=GROUPS,
        help="run only this group of steps; may be given more than once (default: all of them)",
    )
    parser.add_argument("--logs", help="keep the radios' logs of the run in this folder")
    options = parser.parse_args()
    groups = options.only or GROUPS
    exes = {**({BEFORE: Path(options.before)} if options.before else {}), NEW: Path(options.pcat)}
    if BEFORE in exes and not exes[BEFORE].is_file():
        print(f"bench_wine: today's exe {exes[BEFORE]} (--before or {BEFORE_VARIABLE}) is missing", file=sys.stderr)
        return 1
    for path in (exes[NEW], POLL_FLOOR, UI_DRIVER, CIVSIM):
        if not path.is_file():
            print(
                f"bench_wine: {path} is missing: build the windows and native presets first (make bench does)",
                file=sys.stderr,
            )
            return 1
    if "search" in groups and BEFORE not in exes:
        print(f"bench_wine: no --before and no {BEFORE_VARIABLE}: the search cases run for this exe alone", flush=True)
    load_before = os.getloadavg()[0]
    figures = {"exe size": exes[NEW].stat().st_size}
    misses = []
    raise_on_stop_signals()  # Ctrl-C or a closed terminal still cleans up
    try:
        with Bench(exes, options.logs) as bench:
            steps = [(what, step) for group, what, step in bench_steps(bench, figures, exes) if group in groups]
            for what, step in steps:
                print(f"{what} ...", flush=True)
                try:
                    step()
                except (CheckFailed, StageError, subprocess.SubprocessError) as missed:
                    print(f"  missed: {missed}", flush=True)
                    misses.append((what, missed))
                    bench.recover()
    except (CheckFailed, StageError, Stop, subprocess.SubprocessError, OSError) as failure:
        print(f"bench_wine: {failure}", file=sys.stderr)
        return 1
    if "poll" in groups or "discovery" in groups:
        print_table(figures, groups)
    if "search" in groups:
        print_search_table(figures, exes)
    print(f"load average (1 min) at the start and the end: {load_before:.2f}, {os.getloadavg()[0]:.2f}")
    if misses:
        print(f"bench_wine: {len(misses)} of {len(steps)} measurements missed:", file=sys.stderr)
        for what, missed in misses:
            print(f"  {what}: {missed}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
