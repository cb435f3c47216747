"""The harness's own handling of faults, in one session of stopped_scenario.py
run by a pytest of its own:
- a serving driver that dies is replaced: a reading command runs again on a
  fresh one, any other command fails its check, saying so;
- a driver that does not answer in time is stopped and its check fails;
- a scenario stopped by pytest-timeout's limit while everything is up
  (PCat.exe polling a radio, the serving driver blocked in a wait, a second
  driver watching alongside, Xvfb, the wineserver) leaves no process and no
  temporary folder behind, and the run says why it stopped.

The test reads the process ids and the folder the run reports and, once the
run has ended, looks for them.
"""

import os
import re
import shutil
import signal
import subprocess
import sys
import time
from pathlib import Path

import pytest
from stopped_scenario import BACKSTOP_S

from pcat_harness.budgets import ROOM_S, scenario_worst_s
from pcat_harness.checks import check
from pcat_harness.signals import Stop, die_with_parent

STOPPED_SCENARIO = Path(__file__).with_name("stopped_scenario.py")
# The stopped run, past every bound of its own, is killed; then what it left is looked for and removed.
RUN_WORST_S = scenario_worst_s(BACKSTOP_S)


def mentions(pid, text):
    """Whether a live process has `text` in its command line or environment."""
    for part in ("cmdline", "environ"):
        try:
            if text.encode() in Path(f"/proc/{pid}/{part}").read_bytes():
                return True
        except OSError:
            continue
    return False


def alive(pid):
    try:
        state = Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()[0]
    except (OSError, IndexError):
        return False
    return state != "Z"


def leftovers(work, pids):
    """Processes of the stopped run still alive: those it named, and any that works in its folder."""
    named = [pid for pid in pids if alive(pid)]
    others = [
        int(p.name)
        for p in Path("/proc").iterdir()
        if p.name.isdigit() and int(p.name) != os.getpid() and alive(p.name) and mentions(p.name, work)
    ]
    return named, [pid for pid in others if pid not in named]


def sweep(work, pids):
    """What a failing run left, removed, so that this check leaves nothing behind either."""
    named, others = leftovers(work, pids) if work else ([pid for pid in pids if alive(pid)], [])
    for pid in named + others:
        try:
            os.kill(pid, signal.SIGKILL)
        except OSError:
            pass
    if work:
        shutil.rmtree(work, ignore_errors=True)


def stopped_run(command):
    """(output, exit code) of the run; code None when it was killed past
    every bound. Stopped itself, this test stops the run and lets it clean up."""
    run = subprocess.Popen(command, stdout=subprocess.PIPE, text=True, preexec_fn=die_with_parent)
    try:
        return run.communicate(timeout=RUN_WORST_S)[0], run.returncode
    except subprocess.TimeoutExpired:
        run.kill()
        return run.communicate()[0], None
    except Stop:
        run.terminate()
        run.communicate(timeout=RUN_WORST_S)
        raise


@pytest.mark.timeout(RUN_WORST_S + ROOM_S)  # a backstop: the run's own bound comes first
def test_harness_faults(prefix_template, programs):
    options = [arg for name, path in vars(programs).items() for arg in (f"--{name}", path)]
    command = [sys.executable, "-m", "pytest", "-s", "-p", "no:cacheprovider", STOPPED_SCENARIO]
    command += ["--prefix-template", prefix_template, *options]
    started = time.monotonic()
    output, code = stopped_run([str(arg) for arg in command])
    print(output, end="", flush=True)
    print(f"the stopped run ended after {time.monotonic() - started:.1f} s")
    folder = re.search(r"^scenario \S+ in (\S+)$", output, re.MULTILINE)
    work = folder.group(1) if folder else None
    pids = sorted({int(pid) for pid in re.findall(r"\bpid (\d+)", output)})
    try:
        check(
            code == pytest.ExitCode.TESTS_FAILED
            and re.search(r"^E +Failed: Timeout >", output, re.MULTILINE),  # pytest-timeout's failure
            f"the run failed, naming its time limit (exit code {code})",
        )
        check(
            work and "ok: mode text is 'USB'" in output and "cleaning up" in output,
            "it was stopped with the program polling and the driver waiting",
        )
        check(len(pids) >= 5, f"the run named the processes it started: {pids}")
        named, others = leftovers(work, pids)
        check(not named, f"none of them is left: {named}")
        check(not others, f"no process works in {work} (Wine processes of its prefix included): {others}")
        check(not Path(work).exists(), f"{work} is gone")
    finally:
        sweep(work, pids)
