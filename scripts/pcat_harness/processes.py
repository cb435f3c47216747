"""Processes a runner starts and stops again, each by its id, within bounds."""

import subprocess
import threading
from pathlib import Path

from .budgets import PROCESS_STOP_S, TERM_GRACE_S
from .checks import TimedOut, wait_until
from .signals import default_signals, hold_signals, restore_signals


class StageError(Exception):
    """A part of the stage that did not come up."""


class Staged:
    """A context whose set_up starts what a run needs and whose clean_up stops
    it all again, also after a set-up that failed half-way, with the stop
    signals held meanwhile."""

    def set_up(self):
        raise NotImplementedError

    def clean_up(self):
        raise NotImplementedError

    def __enter__(self):
        try:
            self.set_up()
        except BaseException:
            self.__exit__()
            raise
        return self

    def __exit__(self, *exc):
        held = hold_signals()
        try:
            self.clean_up()
        finally:
            restore_signals(held)
        return False


def run_bounded(args, timeout_s, **run_options):
    """One clean-up command: a hang or failure is reported, and clean-up goes on."""
    try:
        subprocess.run(args, check=False, timeout=timeout_s, preexec_fn=default_signals, **run_options)
    except (OSError, subprocess.SubprocessError) as failure:
        print(f"  {Path(args[0]).name} {args[1]}: {failure}", flush=True)


def stop_process(process, name):
    """SIGTERM to one process by its id, SIGKILL if it does not end in time."""
    stop_processes([(process, name)])


def stop_processes(named):
    """Stops several (process, name) together, each by its id, within
    PROCESS_STOP_S however many there are: SIGTERM to all, TERM_GRACE_S for
    them to end, SIGKILL to the rest and the remaining time for them to go."""
    running = [(process, name) for process, name in named if process is not None and process.poll() is None]
    for process, name in running:
        print(f"  stopping {name} (pid {process.pid})", flush=True)
        process.terminate()
    late = still_running_after(running, TERM_GRACE_S)
    for process, _ in late:
        process.kill()
    for process, name in still_running_after(late, PROCESS_STOP_S - TERM_GRACE_S):
        print(f"  {name} (pid {process.pid}) outlived SIGKILL", flush=True)


def still_running_after(named, timeout_s):
    """Those of (process, name) still running after timeout_s in all."""

    def running():
        return [(process, name) for process, name in named if process.poll() is None]

    try:
        wait_until(lambda: not running(), "the processes' end", timeout_s, period_s=0.02)
    except TimedOut:
        pass
    return running()


class LineCollector:
    """What a process writes to its standard output (text), line by line as it
    comes, in a thread of its own: items holds parse(line) of every line for
    which that is not None."""

    def __init__(self, process, parse):
        self.process = process
        self.parse = parse
        self.items = []
        self.thread = threading.Thread(target=self.read, daemon=True)
        self.thread.start()

    def read(self):
        for line in self.process.stdout:
            item = self.parse(line.rstrip("\n"))
            if item is not None:
                self.items.append(item)

    def join(self, timeout_s):
        self.thread.join(timeout_s)
