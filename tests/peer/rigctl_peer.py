#!/usr/bin/env python3
"""The peer tier's check (scripts/pcat_harness/peer.py), as ctest runs it:

  rigctl_peer.py --civsim PATH [--killed-after S]

--killed-after: when the caller (ctest) kills the run with SIGKILL, which no
clean-up survives; a run whose worst case does not fit inside is refused.
"""

import argparse
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "scripts"))

from pcat_harness.peer import run_peer_check  # noqa: E402


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--civsim", required=True)
    parser.add_argument("--killed-after", type=int)
    options = parser.parse_args()
    return run_peer_check(options.civsim, options.killed_after)


if __name__ == "__main__":
    sys.exit(main())
