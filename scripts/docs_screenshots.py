#!/usr/bin/env python3
"""Refreshes the README's pictures under docs/ from end-to-end scenarios.

Each picture is the screenshot a scenario leaves, cut down to the windows on
it (the private Xvfb's screen is black around them). The scenarios run here,
through the end-to-end runner, on a prefix of their own that is booted here
and removed at the end, also when a signal stops the run; the windows and
native presets must be built (`make screenshots` does that first).
"""

import subprocess
import sys
import tempfile
from pathlib import Path
from types import SimpleNamespace

from pcat_harness.paths import CIVSIM, PCAT_EXE, REPO, UI_DRIVER
from pcat_harness.runner import all_scenarios, boot, clean, run_scenario
from pcat_harness.signals import Stop, hold_signals, raise_on_stop_signals

DOCS = REPO / "docs"

# Scenario, the screenshot it leaves, and the picture made of it under docs/.
PICTURES = [
    ("window_comes_up", "window_comes_up.png", "main-window.png"),
    ("about_box", "about_box.png", "about-box.png"),
    ("config_dialog", "config_dialog.png", "config-dialog.png"),
    ("dpi_144", "dpi_144-main.png", "main-window-150.png"),
    ("wheel_tunes_the_radio", "wheel_tunes_the_radio-up.png", "wheel-tuning.png"),
]


def main():
    DOCS.mkdir(exist_ok=True)
    with tempfile.TemporaryDirectory(prefix="pcat-docs-") as work:
        options = SimpleNamespace(
            prefix_template=Path(work) / "prefix-template",
            artifacts=Path(work) / "artifacts",
            exe=PCAT_EXE,
            driver=UI_DRIVER,
            civsim=CIVSIM,
            killed_after=None,
            name=None,
        )
        raise_on_stop_signals()
        try:
            boot(options)
            for scenario, shot, picture in PICTURES:
                options.name = scenario
                # The runner stops the scenario at its own limit, or on a signal, and cleans up after it.
                if run_scenario(options, all_scenarios()[scenario]) != 0:
                    print(f"docs_screenshots: {scenario} failed; docs/ keeps its older pictures", file=sys.stderr)
                    return 1
                # -trim cuts the black screen around the windows; +repage drops the offset it leaves.
                subprocess.run(
                    ["convert", str(options.artifacts / shot), "-trim", "+repage", "-strip", f"png:{DOCS / picture}"],
                    check=True,
                    timeout=60,
                )
                print(f"docs/{picture} from {scenario}")
        except Stop as stop:
            print(f"docs_screenshots: {stop}", file=sys.stderr)
            return 1
        finally:
            hold_signals()
            clean(options)
    return 0


if __name__ == "__main__":
    sys.exit(main())
