"""The bench's stage: an end-to-end session set up for measuring (Bench),
the radio it polls, the exes it compares, and the UI driver following a
text as it changes."""

import shutil
import subprocess
import time
from pathlib import Path
from types import SimpleNamespace

from pcat_harness.checks import CheckFailed, wait_until
from pcat_harness.display import WindowMapWatch
from pcat_harness.driver import ServingDriver
from pcat_harness.paths import CIVSIM, POLL_FLOOR, UI_DRIVER
from pcat_harness.processes import LineCollector, stop_process, stop_processes
from pcat_harness.session import Session
from pcat_harness.texts import ERROR_TITLE

RADIO = "IC7600"
SCREEN = (800, 600)

PCAT_LIMIT_S = 60
SEARCH_LIMIT_S = 90  # the longest search, nine radio-off ports at every speed, takes about a third
DRIVER_LIMIT_S = 60
FLOOR_LIMIT_S = 120
WAIT_PERIOD_S = 0.02

# The exes compared: today's, given on the command line, and this one.
BEFORE, NEW = "before", "new"
EXE_TITLES = {BEFORE: "today's exe", NEW: "this exe"}
BEFORE_VARIABLE = "PCAT_BEFORE"


class TextFollower:
    """The UI driver following the text of a window or a control (by the
    driver's name for it); each new text with the time (monotonic ms) it came.
    Before the window exists the text reads "<missing>"."""

    def __init__(self, bench, name, seconds):
        self.name = name
        self.process = bench.start_driver("follow", name, "text", str(int(seconds * 1000)))
        self.texts = LineCollector(self.process, self.parse)

    @staticmethod
    def parse(line):
        text = line.strip()
        return (time.monotonic() * 1000, text[len("text=") :]) if text.startswith("text=") else None

    def wait_ready(self):
        wait_until(lambda: self.texts.items, f"the UI driver following {self.name}", 20, period_s=WAIT_PERIOD_S)

    def seen(self, text, since_ms):
        """When the text first showed since since_ms, or None."""
        return next((at for at, shown in list(self.texts.items) if shown == text and at >= since_ms), None)

    def wait_for(self, text, since_ms, timeout_s):
        return wait_until(lambda: self.seen(text, since_ms), f"{self.name} showing {text!r}", timeout_s, period_s=0.002)

    def stop(self):
        stop_process(self.process, "ui_driver follow")


class Bench(Session):
    """An end-to-end session (its folder, stage, radios, driver and clean-up)
    set up for measuring: set_up, clean_up, start_radios, start_pcat and
    driver say where it differs from the scenarios' and why."""

    def __init__(self, exes, logs=None):
        """exes: NEW, and BEFORE when given, each the path of an exe to measure."""
        programs = SimpleNamespace(driver=UI_DRIVER, civsim=CIVSIM)
        super().__init__("bench", programs)
        self.exes = {key: Path(path) for key, path in exes.items()}
        self.logs = logs
        self.radio_address = self.civ.model(RADIO).address
        # Each exe in a folder of its own, where it keeps its files.
        self.app_dirs = {key: self.work / f"app-{key}" for key in self.exes}
        self.watch = None

    def set_up(self):
        """Not the session's: a prefix booted here rather than a booted one
        copied (the bench runs on its own, with no template), the bench's
        smaller screen, both exes' folders, the watch on the windows mapped,
        and a driver that starts with the first command, not at once."""
        for key, exe in self.exes.items():
            self.app_dirs[key].mkdir()
            shutil.copy2(exe, self.app_dirs[key] / "PCat.exe")
        print(f"booting a private Wine prefix in {self.prefix} ...", flush=True)
        self.stage.boot(wine_draws_frames=True)
        # The pointer off the window (the stage parks it): a tool tip's timer would add to the figures.
        self.stage.start(screen=SCREEN)
        self.watch = WindowMapWatch(self.display)
        self.stage.helpers.append(self.watch)
        self.ui = ServingDriver(self.options.driver, self.env, self.work / "ui_driver.err")
        self.stage.helpers.append(self.ui)

    def clean_up(self):
        """The session's, the radios' logs kept first when asked for (the
        session's clean-up removes its folder), their radios stopped so that
        each log is whole."""
        if self.logs:
            self.stop_radios()
            Path(self.logs).mkdir(parents=True, exist_ok=True)
            for log in self.work.glob("*.log"):
                shutil.copy2(log, Path(self.logs) / log.name)
        super().clean_up()

    def recover(self):
        """After a figure that could not be taken: every program the step
        left running is stopped by its id, and its radios, so that the next
        step starts on a clear stage."""
        stop_processes([(process, name) for process, name in self.stage.processes if process.poll() is None])
        self.pcat = None
        self.ui.stop()
        self.stop_radios()

    # Radios.

    def start_radios(self, phase, ports, *civsim_args):
        """The session's radios, their logs named by the step, as --logs keeps them."""
        for port_no in ports:
            self.start_radio(port_no, *civsim_args, files=f"{phase}-com{port_no}")

    def stop_radios(self):
        self.stage.stop_radios()

    def requests(self, port_no, size, command=None):
        """Times of the frames of `size` bytes sent to COM<port_no>, of that command when given."""
        preamble = self.civ.protocol.preamble
        return [
            ms
            for ms, data in self.radio_log(port_no).frames_sent()
            if len(data) == size and data[:2] == bytes([preamble, preamble]) and (command is None or data[4] == command)
        ]

    def frequency_requests(self, port_no):
        return self.requests(port_no, self.civ.protocol.request_frame_size, self.civ.protocol.read_frequency)

    def probes(self, port_no):
        return self.requests(port_no, self.civ.protocol.probe_frame_size)

    def id_requests(self, port_no):
        return self.requests(port_no, len(self.civ.id_request()), self.civ.protocol.transceiver_id)

    def search_frames(self, until_ms):
        """(monotonic ms, port number, bytes) of every probe and ID request on
        the linked ports up to until_ms, in the order they were sent."""
        preamble = bytes([self.civ.protocol.preamble] * 2)
        sizes = (self.civ.protocol.probe_frame_size, len(self.civ.id_request()))
        return sorted(
            (ms, port_no, data)
            for port_no in self.radios
            for ms, data in self.radio_log(port_no).frames_sent()
            if ms <= until_ms and len(data) in sizes and data[:2] == preamble
        )

    # Programs.

    def run_floor(self, *args):
        result = subprocess.run(
            ["wine", str(POLL_FLOOR), *args], env=self.env, capture_output=True, timeout=FLOOR_LIMIT_S
        )
        if result.returncode != 0:
            raise CheckFailed(
                f"poll_floor.exe {' '.join(args)} failed: {result.stdout.decode()} " f"{result.stderr.decode()}"
            )
        return result

    def start_pcat(self, config=None, exe=NEW):
        """PCat.exe (this one, or today's) beside `config` (the bytes of its
        configuration file, or none); returns when it started, on the
        monotonic clock in ms. Not the session's start, which waits for the
        window through the driver and checks the COM links: here the program
        starts alone, the time measured from its start."""
        config_path = self.app_dirs[exe] / self.civ.files.config
        config_path.unlink(missing_ok=True)
        if config is not None:
            config_path.write_bytes(config)
        started = time.monotonic() * 1000
        self.pcat = self.stage.start_program(self.app_dirs[exe] / "PCat.exe", cwd=self.app_dirs[exe])
        return started

    def driver(self, *args):
        """One command of the session's driver, which is stopped again after
        it, so that no driver runs while anything is measured."""
        try:
            return super().driver(*args, limit_s=DRIVER_LIMIT_S)
        finally:
            self.ui.stop()

    def end_pcat(self, error_box=False):
        """Closes the window as its close box does, or presses OK on the error
        box that ends the program."""
        self.driver("confirm-error" if error_box else "close", *([] if error_box else ["TFCat"]))
        self.wait_for_exit("OK on the error box" if error_box else "the window closed", timeout_s=20)
        self.pcat = None

    def error_box_shown(self, since_ms, timeout_s=SEARCH_LIMIT_S):
        """When the program's error box appeared on the display."""
        return self.watch.first_map(ERROR_TITLE, since_ms, timeout_s)


def first_request(bench, port_no, what, timeout_s):
    return wait_until(lambda: bench.frequency_requests(port_no), what, timeout_s, period_s=WAIT_PERIOD_S)[0]
