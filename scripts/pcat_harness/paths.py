"""Where things are in the tree, and the programs its build makes."""

from pathlib import Path

REPO = Path(__file__).resolve().parents[2]
WINE_ENV = REPO / "scripts" / "wine-env"
WINDOWS_BUILD = REPO / "build" / "windows"
PCAT_EXE = WINDOWS_BUILD / "PCat.exe"
UI_DRIVER = WINDOWS_BUILD / "tests" / "e2e" / "ui_driver.exe"
POLL_FLOOR = WINDOWS_BUILD / "tests" / "win32" / "poll_floor.exe"
CIVSIM = REPO / "build" / "native" / "tools" / "civsim" / "civsim"
CONFIG_FIXTURES = REPO / "tests" / "config"
E2E_SCENARIOS = REPO / "tests" / "e2e" / "scenarios"
