"""Runs end-to-end scenarios: the booted prefix they all copy, and one
scenario in its session, stopped at its time limit or by a stop signal,
always cleaned up."""

import importlib.util
import signal
import subprocess
import sys
import time
from pathlib import Path

from .budgets import BOOT_WORST_S, CLEAN_WORST_S, SCENARIO_LIMIT_S, refusal, scenario_worst_s
from .checks import CheckFailed
from .paths import E2E_SCENARIOS
from .processes import StageError
from .session import DESIGN_DPI, Session
from .signals import Stop, raise_on_stop_signals
from .wine import boot_prefix, destroy_prefix


def all_scenarios():
    """{name: function of the session} of every scenario module in tests/e2e/scenarios."""
    package = sys.modules.get("scenarios")
    if package is None:
        found = importlib.util.spec_from_file_location(
            "scenarios", E2E_SCENARIOS / "__init__.py", submodule_search_locations=[str(E2E_SCENARIOS)]
        )
        package = importlib.util.module_from_spec(found)
        sys.modules["scenarios"] = package
        found.loader.exec_module(package)
    return package.all_scenarios()


def refused(worst_s, options, what):
    """Whether the run must not start, because the caller would kill it first (options.killed_after)."""
    reason = refusal(worst_s, getattr(options, "killed_after", None), what)
    if reason:
        print(reason, file=sys.stderr)
    return reason is not None


def boot(options):
    if refused(BOOT_WORST_S, options, "the prefix's boot"):
        return 2
    template = Path(options.prefix_template)
    started = time.monotonic()
    boot_prefix(template, wine_draws_frames=True)  # no window manager on Xvfb
    print(f"prefix booted in {time.monotonic() - started:.1f} s: {template}")
    return 0


def clean(options):
    if refused(CLEAN_WORST_S, options, "the prefix's removal"):
        return 2
    destroy_prefix(options.prefix_template)
    return 0


def run_scenario(options, scenario, limit_s=SCENARIO_LIMIT_S):
    """Runs the scenario (a function of the session) under the name
    options.name, stopping it after limit_s; 0 when it passed. A scenario
    marked with a dpi runs on a display of that DPI, one marked with a
    second_drive has that drive letter lead to its folder too."""
    if refused(scenario_worst_s(limit_s), options, "a scenario"):
        return 2
    for path, what in [(options.exe, "PCat.exe"), (options.driver, "ui_driver.exe"), (options.civsim, "civsim")]:
        if not Path(path).is_file():
            print(
                f"{what} is missing at {path}: build the windows and native presets first (make build)", file=sys.stderr
            )
            return 1
    if not (Path(options.prefix_template) / "system.reg").is_file():
        print(f"no booted prefix at {options.prefix_template}: run the boot command first", file=sys.stderr)
        return 1
    raise_on_stop_signals(alarm_text=f"scenario took longer than {limit_s} s")
    signal.alarm(limit_s)
    started = time.monotonic()
    try:
        with Session(
            options.name,
            options,
            dpi=getattr(scenario, "dpi", DESIGN_DPI),
            second_drive=getattr(scenario, "second_drive", None),
        ) as session:
            print(f"scenario {options.name} in {session.work}", flush=True)
            scenario(session)
    except (CheckFailed, StageError, Stop, subprocess.SubprocessError) as failure:
        print(f"FAILED: {options.name}: {failure}", flush=True)
        return 1
    finally:
        signal.alarm(0)
    print(f"passed: {options.name} in {time.monotonic() - started:.1f} s")
    return 0
