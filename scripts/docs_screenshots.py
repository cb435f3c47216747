#!/usr/bin/env python3
"""Refreshes the README's pictures under docs/ from end-to-end scenarios.

Each picture is the screenshot a scenario leaves, cut down to the windows on
it (the private Xvfb's screen is black around them). Runs the scenarios on a
prefix of its own, booted here and removed at the end; the windows and native
presets must be built (`make screenshots` does that first).
"""

import subprocess
import sys
import tempfile
from pathlib import Path

REPO = Path(__file__).resolve().parents[1]
RUNNER = REPO / "tests" / "e2e" / "run_e2e.py"
DOCS = REPO / "docs"

# Scenario, the screenshot it leaves, and the picture made of it under docs/.
PICTURES = [
    ("window_comes_up", "window_comes_up.png", "main-window.png"),
    ("about_box", "about_box.png", "about-box.png"),
    ("config_dialog", "config_dialog.png", "config-dialog.png"),
    ("dpi_144", "dpi_144-main.png", "main-window-150.png"),
]


def run(*args, timeout_s):
    subprocess.run([sys.executable, str(RUNNER), *map(str, args)], check=True, timeout=timeout_s)


def main():
    windows = REPO / "build" / "windows"
    civsim = REPO / "build" / "native" / "tools" / "civsim" / "civsim"
    DOCS.mkdir(exist_ok=True)
    with tempfile.TemporaryDirectory(prefix="pcat-docs-") as work:
        template = Path(work) / "prefix-template"
        artifacts = Path(work) / "artifacts"
        run("boot", "--prefix-template", template, timeout_s=300)
        try:
            for scenario, shot, picture in PICTURES:
                run("scenario", scenario, "--prefix-template", template, "--exe", windows / "PCat.exe",
                    "--driver", windows / "tests" / "e2e" / "ui_driver.exe", "--artifacts", artifacts,
                    "--civsim", civsim, timeout_s=240)
                # -trim cuts the black screen around the windows; +repage drops the offset it leaves.
                subprocess.run(["convert", str(artifacts / shot), "-trim", "+repage",
                                "-strip", f"png:{DOCS / picture}"], check=True, timeout=60)
                print(f"docs/{picture} from {scenario}")
        finally:
            run("clean", "--prefix-template", template, timeout_s=60)
    return 0


if __name__ == "__main__":
    sys.exit(main())
