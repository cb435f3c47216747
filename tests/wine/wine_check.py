#!/usr/bin/env python3
"""The Wine tier's checks (scripts/pcat_harness/wine_checks.py), as ctest runs them:

  wine_check.py smoke --civsim PATH --exe wine_smoke.exe [--killed-after S]
  wine_check.py search --civsim PATH --exe search_timing.exe [--killed-after S]
  wine_check.py opens --civsim PATH --exe open_churn.exe [--killed-after S]

--killed-after: when the caller (ctest) kills the run with SIGKILL, which no
clean-up survives; a check whose worst case does not fit inside is refused.
"""

import argparse
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "scripts"))

from pcat_harness.wine_checks import CHECKS, run_check  # noqa: E402


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("check", choices=list(CHECKS))
    parser.add_argument("--civsim", required=True)
    parser.add_argument("--exe", required=True)
    parser.add_argument("--killed-after", type=int)
    options = parser.parse_args()
    return run_check(options.check, options.civsim, options.exe, options.killed_after)


if __name__ == "__main__":
    sys.exit(main())
