"""pytest's side of the end-to-end tier: the options naming the programs and
the booted prefix, the session fixture `s`, each scenario's time limit, and
the check that a run ends, clean-up included, before its caller kills it.

  python3 -m pytest tests/e2e                  every scenario and the harness's own check
  python3 -m pytest tests/e2e -k wheel         those whose names hold "wheel"
  python3 -m pytest 'tests/e2e/scenarios/test_dpi.py::test_windows_at_dpi[dpi_144]'

Debian's interpreter (/usr/bin/python3) runs it: python3-pytest and
python3-pytest-timeout are installed for it. The programs are the build
tree's unless named (--exe, --driver, --civsim); without --prefix-template a
prefix is booted for the run and removed at its end.

A scenario runs under pytest-timeout's limit (budgets.SCENARIO_LIMIT_S unless
its test is marked otherwise), by its "signal" method: the limit raises inside
the test, and the session's clean-up then runs in the fixture's teardown with
the alarm off. ctest kills a test past its TIMEOUT with SIGKILL, which no
clean-up survives: told that time (--killed-after), a run whose limits and
clean-ups do not fit inside it is refused before anything starts.
"""

import sys
import tempfile
from pathlib import Path
from types import SimpleNamespace

import pytest
from pytest_timeout import _get_item_settings

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "scripts"))

from pcat_harness.booted_prefix import boot, remove  # noqa: E402
from pcat_harness.budgets import (  # noqa: E402
    BOOT_WORST_S,
    CLEAN_WORST_S,
    ROOM_S,
    SCENARIO_LIMIT_S,
    refusal,
    scenario_worst_s,
)
from pcat_harness.paths import CIVSIM, PCAT_EXE, REPO, UI_DRIVER  # noqa: E402
from pcat_harness.session import DESIGN_DPI, Session  # noqa: E402
from pcat_harness.signals import Stop, hold_signals, raise_on_stop_signals  # noqa: E402

TEMPLATE = pytest.StashKey[Path]()  # the booted prefix the sessions copy
BOOTED_HERE = pytest.StashKey[Path]()  # that prefix, when this run booted it and removes it


# The options' defaults. A pytest started with no path in tests/e2e loads this file only once
# its options are parsed, and so runs on these.
DEFAULTS = {
    "prefix_template": None,
    "exe": PCAT_EXE,
    "driver": UI_DRIVER,
    "civsim": CIVSIM,
    "artifacts": REPO / "build" / "e2e-artifacts",
    "killed_after": None,
}


def pytest_addoption(parser):
    group = parser.getgroup("pcat", "PCat's end-to-end scenarios")
    group.addoption("--prefix-template", type=Path, help="a booted prefix to copy (default: one booted for the run)")
    group.addoption("--exe", type=Path, default=DEFAULTS["exe"], help="PCat.exe, or the release zip")
    group.addoption("--driver", type=Path, default=DEFAULTS["driver"], help="ui_driver.exe")
    group.addoption("--civsim", type=Path, default=DEFAULTS["civsim"], help="civsim")
    group.addoption("--artifacts", type=Path, default=DEFAULTS["artifacts"], help="where screenshots go")
    group.addoption("--killed-after", type=int, help="when the caller (ctest) kills the run, in seconds")


def option(config, name):
    return config.getoption(name, default=DEFAULTS[name])


def option_path(config, name):
    """An option's path, absolute: Wine takes no other."""
    return Path(option(config, name)).resolve()


def scenario_name(item):
    """The scenario's name: its case's id, or its test's name less "test_"."""
    callspec = getattr(item, "callspec", None)
    return callspec.id if callspec else item.originalname.removeprefix("test_")


def uses_session(item):
    return "s" in getattr(item, "fixturenames", ())


def uses_prefix(item):
    """Whether the test copies the booted prefix: a session does, and so does a run of one of its own."""
    return "prefix_template" in getattr(item, "fixturenames", ())


def pytest_collection_modifyitems(config, items):
    runs_on_zip = option(config, "exe").suffix == ".zip"
    for item in items:
        if item.get_closest_marker("timeout") is None:
            item.add_marker(pytest.mark.timeout(SCENARIO_LIMIT_S))
        if item.get_closest_marker("release_zip") and not runs_on_zip:
            item.add_marker(pytest.mark.skip(reason="runs on the release zip: --exe names it"))


def worst_case_s(item):
    """The longest the test may take, clean-up included; None when nothing
    bounds it. The limit is the one pytest-timeout itself sets for the item;
    only its "signal" method, over set-up, test and teardown together, raises
    where the session's clean-up still runs."""
    limit = _get_item_settings(item)
    if not limit.timeout or limit.method != "signal" or limit.func_only:
        return None
    return scenario_worst_s(limit.timeout) if uses_session(item) else limit.timeout + ROOM_S


def check_fits(config, items, boots_here):
    """Refuses the run (a usage error, before anything starts) when the caller
    would kill it before its worst case is over."""
    killed_after = option(config, "killed_after")
    if killed_after is None:
        return
    worst = [worst_case_s(item) for item in items]
    unbounded = [item.nodeid for item, worst_s in zip(items, worst) if worst_s is None]
    if unbounded:
        raise pytest.UsageError(f"no time limit of pytest-timeout's signal method bounds {', '.join(unbounded)}")
    total = sum(worst) + (BOOT_WORST_S + CLEAN_WORST_S if boots_here else 0)
    reason = refusal(total, killed_after, f"{len(items)} test(s)")
    if reason:
        raise pytest.UsageError(reason)


def pytest_collection_finish(session):
    """Before the first test: the time check, the programs, and the booted prefix."""
    config = session.config
    items = [item for item in session.items if item.get_closest_marker("skip") is None]
    staged = [item for item in items if uses_prefix(item)]
    template = option(config, "prefix_template")
    check_fits(config, items, boots_here=bool(staged) and template is None)
    if config.option.collectonly or not staged:
        return
    for name, what in [("exe", "PCat.exe"), ("driver", "ui_driver.exe"), ("civsim", "civsim")]:
        if not option_path(config, name).is_file():
            raise pytest.UsageError(
                f"{what} is missing at {option_path(config, name)}: build the windows and native presets first "
                "(make build)"
            )
    raise_on_stop_signals()  # a stop signal raises Stop: the session in hand, and this run, end in order
    if template is None:
        template = Path(tempfile.mkdtemp(prefix="pcat-e2e-prefix-"))
        config.stash[BOOTED_HERE] = template
        boot(template)
    elif not (template.resolve() / "system.reg").is_file():
        raise pytest.UsageError(f"no booted prefix at {template}: run tests/e2e/prefix.py boot first")
    config.stash[TEMPLATE] = template.resolve()


def pytest_sessionfinish(session):
    booted_here = session.config.stash.get(BOOTED_HERE, None)
    if booted_here is not None:
        hold_signals()  # the removal runs to its end
        remove(booted_here)


@pytest.hookimpl(hookwrapper=True)
def pytest_runtest_makereport(item, call):
    """A stop signal ends the run once the test it stopped is cleaned up."""
    yield
    if call.excinfo is not None and call.excinfo.errisinstance(Stop):
        item.session.shouldstop = str(call.excinfo.value)


@pytest.fixture
def prefix_template(request):
    """The booted prefix (absolute) that sessions copy."""
    return request.config.stash[TEMPLATE]


@pytest.fixture
def programs(request):
    """The programs a session runs and the folder its screenshots go to, as absolute paths."""
    return SimpleNamespace(
        **{name: option_path(request.config, name) for name in ("exe", "driver", "civsim", "artifacts")}
    )


@pytest.fixture
def dpi():
    """The DPI the session's prefix gives its display; a test parametrized on
    `dpi` runs on each of its values."""
    return DESIGN_DPI


@pytest.fixture
def s(request, prefix_template, programs, dpi):
    """The scenario's session (scripts/pcat_harness/session.py): every process
    it started is stopped by its id and its folder, the Wine prefix included,
    is removed after the test, also after a failed check or the time limit.
    A test marked second_drive("x") has that drive letter lead to the
    session's folder too."""
    name = scenario_name(request.node)
    second_drive = request.node.get_closest_marker("second_drive")
    options = SimpleNamespace(name=name, prefix_template=prefix_template, **vars(programs))
    with Session(name, options, dpi=dpi, second_drive=second_drive.args[0] if second_drive else None) as session:
        print(f"scenario {name} in {session.work}", flush=True)
        yield session
