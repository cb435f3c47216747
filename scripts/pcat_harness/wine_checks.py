"""The Wine tier: the Win32 serial path of the Windows test programs under
Wine against civsim radios, each check on a stage of its own (a fresh
private prefix, its Wine session, no display).

  smoke       wine_smoke.exe makes one read-frequency exchange with the radio
              on COM3; the radio outlives Wine's close of the port, ends with
              status 0 on SIGTERM and removes its link
  search      search_timing.exe searches COM1..COM3 twice: COM1 and COM2
              lead to radios that are switched off (echo only), COM3 first to
              an IC-7600, found in the first pass, then to an IC-7300, found
              in the second pass after COM1 and COM2 have had theirs; the
              times are printed, never judged
  opens       open_churn.exe begins opens of COM3 (the radio) and of unused
              numbers and gives them up at every moment: every port taken
              opens again, and no handle or thread is left behind

Each ends with the stage's clean-up: every process by its id, the prefix
removed, also when a check fails or a stop signal comes.
"""

import shutil
import subprocess
import tempfile
import time
from pathlib import Path

from .budgets import (
    PROCESS_STOP_S,
    ROOM_S,
    WINE_BOOT_S,
    WINE_DESTROY_S,
    WINE_KILL_S,
    WINE_SESSION_START_S,
    WINE_STRIP_S,
)
from .checks import CheckFailed, check
from .processes import Staged
from .stage import WineStage
from .tier_run import run_tier_check
from .wine import com_link

# One run of a test program: a second or two, a few under load.
PROGRAM_LIMIT_S = 30
# A fresh prefix: the removal of what was there, the boot, the kill that writes the registry
# out, the COM links' removal; then the Wine session's start and its links' removal once more.
STAGE_UP_S = WINE_DESTROY_S + WINE_BOOT_S + WINE_KILL_S + WINE_STRIP_S + WINE_SESSION_START_S + WINE_STRIP_S
# Wine's kill, the processes' stop, and the prefix's removal (Wine's kill once more first).
STAGE_DOWN_S = WINE_KILL_S + PROCESS_STOP_S + WINE_DESTROY_S
# A radio's start (civsim prints its pty at once) or stop.
RADIO_S = PROCESS_STOP_S

SMOKE_HZ = 7_074_000
SMOKE_ADDRESS = "7A"


class WineCheck(Staged):
    """A temporary folder with a booted prefix and its Wine session, for one check."""

    def __init__(self, name, civsim):
        self.civsim = civsim
        self.work = Path(tempfile.mkdtemp(prefix=f"pcat-{name}-"))
        self.stage = WineStage(self.work / "prefix")

    def set_up(self):
        started = time.monotonic()
        self.stage.boot(wine_draws_frames=False)
        self.stage.start()
        print(f"prefix booted and its Wine session up in {time.monotonic() - started:.1f} s", flush=True)

    def clean_up(self):
        self.stage.stop()
        shutil.rmtree(self.work, ignore_errors=True)

    def start_radio(self, port_no, *civsim_args):
        radio = self.stage.start_radio(port_no, self.civsim, self.work / f"com{port_no}", *civsim_args, verbose=False)
        print(f"civsim {' '.join(civsim_args)} (pid {radio.process.pid}) on {radio.pty} as COM{port_no}", flush=True)
        return radio

    def run(self, exe, *args):
        """The program's run to its end within PROGRAM_LIMIT_S: its output, printed too."""
        program = self.stage.start_program(exe, *args, stdout=subprocess.PIPE, text=True)
        try:
            out, _ = program.communicate(timeout=PROGRAM_LIMIT_S)
        except subprocess.TimeoutExpired:
            raise CheckFailed(f"{Path(exe).name}: no result within {PROGRAM_LIMIT_S} s")
        out = out.replace("\r", "")
        print(out, end="", flush=True)
        check(program.returncode == 0, f"{' '.join([Path(exe).name, *args])} ended with status 0")
        return out.splitlines()


def smoke(check_run, exe):
    radio = check_run.start_radio(3, "--freq", str(SMOKE_HZ), "--address", SMOKE_ADDRESS)
    check_run.run(exe, str(SMOKE_HZ), SMOKE_ADDRESS)
    # Wine opened and closed the port; the radio must still serve it, and end cleanly.
    check(radio.process.poll() is None, "civsim still runs after Wine closed the port")
    radio.process.terminate()
    try:
        status = radio.process.wait(timeout=PROCESS_STOP_S)
    except subprocess.TimeoutExpired:
        raise CheckFailed(f"civsim still runs {PROCESS_STOP_S} s after SIGTERM")
    check(status == 0, f"civsim ended with status 0 on SIGTERM ({status})")
    link = com_link(check_run.stage.prefix, 3)
    check(not link.is_symlink() and not link.exists(), "civsim removed its COM3 link")


def search(check_run, exe):
    check_run.start_radio(1, "--off")
    check_run.start_radio(2, "--off")
    check_run.start_radio(3, "--model", "IC7600")
    first = check_run.run(exe)
    check("outcome: found IC7600 on COM3" in first, "the first pass found the IC7600 on COM3")
    check(not any(line.startswith("pass 2 ") for line in first), "no second pass ran after the first found it")

    # The IC-7600 goes, an IC-7300 takes its place: civsim removes its link as it ends.
    check_run.stage.stop_radios(3)
    check_run.start_radio(3, "--model", "IC7300")
    second = check_run.run(exe)
    check("outcome: found IC7300 on COM3" in second, "the second pass found the IC7300 on COM3")

    # What the second pass cost on each port whose radio is off: nineteen tries that bring the echo alone.
    for port_no in (1, 2):
        costs = [line.split(": ", 1)[1] for line in second if line.startswith(f"pass 2 on COM{port_no}: ")]
        check(costs, f"a second pass ran on COM{port_no}, whose interface echoes")
        print(f"the second pass on COM{port_no} (radio off) cost {costs[0]}", flush=True)


def opens(check_run, exe):
    check_run.start_radio(3)
    lines = check_run.run(exe)
    check(lines and lines[-1] == "ok", "open_churn lost no open, handle or thread")


# name: (the check, its worst case in seconds: the stage, its radios, its programs' runs, the clean-up)
CHECKS = {
    "smoke": (smoke, STAGE_UP_S + RADIO_S + PROGRAM_LIMIT_S + RADIO_S + STAGE_DOWN_S + ROOM_S),
    "search": (search, STAGE_UP_S + 5 * RADIO_S + 2 * PROGRAM_LIMIT_S + STAGE_DOWN_S + ROOM_S),
    "opens": (opens, STAGE_UP_S + RADIO_S + PROGRAM_LIMIT_S + STAGE_DOWN_S + ROOM_S),
}


def run_check(name, civsim, exe, killed_after=None):
    """Runs one check; 0 when it passed, 1 when it failed, 2 when it must not start."""
    function, worst_s = CHECKS[name]

    def body():
        with WineCheck(name, Path(civsim).resolve()) as check_run:
            function(check_run, Path(exe).resolve())

    hint = "build the windows and native presets first (make build)"
    return run_tier_check(name, worst_s, killed_after, [civsim, exe], hint, body)
