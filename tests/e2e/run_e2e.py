#!/usr/bin/env python3
r"""End-to-end scenarios: the real PCat.exe under Wine on a private Xvfb,
driven by ui_driver.exe, checking window texts and the files beside the
program.

  run_e2e.py list                      the scenario names, one a line
  run_e2e.py boot  --prefix-template DIR [--killed-after S]
                                       boots the Wine prefix that every scenario copies
  run_e2e.py clean --prefix-template DIR [--killed-after S]
                                       deletes it again
  run_e2e.py scenario NAME --prefix-template DIR --exe PCat.exe
             --driver ui_driver.exe --civsim PATH --artifacts DIR [--killed-after S]
                                       runs one scenario in its own temporary folder

--killed-after: the time after which the caller (ctest) kills the run; a run
whose worst case (its limit and its clean-up, summed in
scripts/pcat_harness/budgets.py) does not fit inside it is refused.

ctest runs them with label "e2e" (one test per scenario; the boot and clean
commands are the fixture around them), after the windows preset is built:

  ctest --preset native -L e2e                 every scenario
  ctest --preset native -R 'e2e\.about_box'    one, with the prefix fixture

The scenarios live in scenarios/, one module per area; the harness they run
on is the package scripts/pcat_harness. Each scenario saves a screenshot of
the screen as <artifacts>/<name>.png.
"""

import argparse
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "scripts"))

from pcat_harness.runner import all_scenarios, boot, clean, run_scenario  # noqa: E402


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
    if not (options.name and options.exe and options.driver and options.civsim and options.artifacts):
        parser.error("scenario needs NAME, --exe, --driver, --civsim and --artifacts")
    return run_scenario(options, all_scenarios()[options.name])


if __name__ == "__main__":
    sys.exit(main())
