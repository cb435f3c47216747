#!/usr/bin/env python3
"""End-to-end scenarios: the real PCat.exe under Wine on a private Xvfb,
driven by ui_driver.exe, checking window texts and the files beside the
program.

  run_e2e.py list                      the scenario names, one a line
  run_e2e.py boot  --prefix-template DIR
                                       boots the Wine prefix that every scenario copies
  run_e2e.py clean --prefix-template DIR
                                       deletes it again
  run_e2e.py scenario NAME --prefix-template DIR --exe PCat.exe
             --driver ui_driver.exe --artifacts DIR [--civsim PATH] [--killed-after S]
                                       runs one scenario in its own temporary folder;
                                       --killed-after: the time after which the caller
                                       (ctest) kills the run, which its limit and its
                                       clean-up must stay well inside

ctest runs them with label "e2e" (one test per scenario; the boot and clean
commands are the fixture around them), after the windows preset is built:

  ctest --preset native -L e2e                 every scenario
  ctest --preset native -R 'e2e\.about_box'    one, with the prefix fixture

The scenarios live in scenarios/, one module per area; the session they run
in is e2e_session.Session. Each scenario saves a screenshot of the screen as
<artifacts>/<name>.png.
"""

import argparse
import signal
import subprocess
import sys
import time
from pathlib import Path

from e2e_session import (CLEANUP_LIMIT_S, DESIGN_DPI, SCENARIO_LIMIT_S, STOP_SIGNALS, WINE_ENV, WINE_DESTROY_S,
                         CheckFailed, Session, StageError, Stop, boot_prefix, hold_signals, run_bounded)
from scenarios import all_scenarios


# Commands.

def boot(options):
    template = Path(options.prefix_template)
    started = time.monotonic()
    boot_prefix(template, wine_draws_frames=True)  # no window manager on Xvfb
    print(f"prefix booted in {time.monotonic() - started:.1f} s: {template}")
    return 0


def clean(options):
    run_bounded([WINE_ENV, "destroy", options.prefix_template], timeout_s=WINE_DESTROY_S)  # ctest allows 60 s
    return 0


# What a run needs beyond its limit and its clean-up's bounds: the interpreter's start and the
# removal of its folder, a few seconds, with room.
ROOM_S = 30


def run_scenario(options, scenario=None, limit_s=SCENARIO_LIMIT_S):
    """Runs the scenario named in options, or the one given, stopping it after
    limit_s; 0 when it passed."""
    worst_s = limit_s + CLEANUP_LIMIT_S + ROOM_S
    if options.killed_after is not None and worst_s > options.killed_after:
        print(f"a run may take {limit_s} + {CLEANUP_LIMIT_S} + {ROOM_S} = {worst_s} s, but is killed after "
              f"{options.killed_after} s, leaving its processes and folder: raise the caller's time-out",
              file=sys.stderr)
        return 2
    for path, what in [(options.exe, "PCat.exe"), (options.driver, "ui_driver.exe")]:
        if not Path(path).is_file():
            print(f"{what} is missing at {path}: build the windows preset first (make build)", file=sys.stderr)
            return 1
    if not (Path(options.prefix_template) / "system.reg").is_file():
        print(f"no booted prefix at {options.prefix_template}: run the boot command first", file=sys.stderr)
        return 1
    scenario = scenario or all_scenarios()[options.name]

    def stop(signum, _frame):
        hold_signals()  # one stop is enough: a second signal must not cut the clean-up short
        raise Stop(f"stopped by signal {signum}" if signum != signal.SIGALRM else
                   f"scenario took longer than {limit_s} s")

    for signum in (*STOP_SIGNALS, signal.SIGALRM):
        signal.signal(signum, stop)
    signal.alarm(limit_s)
    started = time.monotonic()
    try:
        # A scenario marked with a DPI runs on a display of that DPI.
        with Session(options.name, options, dpi=getattr(scenario, "dpi", DESIGN_DPI),
                     second_drive=getattr(scenario, "second_drive", None)) as session:
            print(f"scenario {options.name} in {session.work}", flush=True)
            scenario(session)
    except (CheckFailed, StageError, Stop, subprocess.SubprocessError) as failure:
        print(f"FAILED: {options.name}: {failure}", flush=True)
        return 1
    finally:
        signal.alarm(0)
    print(f"passed: {options.name} in {time.monotonic() - started:.1f} s")
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("command", choices=["list", "boot", "clean", "scenario"])
    parser.add_argument("name", nargs="?", choices=list(all_scenarios()))
    parser.add_argument("--prefix-template")
    parser.add_argument("--exe")
    parser.add_argument("--driver")
    parser.add_argument("--artifacts")
    parser.add_argument("--civsim")
    parser.add_argument("--killed-after", type=int)
    options = parser.parse_args()
    # Wine takes only an absolute prefix path.
    for field in ("prefix_template", "exe", "driver", "artifacts", "civsim"):
        if getattr(options, field):
            setattr(options, field, Path(getattr(options, field)).resolve())
    if options.command == "list":
        print("\n".join(all_scenarios()))
        return 0
    if not options.prefix_template:
        parser.error("--prefix-template is needed")
    if options.command == "boot":
        return boot(options)
    if options.command == "clean":
        return clean(options)
    if not (options.name and options.exe and options.driver and options.artifacts):
        parser.error("scenario needs NAME, --exe, --driver and --artifacts")
    return run_scenario(options)


if __name__ == "__main__":
    sys.exit(main())
