#!/usr/bin/env python3
"""The harness's own handling of faults, in one session:
- a serving driver that dies is replaced: a reading command runs again on a
  fresh one, any other command fails its check, saying so;
- a driver that does not answer in time is stopped and its check fails;
- a scenario stopped by its time limit while everything is up (PCat.exe
  polling a radio, the serving driver blocked in a wait, a second driver
  watching alongside, Xvfb, the wineserver) leaves no process and no
  temporary folder behind, and says why it stopped.

  harness_faults.py --prefix-template DIR --exe PCat.exe --driver ui_driver.exe
                    --civsim PATH --artifacts DIR [--killed-after S]

It runs the scenario in a child process of its own (the same script with
--child), reads the process ids and the folder the child reports, and once
the child has ended looks for them.
"""

import argparse
import os
import re
import shutil
import signal
import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "scripts"))

from pcat_harness.budgets import ROOM_S, scenario_worst_s  # noqa: E402
from pcat_harness.checks import CheckFailed, check  # noqa: E402
from pcat_harness.runner import refused, run_scenario  # noqa: E402
from pcat_harness.texts import caption  # noqa: E402

NAME = "harness_faults"
BACKSTOP_S = 60  # the scenario's limit, should the stop below never come
STOP_AFTER_S = 2  # once everything is up: the limit expires, as after a long hang
HUNG_DRIVER_LIMIT_S = 2  # the limit of the command a driver that hangs is given
# The stopped run, past every bound of its own, is killed; then what it left is looked for and removed.
CHILD_WORST_S = scenario_worst_s(BACKSTOP_S)
WORST_S = CHILD_WORST_S + ROOM_S
CHILD_OPTIONS = ("prefix_template", "exe", "driver", "civsim", "artifacts")


def fails_its_check(command):
    try:
        command()
    except CheckFailed as failure:
        return str(failure)
    return None


def hanging_scenario(s):
    s.start_polling()
    os.kill(s.ui.process.pid, signal.SIGKILL)
    check(s.get("TFCat", "text") == caption("IC7600", 3), "a reading command runs again on a fresh driver")
    os.kill(s.ui.process.pid, signal.SIGKILL)
    s.ui.process.wait()  # gone before the command is written, this time
    failure = fails_its_check(lambda: s.driver("click", "RBCatStop"))
    check(failure and "ended" in failure, f"a click the dead driver may or may not have made fails: {failure}")
    check(s.get("RBCatStart", "checked") == "1", "and the next command has a driver again")
    failure = fails_its_check(
        lambda: s.driver("wait", "LF", "text", "never shown", "600000", limit_s=HUNG_DRIVER_LIMIT_S)
    )
    check(
        failure and "no full answer" in failure and s.ui.process is None,
        f"a driver that does not answer in time is stopped, failing the check: {failure}",
    )
    s.watch_labels(600000)
    signal.alarm(STOP_AFTER_S)  # the limit's alarm, brought forward
    s.driver("wait", "LF", "text", "never shown", "600000", limit_s=BACKSTOP_S)


def child(options):
    return run_scenario(options, scenario=hanging_scenario, limit_s=BACKSTOP_S)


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


def parent(argv):
    started = time.monotonic()
    try:
        run = subprocess.run(
            [sys.executable, __file__, "--child", *argv], stdout=subprocess.PIPE, text=True, timeout=CHILD_WORST_S
        )
        output, code = run.stdout, run.returncode
    except subprocess.TimeoutExpired as late:  # the child, past every bound, was killed
        output, code = late.stdout or "", None
        output = output.decode(errors="replace") if isinstance(output, bytes) else output
    print(output, end="", flush=True)
    print(f"the stopped run ended after {time.monotonic() - started:.1f} s")
    folder = re.search(r"^scenario \S+ in (\S+)$", output, re.MULTILINE)
    work = folder.group(1) if folder else None
    pids = sorted({int(pid) for pid in re.findall(r"\bpid (\d+)", output)})
    try:
        check(
            code == 1 and re.search(r"^FAILED: .*took longer than", output, re.MULTILINE),
            f"the run failed, naming its time limit (exit code {code})",
        )
        check(
            work and "ok: LReadMode text is 'USB'" in output and "cleaning up" in output,
            "it was stopped with the program polling and the driver waiting",
        )
        check(len(pids) >= 5, f"the run named the processes it started: {pids}")
        named, others = leftovers(work, pids)
        check(not named, f"none of them is left: {named}")
        check(not others, f"no process works in {work} (Wine processes of its prefix included): {others}")
        check(not Path(work).exists(), f"{work} is gone")
    finally:
        sweep(work, pids)
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--child", action="store_true")
    for option in CHILD_OPTIONS:
        parser.add_argument(f"--{option.replace('_', '-')}", required=True)
    parser.add_argument("--killed-after", type=int, help="when the caller (ctest) kills this check")
    options = parser.parse_args()
    if options.child:
        for field in CHILD_OPTIONS:
            setattr(options, field, Path(getattr(options, field)).resolve())
        options.name = NAME
        options.killed_after = None
        return child(options)
    if refused(WORST_S, options, "the harness check"):
        return 2
    try:
        return parent(
            [
                arg
                for option in CHILD_OPTIONS
                for arg in (f"--{option.replace('_', '-')}", str(getattr(options, option)))
            ]
        )
    except Exception as failure:  # a failed check or a child past every bound
        print(f"FAILED: {failure}", flush=True)
        return 1


if __name__ == "__main__":
    sys.exit(main())
