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

REPO = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(REPO / "tests" / "e2e"))

from e2e_session import Stop  # noqa: E402
from run_e2e import boot, clean, run_scenario  # noqa: E402
from wine_stage import hold_signals, raise_on_stop_signals  # noqa: E402

DOCS = REPO / "docs"

# Scenario, the screenshot it leaves, and the picture made of it under docs/.
PICTURES = [
    ("window_comes_up", "window_comes_up.png", "main-window.png"),
    ("about_box", "about_box.png", "about-box.png"),
    ("config_dialog", "config_dialog.png", "config-dialog.png"),
    ("dpi_144", "dpi_144-main.png", "main-window-150.png"),
]


def main():
    windows = REPO / "build" / "windows"
    DOCS.mkdir(exist_ok=True)
    with tempfile.TemporaryDirectory(prefix="pcat-docs-") as work:
        options = SimpleNamespace(
            prefix_template=Path(work) / "prefix-template", artifacts=Path(work) / "artifacts",
            exe=windows / "PCat.exe", driver=windows / "tests" / "e2e" / "ui_driver.exe",
            civsim=REPO / "build" / "native" / "tools" / "civsim" / "civsim", killed_after=None, name=None)
        raise_on_stop_signals(Stop)
        try:
            boot(options)
            for scenario, shot, picture in PICTURES:
                options.name = scenario
                # The runner stops the scenario at its own limit, or on a signal, and cleans up after it.
                if run_scenario(options) != 0:
                    print(f"docs_screenshots: {scenario} failed; docs/ keeps its older pictures", file=sys.stderr)
                    return 1
                # -trim cuts the black screen around the windows; +repage drops the offset it leaves.
                subprocess.run(["convert", str(options.artifacts / shot), "-trim", "+repage", "-strip",
                                f"png:{DOCS / picture}"], check=True, timeout=60)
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
