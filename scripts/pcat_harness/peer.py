"""The peer tier: Hamlib's rigctl, an independent CI-V client run as the
separate program it is, reads frequency and mode from civsim at 9600 baud,
before and after a change made through civsim's control FIFO: as from an
IC-7600 (Hamlib's model 3063) whose interface echoes, and as from an IC-7300
(model 3073) on its USB port's factory settings, no echo and Transceive on,
whose broadcasts of a turned dial come while rigctl holds the port.

Every process it starts is stopped by its id and its folder removed, also
when a check fails or a stop signal comes.
"""

import shutil
import subprocess
import tempfile
import time
from pathlib import Path

from .budgets import PROCESS_STOP_S, RADIO_CONTROL_S, ROOM_S
from .checks import CheckFailed, TimedOut, check, wait_until
from .processes import Staged, stop_processes
from .radios import start_radio
from .tier_run import run_tier_check
from .signals import die_with_parent

IC7600 = "3063"
IC7300 = "3073"
READ_S = 10  # one rigctl run: it reads in well under a second
READ_AGAIN_S = 10  # civsim applies control lines as they come: rigctl reads again until it sees them
SESSION_LINE_S = 10  # a line of the rigctl session's output, or of civsim's log
SESSION_END_S = 30  # the rigctl session's end once its input is closed
QUIT_S = 10  # civsim's end after the control line quit
# Both radios' starts and ends, eight control lines, five reads that may each start a run just
# before their deadline, the session, and the clean-up.
WORST_S = (
    2 * (PROCESS_STOP_S + RADIO_CONTROL_S + QUIT_S)
    + 8 * RADIO_CONTROL_S
    + 5 * (READ_AGAIN_S + READ_S)
    + 2 * SESSION_LINE_S
    + SESSION_END_S
    + PROCESS_STOP_S
    + ROOM_S
)


class PeerCheck(Staged):
    def __init__(self, civsim):
        self.civsim = civsim
        self.work = Path(tempfile.mkdtemp(prefix="pcat-peer-"))
        self.radio = None
        self.rigctl = None  # the rigctl session

    def set_up(self):
        pass

    def clean_up(self):
        stop_processes(
            [
                (self.rigctl, "rigctl"),
                *([(self.radio.process, "civsim")] if self.radio else []),
            ]
        )
        shutil.rmtree(self.work, ignore_errors=True)

    def start_civsim(self, *civsim_args):
        self.radio = start_radio(
            self.civsim, self.work / "radio", self.work / "control", self.work / "civsim.log", *civsim_args
        )

    def quit_civsim(self):
        """The radio ends on the control line quit, with status 0, its FIFO removed."""
        self.radio.tell("quit")
        try:
            status = self.radio.process.wait(timeout=QUIT_S)
        except subprocess.TimeoutExpired:
            raise CheckFailed(f"civsim still runs {QUIT_S} s after quit")
        check(status == 0, f"civsim ended with status 0 on quit ({status})")
        check(not self.radio.control.exists(), "civsim removed its control FIFO")
        self.radio = None

    def rigctl_command(self, model, *options):
        return ["rigctl", "-m", model, "-r", self.radio.pty, "-s", "9600", *options]

    def read_rig(self, model):
        """(frequency, mode name) as one rigctl run reads them (the passband that follows is Hamlib's own)."""
        try:
            result = subprocess.run(
                [*self.rigctl_command(model), "f", "m"],
                capture_output=True,
                text=True,
                timeout=READ_S,
                preexec_fn=die_with_parent,
            )
        except subprocess.TimeoutExpired:
            raise CheckFailed(f"rigctl gave no answer within {READ_S} s")
        if result.returncode != 0:
            raise CheckFailed(f"rigctl failed: {result.stderr.strip()[-500:]}")
        lines = result.stdout.splitlines()
        return tuple((lines + ["", ""])[:2])

    def expect_rig(self, model, hz, mode):
        read = []

        def seen():
            read.append(self.read_rig(model))
            return read[-1] == (str(hz), mode)

        try:
            wait_until(seen, "rigctl's read", READ_AGAIN_S)
        except TimedOut:
            raise CheckFailed(f"rigctl read {read[-1]}, expected {(str(hz), mode)}")
        check(True, f"rigctl -m {model} read {hz} Hz {mode}")

    def wait_for_line(self, text, path, what):
        try:
            wait_until(lambda: text in Path(path).read_text(errors="replace"), what, SESSION_LINE_S, period_s=0.05)
        except TimedOut:
            tail = Path(path).read_text(errors="replace").splitlines()[-5:]
            raise CheckFailed(f"no {what} within {SESSION_LINE_S} s: {tail}")


def broadcasts_while_held(peer):
    """One rigctl session reads, the dial turns five steps and the mode changes,
    each broadcast while rigctl holds the port, then the same session reads
    again: from the radio, not from what Hamlib keeps of its last read for
    half a second."""
    out_path = peer.work / "rigctl.out"
    with open(out_path, "w") as out, open(peer.work / "rigctl.err", "w") as err:
        peer.rigctl = subprocess.Popen(
            peer.rigctl_command(IC7300, "-C", "cache_timeout=0"),
            stdin=subprocess.PIPE,
            stdout=out,
            stderr=err,
            text=True,
            preexec_fn=die_with_parent,
        )
    peer.rigctl.stdin.write("f\nm\n")
    peer.rigctl.stdin.flush()
    peer.wait_for_line("Mode: ", out_path, "first mode read of the rigctl session")
    for hz in (14074000, 14074100, 14074200, 14074300, 14074400):
        peer.radio.tell(f"freq {hz}")
    peer.radio.tell("mode 3 2")
    peer.wait_for_line("ctl mode 3 2", peer.radio.log.path, "mode change in civsim's log")
    time.sleep(0.2)  # the mode broadcast's 8 bytes on the line
    peer.rigctl.stdin.write("f\nm\n")
    peer.rigctl.stdin.close()
    try:
        status = peer.rigctl.wait(timeout=SESSION_END_S)
    except subprocess.TimeoutExpired:
        raise CheckFailed("the rigctl session did not end")
    errors = (peer.work / "rigctl.err").read_text(errors="replace").strip()[-500:]
    check(status == 0, f"the rigctl session ended with status 0 ({status}: {errors})")
    # Each answer follows rigctl's prompt "Rig command: ".
    output = out_path.read_text(errors="replace")
    answers = {
        key: [line.split(key, 1)[1] for line in output.splitlines() if key in line] for key in ("Frequency: ", "Mode: ")
    }
    got = (answers["Frequency: "][-1:], answers["Mode: "][-1:])
    check(got == (["14074400"], ["CW"]), f"after the broadcasts rigctl -m {IC7300} read 14074400 Hz CW ({got})")


def peer_check(peer):
    peer.start_civsim("--freq", "7074000", "--mode", "1", "--filter", "1")
    peer.expect_rig(IC7600, 7074000, "USB")
    peer.radio.tell("freq 14074000")
    peer.radio.tell("mode 3 2")
    peer.expect_rig(IC7600, 14074000, "CW")
    peer.quit_civsim()

    peer.start_civsim("--model", "IC7300", "--usb", "--freq", "7074000", "--mode", "1", "--filter", "1")
    peer.expect_rig(IC7300, 7074000, "USB")
    broadcasts_while_held(peer)
    peer.quit_civsim()


def run_peer_check(civsim, killed_after=None):
    """0 when rigctl read what civsim holds, 1 when not, 2 when the run must not start."""
    if shutil.which("rigctl") is None:
        print("rigctl is missing: run scripts/setup-deps (package libhamlib-utils)", flush=True)
        return 1

    def body():
        with PeerCheck(Path(civsim).resolve()) as peer:
            peer_check(peer)

    return run_tier_check("rigctl peer", WORST_S, killed_after, [civsim], "build the native preset first", body)
