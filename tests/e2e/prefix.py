#!/usr/bin/env python3
"""The booted Wine prefix the end-to-end scenarios copy, as ctest's fixture
around them (e2e.boot_prefix and e2e.remove_prefix):

  prefix.py boot   --prefix-template DIR [--killed-after S]
  prefix.py remove --prefix-template DIR [--killed-after S]

--killed-after: the time after which the caller (ctest) kills the run; a run
whose worst case (summed in scripts/pcat_harness/budgets.py) does not fit
inside it is refused. The scenarios themselves run under pytest (conftest.py
beside this file).
"""

import argparse
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "scripts"))

from pcat_harness.booted_prefix import boot, remove  # noqa: E402


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("command", choices=["boot", "remove"])
    parser.add_argument("--prefix-template", required=True)
    parser.add_argument("--killed-after", type=int)
    options = parser.parse_args()
    template = Path(options.prefix_template).resolve()  # Wine takes only an absolute prefix path
    return (boot if options.command == "boot" else remove)(template, options.killed_after)


if __name__ == "__main__":
    sys.exit(main())
