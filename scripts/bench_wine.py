#!/usr/bin/env python3
"""make bench, the Wine part: PCat.exe at its main job under Wine, each figure
beside its floor, in one run on one stage; and the first start's search of
this exe beside today's (--before), case by case.

The stage is the one the end-to-end tests and the demo use (pcat_harness): a
private prefix, a private Xvfb, a persistent wineserver, civsim radios paced at
the speed the program sets as COM ports. The floor is poll_floor.exe: the same
exchanges with the bare Win32 calls, under the same Wine, in the same run; a
second floor starts its cycles on the ticks of a 100 ms timer, as the program
does.

  poll cycle period   from civsim's timestamps of the read-frequency requests
  display latency     a dial change on civsim to the new text on the
                      frequency label, as the UI driver reads it; in cycles
                      of the measured period
  wheel latency       a notch of the mouse wheel over the frequency label's
                      kHz digit (the UI driver's input) to its new text;
                      against one cycle plus one exchange (the set-frequency
                      frame's)
  CPU                 of PCat.exe (or the floor) and of the wineserver while
                      polling, from /proc/<pid>/stat, in percent of one core
  start               the window's appearance on the display to the first
                      frame on the wire
  discovery           nine ports with a radio that is switched off (every
                      pass of the search on each), and a radio on COM3 behind
                      two such ports; the floor makes as many exchanges, all
                      probes at 9600, on one port
  later passes        one port with nothing behind it, and one whose radio is
                      switched off: the time each exchange of each pass takes
  IC-7300 search      first probe to first poll of an IC-7300 on COM3 behind
                      a radio-off COM1: on its USB factory settings (no echo,
                      Transceive on: found by its ID), and with its echo on
                      and Transceive off (found at its address)
  search cases        today's exe and this one on the same radios: from the
                      program's start, and from its first frame on the wire,
                      to the caption naming the radio (or to the error box
                      when nothing is found); the time each exchange of each
                      pass takes where nothing is found
  size                of the exe

It asserts nothing about speed: it prints the figures, and the load average of
the machine, which they depend on. A figure that cannot be taken (a missed
exchange on a loaded machine) is reported as missed and the run goes on.
Exit code 0 when every figure was taken.

  scripts/bench_wine.py [--pcat PCat.exe] [--before OLD.exe] [--only GROUP ...] [--logs DIR]

Today's exe comes from --before, else from the environment variable
PCAT_BEFORE; without either its column is left out.
"""

import argparse
import bisect
import math
import os
import random
import shutil
import statistics
import subprocess
import sys
import time
from dataclasses import dataclass
from pathlib import Path
from types import SimpleNamespace

from pcat_harness.checks import CheckFailed, wait_until
from pcat_harness.display import WindowMapWatch
from pcat_harness.driver import DriverLost, ServingDriver
from pcat_harness.fixtures import read_hex_fixture
from pcat_harness.paths import CIVSIM, PCAT_EXE, POLL_FLOOR, UI_DRIVER
from pcat_harness.processes import LineCollector, StageError, stop_process, stop_processes
from pcat_harness.session import Session
from pcat_harness.signals import Stop, raise_on_stop_signals
from pcat_harness.texts import ERROR_TITLE, caption, frequency_text

RADIO = "IC7600"
SCREEN = (800, 600)

WARM_UP_S = 1.5  # polling settles before anything is measured
CPU_INTERVAL_S = 20.0  # about 130 cycles; CPU time comes in 10 ms ticks, 0.05 % of this
FLOOR_POLL_CYCLES = 160  # a little longer than the warm-up and the CPU interval
DIAL_CHANGES = 10
WHEEL_NOTCHES = 10
KHZ_CELL = 6  # of "014.150,000"
PCAT_LIMIT_S = 60
SEARCH_LIMIT_S = 90  # the longest search, nine radio-off ports at every speed, takes about a third
DRIVER_LIMIT_S = 60
FLOOR_LIMIT_S = 120
WAIT_PERIOD_S = 0.02

# The exes compared: today's, given on the command line, and this one.
BEFORE, NEW = "before", "new"
EXE_TITLES = {BEFORE: "today's exe", NEW: "this exe"}
BEFORE_VARIABLE = "PCAT_BEFORE"

# What --only can choose; the default runs them all.
GROUPS = ("poll", "discovery", "search")


@dataclass(frozen=True)
class SearchCase:
    """Radios on some ports (the others absent) and a first start without a
    configuration file: the search finds `found` (model, port number), which
    the caption then names, or nothing (None), which the error box says."""

    key: str
    what: str
    radios: tuple  # (port number, civsim arguments)
    found: tuple
    budget: str


RADIO_OFF = ("--off",)
SEARCH_CASES = (
    SearchCase(
        "first-pass",
        "IC-7600 at 9600 on COM3 behind a radio-off COM1 (first pass)",
        ((1, RADIO_OFF), (3, ("--model", "IC7600"))),
        ("IC7600", 3),
        "unchanged (today ~1.7 s)",
    ),
    SearchCase(
        "115200",
        "IC-7300 at 115200, Transceive on, on COM3 behind a radio-off COM1",
        ((1, RADIO_OFF), (3, ("--model", "IC7300", "--usb", "--baud", "115200"))),
        ("IC7300", 3),
        "within 3 s",
    ),
    SearchCase(
        "com11",
        "IC-7300 on factory settings on COM11, COM1 and COM3 radio-off",
        ((1, RADIO_OFF), (3, RADIO_OFF), (11, ("--model", "IC7300", "--usb"))),
        ("IC7300", 11),
        "within 3 s",
    ),
    SearchCase(
        "19200",
        "IC-756PRO at 19200 (no ID command) on COM2",
        ((2, ("--model", "IC756PRO", "--baud", "19200")),),
        ("IC756PRO", 2),
        "within 3.1 s",
    ),
    SearchCase(
        "nothing",
        "nothing found: COM1..COM9 radio-off, COM10 up absent",
        tuple((port_no, RADIO_OFF) for port_no in range(1, 10)),
        None,
        "within 12 s (port after port: 29.5 s)",
    ),
    SearchCase(
        "three-ports",
        "nothing found: COM1, COM5, COM9 radio-off, the rest absent",
        tuple((port_no, RADIO_OFF) for port_no in (1, 5, 9)),
        None,
        "within 6 s (port after port: 10.2 s); absent ports cost nothing measurable",
    ),
    SearchCase(
        "com9",
        "IC-7300 at 115200, Transceive on, on COM9 behind eight radio-off interfaces",
        tuple((port_no, RADIO_OFF) for port_no in range(1, 9))
        + ((9, ("--model", "IC7300", "--usb", "--baud", "115200")),),
        ("IC7300", 9),
        "within the first pass + 1 s",
    ),
)
NOTHING_FOUND, THREE_PORTS, BEHIND_EIGHT = "nothing", "three-ports", "com9"


# Figures.


def percentile(values, fraction):
    """The nearest-rank percentile."""
    ordered = sorted(values)
    return ordered[max(0, math.ceil(fraction * len(ordered)) - 1)]


def cpu_seconds(pid):
    """User plus system time of a process so far, from /proc/<pid>/stat."""
    fields = Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


class CpuMeter:
    """Percent of one core that each process used between start and stop."""

    def __init__(self, pids):
        self.pids = pids
        self.started = None
        self.before = None
        self.percent = None

    def start(self):
        self.before = {name: cpu_seconds(pid) for name, pid in self.pids.items()}
        self.started = time.monotonic()

    def stop(self):
        elapsed = time.monotonic() - self.started
        self.percent = {name: 100 * (cpu_seconds(pid) - self.before[name]) / elapsed for name, pid in self.pids.items()}
        return self.percent


def periods_between(times, start_ms=None, end_ms=None):
    chosen = [t for t in times if (start_ms is None or t >= start_ms) and (end_ms is None or t <= end_ms)]
    return [b - a for a, b in zip(chosen, chosen[1:])]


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


# The stage.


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


# The measurements.


def first_request(bench, port_no, what, timeout_s):
    return wait_until(lambda: bench.frequency_requests(port_no), what, timeout_s, period_s=WAIT_PERIOD_S)[0]


def measure_floor_poll(bench, figures, key, *floor_args):
    """The floor's cycle periods and CPU; with "timer" its cycles start on ticks."""
    bench.start_radios(f"{key}-poll", [3], "--model", RADIO)
    floor = bench.stage.start_program(
        POLL_FLOOR,
        "poll",
        "COM3",
        str(FLOOR_POLL_CYCLES),
        f"{bench.radio_address:02X}",
        *floor_args,
        stdout=subprocess.PIPE,
        stderr=subprocess.PIPE,
    )
    first = first_request(bench, 3, "the floor's first frame", 30)
    time.sleep(max(0.0, first / 1000 + WARM_UP_S - time.monotonic()))
    cpu = CpuMeter({"program": floor.pid, "wineserver": bench.wineserver.pid})
    cpu.start()
    window_start = time.monotonic() * 1000
    time.sleep(CPU_INTERVAL_S)
    figures[f"{key} cpu"] = cpu.stop()
    window_end = time.monotonic() * 1000
    out, err = floor.communicate(timeout=FLOOR_LIMIT_S)
    if floor.returncode != 0:
        raise CheckFailed(f"poll_floor.exe failed: {out.decode()} {err.decode()}")
    figures[f"{key} periods"] = periods_between(bench.frequency_requests(3), window_start, window_end)
    bench.stop_radios()


def measure_pcat_poll(bench, figures):
    bench.start_radios("pcat-poll", [3], "--model", RADIO)
    started = bench.start_pcat(read_hex_fixture())  # the file of an IC-7600 on COM3
    shown = bench.watch.first_map("CAT", started, PCAT_LIMIT_S)
    first = first_request(bench, 3, "PCat.exe's first frame", PCAT_LIMIT_S)
    figures["start to first frame"] = first - shown
    time.sleep(max(0.0, first / 1000 + WARM_UP_S - time.monotonic()))
    cpu = CpuMeter({"program": bench.pcat.pid, "wineserver": bench.wineserver.pid})
    cpu.start()
    window_start = time.monotonic() * 1000
    time.sleep(CPU_INTERVAL_S)
    figures["pcat cpu"] = cpu.stop()
    window_end = time.monotonic() * 1000
    figures["pcat periods"] = periods_between(bench.frequency_requests(3), window_start, window_end)
    measure_display_latency(bench, figures)
    measure_wheel_latency(bench, figures)
    bench.end_pcat()
    bench.stop_radios()


def measure_display_latency(bench, figures):
    """Dial changes at random moments of the cycle; for each, the time from
    civsim's change to the new frequency on the frequency label, the
    read-frequency requests that civsim took in meanwhile, and the part after
    the reply."""
    dial = random.Random(11)
    follower = TextFollower(bench, "frequency", DIAL_CHANGES * 2 + 20)
    follower.wait_ready()
    latencies, requests, after_reply = [], [], []
    for change in range(DIAL_CHANGES):
        hz = 7_000_000 + 1000 * (change + 1) + 100 * dial.randrange(10)
        time.sleep(0.4 + dial.random() * 0.3)
        told = time.monotonic() * 1000
        bench.radios[3].tell(f"freq {hz}")
        seen = follower.wait_for(frequency_text(hz), told, 10)
        log = bench.radio_log(3)
        changed = log.applied(f"freq {hz}")
        replied = log.reply_end(bench.civ.frequency_reply(bench.radio_address, hz), changed)
        latencies.append(seen - changed)
        requests.append(len([t for t in bench.frequency_requests(3) if changed < t <= seen]))
        after_reply.append(seen - replied if replied else float("nan"))
    follower.process.wait(timeout=60)
    figures["latencies"] = latencies
    figures["requests until shown"] = requests
    figures["reply to shown"] = after_reply


def measure_wheel_latency(bench, figures):
    """Notches up over the frequency label's kHz digit at random moments of
    the cycle; for each, the time from the notch to the new frequency on the
    label, split at the set-frequency frame on the wire, and the exchange that
    frame took (to the read-frequency request after it). The notch's time is when the UI
    driver answered, its input sent: at most a few ms late."""
    p = bench.civ.protocol
    moments = random.Random(25)
    follower = TextFollower(bench, "frequency", WHEEL_NOTCHES * 1.5 + 10)
    start_hz = bench.civ.start_radio.hz  # back where the radio started, away from the dial's last change
    bench.radios[3].tell(f"freq {start_hz}")
    follower.wait_for(frequency_text(start_hz), 0, 10)
    # The pointer over the digit, the window in front; the notches come from there.
    pointer = dict(
        line.split("=", 1) for line in bench.ui.ask(["wheel", "frequency", str(KHZ_CELL), "0"], DRIVER_LIMIT_S)[1]
    )
    latencies, to_wire, wire_to_shown, exchanges, answer_spans = [], [], [], [], []
    try:
        for notch in range(1, WHEEL_NOTCHES + 1):
            hz = start_hz + 1000 * notch
            time.sleep(0.4 + moments.random() * 0.3)
            asked = time.monotonic() * 1000
            code, lines = bench.ui.ask(["wheel-at", pointer["x"], pointer["y"], "1"], DRIVER_LIMIT_S)
            notched = time.monotonic() * 1000
            if code != 0:
                raise CheckFailed(f"ui_driver wheel-at: {lines}")
            seen = follower.wait_for(frequency_text(hz), notched, 10)
            frame = bench.civ.set_frequency_frame(bench.radio_address, hz)
            sent = bench.radio_log(3).frames_sent()
            on_wire = next((ms for ms, data in sent if data == frame and ms >= asked), None)
            if on_wire is None:
                raise CheckFailed(f"no set-frequency frame for {hz} Hz on the wire")
            next_read = next((ms for ms, data in sent if ms > on_wire and data[4:5] == bytes([p.read_frequency])), None)
            latencies.append(seen - notched)
            to_wire.append(on_wire - notched)
            wire_to_shown.append(seen - on_wire)
            exchanges.append(next_read - on_wire if next_read else float("nan"))
            answer_spans.append(notched - asked)
    except DriverLost as lost:
        raise CheckFailed(f"ui_driver wheel-at: {lost}")
    finally:
        bench.ui.stop()
    follower.process.wait(timeout=60)
    figures["wheel latencies"] = latencies
    figures["wheel to wire"] = to_wire
    figures["wheel wire to shown"] = wire_to_shown
    figures["set-frequency exchanges"] = exchanges
    figures["wheel answer spans"] = answer_spans


def measure_floor_probes(bench, figures, key, port_no, tries, last_address, *civsim_args):
    bench.start_radios(f"floor-{key}", [port_no], *civsim_args)
    first_address = bench.civ.probe_addresses()[0]
    bench.run_floor("probe", f"COM{port_no}", str(tries), f"{first_address:02X}", f"{last_address:02X}")
    probes = bench.probes(port_no)
    if len(probes) != tries:
        raise CheckFailed(f"the floor sent {len(probes)} probes, not {tries}")
    figures[f"floor {key}"] = probes[-1] - probes[0]
    bench.stop_radios()


def measure_discovery(bench, figures, key, ports_off, radio_port, expected_probes):
    """PCat.exe without its configuration file: the span from the first probe
    frame to the last, over every port."""
    if ports_off:
        bench.start_radios(f"pcat-{key}", ports_off, "--off")
    if radio_port:
        bench.start_radios(f"pcat-{key}", [radio_port], "--model", RADIO)
    bench.start_pcat()
    if radio_port:
        first_request(bench, radio_port, "the radio found", PCAT_LIMIT_S)
    else:
        bench.driver("error-box", str(PCAT_LIMIT_S * 1000))
    probes = sorted(t for port_no in bench.radios for t in bench.probes(port_no))
    if len(probes) != expected_probes:
        raise CheckFailed(f"discovery sent {len(probes)} probes, not {expected_probes}")
    figures[f"pcat {key}"] = probes[-1] - probes[0]
    bench.end_pcat(error_box=not radio_port)
    bench.stop_radios()


def measure_later_passes(bench, figures, key, echoes, *civsim_args):
    """A search over COM1 alone, `civsim_args` behind it, that finds nothing:
    the first pass's probes, the transceiver-ID request at each speed, the
    later models' addresses, and where the interface echoes, the radios
    without the ID command; the time of each exchange, by pass."""
    bench.start_radios(f"pass-{key}", [1], *civsim_args)
    started = bench.start_pcat()
    ended = bench.error_box_shown(started)
    probes, asked = len(bench.probes(1)), len(bench.id_requests(1))
    expected = (probes_per_port(bench.civ, echoes), len(bench.civ.line_speeds.search))
    if (probes, asked) != expected:
        raise CheckFailed(f"COM1 got {probes} probes and {asked} ID requests, not {expected[0]} and {expected[1]}")
    figures[f"passes {key}"] = search_phases(bench, bench.search_frames(ended), ended)
    bench.end_pcat(error_box=True)
    bench.stop_radios()


def measure_search(bench, figures, key, *civsim_args):
    """An IC-7300 on COM3, `civsim_args` set, behind a radio-off COM1: from the
    search's first probe to the first poll of the radio found."""
    bench.start_radios(f"search-{key}", [1], "--off")
    bench.start_radios(f"search-{key}", [3], "--model", "IC7300", *civsim_args)
    bench.start_pcat()
    polled = first_request(bench, 3, "the IC-7300 found", PCAT_LIMIT_S)
    first_probe = min(t for port_no in (1, 3) for t in bench.probes(port_no))
    figures[f"search {key}"] = polled - first_probe
    figures[f"search {key} asked ID"] = len(bench.id_requests(1)) + len(bench.id_requests(3))
    bench.end_pcat()
    bench.stop_radios()


@dataclass(frozen=True)
class SearchFigure:
    found: bool  # the caption named the radio; else the error box came
    from_start: float  # ms from the program's start to the caption or the box
    from_first_frame: float  # ms from its first frame on the wire to the same
    exchanges: int  # probes and ID requests on the wire until then
    phases: list  # search_phases of those frames


def measure_search_case(bench, figures, exe, case):
    """One exe's first start on the case's radios: from its start, and from
    its first frame on the wire, to the caption naming the radio, or to the
    error box where its search finds none."""
    for port_no, civsim_args in case.radios:
        bench.start_radios(f"{exe}-{case.key}", [port_no], *civsim_args)
    follower = None
    if case.found:
        # Started before the program, so that its own start under Wine delays nothing measured.
        follower = TextFollower(bench, "TFCat", SEARCH_LIMIT_S)
        follower.wait_ready()
    started = bench.start_pcat(exe=exe)
    if case.found:
        named = caption(*case.found)
        ended, found = wait_until(
            lambda: caption_or_error_box(bench, follower, named, started),
            f"the caption {named!r} or the error box",
            SEARCH_LIMIT_S,
            period_s=WAIT_PERIOD_S,
        )
        follower.stop()
    else:
        ended, found = bench.error_box_shown(started), False
    frames = bench.search_frames(ended)
    if not frames:
        raise CheckFailed("no probe on the wire before the search ended")
    figures[("search", exe, case.key)] = SearchFigure(
        found, ended - started, ended - frames[0][0], len(frames), search_phases(bench, frames, ended)
    )
    bench.end_pcat(error_box=not found)
    bench.stop_radios()


def caption_or_error_box(bench, follower, named, since_ms):
    """(when, True) once the caption names the radio, (when, False) once the
    error box is up, else None."""
    shown = follower.seen(named, since_ms)
    if shown is not None:
        return shown, True
    box = next(
        (at for at, name in list(bench.watch.maps.items) if at >= since_ms and name.startswith(ERROR_TITLE)), None
    )
    return None if box is None else (box, False)


def search_phases(bench, frames, end_ms):
    """(pass, ms) of each of the search's frames (Bench.search_frames): the
    pass told by the frame's place among its port's frames (probes before
    the port's first ID request, ID requests, the later models' addresses,
    then the radios without the ID command) and named with the line speed
    the port was set to; the time from it to the next frame on any port, or
    to end_ms for the last: its exchange, and whatever the program did
    before the next (a speed set, other ports opened)."""
    later_count = len(bench.civ.probe_addresses(2))
    id_size = len(bench.civ.id_request())
    speeds = {port_no: PortSpeeds(bench, port_no) for _, port_no, _ in frames}
    asked, later_sent = set(), {}
    phases = []
    for (ms, port_no, data), next_ms in zip(frames, [ms for ms, _, _ in frames[1:]] + [end_ms]):
        if len(data) == id_size:
            kind = "ID request"
            asked.add(port_no)
        elif port_no not in asked:
            kind = "first pass"
        elif later_sent.get(port_no, 0) < later_count:
            kind = "later addresses"
            later_sent[port_no] = later_sent.get(port_no, 0) + 1
        else:
            kind = "without ID"
        phases.append((f"{kind} at {speeds[port_no].of_frame(ms)}", next_ms - ms))
    return phases


class PortSpeeds:
    """The line speeds the program set on one port, from its radio's log."""

    def __init__(self, bench, port_no):
        log = bench.radio_log(port_no)
        self.changes = log.line_speeds()
        self.sent = [ms for ms, _ in log.frames_sent()]
        self.start = bench.civ.line_speeds.start

    def of_frame(self, ms):
        """The speed of the frame sent at ms. civsim notices a change with
        the first bytes that come at the new speed and logs it after them:
        the last change logged before the port's next frame is this one's."""
        following = bisect.bisect_right(self.sent, ms)
        until = self.sent[following] if following < len(self.sent) else math.inf
        return next((baud for at, baud in reversed(self.changes) if at < until), self.start)


def by_pass(phases):
    """Pass -> the times of its exchanges (ms), in the order the passes began."""
    grouped = {}
    for name, ms in phases:
        grouped.setdefault(name, []).append(ms)
    return grouped


def first_pass_end(phases):
    """(first frame to the first frame after the first pass, last probe of
    the first pass to that frame), in ms: what the ports the first pass
    opens, absent or present, cost."""
    first = [ms for name, ms in phases if name.startswith("first pass")]
    return sum(first), first[-1]


def probes_per_port(civ, echoes=True):
    """The probes of the search on one port that took its settings where no
    radio answers: the addresses of both passes, and where the interface
    echoes, those of the radios without the ID command."""
    return len(civ.probe_addresses()) + (len(civ.models_without_id) if echoes else 0)


def probe_counts(civ):
    """The probes of a search over nine ports where no radio answers, and of
    one that finds the radio on COM3 behind two such ports in the first pass."""
    first_pass = civ.probe_addresses(1)
    return 9 * probes_per_port(civ), 2 * len(first_pass) + first_pass.index(civ.model(RADIO).address) + 1


def search_exchanges(civ):
    """Probes and ID requests (one at each speed) of the nine-port search: the floor makes as many."""
    return 9 * (probes_per_port(civ) + len(civ.line_speeds.search))


# The tables.


def distance(value, floor):
    return f"{100 * (value - floor) / floor:+.1f} %"


def taken(what, cells, width):
    """A row: `what` and the cells that cells() makes, or "missed" where a
    figure they need was not taken."""
    try:
        return (what, *cells())
    except (KeyError, ValueError):  # statistics of no values raise a ValueError
        return (what, "missed", *([""] * (width - 2)))


def print_rows(header, rows):
    widths = [max(len(row[i]) for row in [header, *rows]) for i in range(len(header))]
    print()
    for row in [header, tuple("-" * w for w in widths), *rows]:
        print("  ".join(cell.ljust(width) for cell, width in zip(row, widths)).rstrip())
    print()


def passes_text(phases):
    return "; ".join(f"{name} {len(ms)} x {statistics.mean(ms):.1f} ms" for name, ms in by_pass(phases).items())


def print_table(figures, groups):
    """One row a figure: PCat.exe, its floor and the distance, the floor whose
    cycles start on a 100 ms timer where that matters, and the goal."""
    header = ("figure", "PCat.exe", "floor", "distance", "floor on a timer", "goal")
    width = len(header)

    def periods(who):
        return figures[f"{who} periods"]

    def median(who):
        return statistics.median(periods(who))

    def p95(who):
        return percentile(periods(who), 0.95)

    def cycle():
        return median("pcat")

    def cpu(who, part):
        return f"{figures[f'{who} cpu'][part]:.2f} %"

    def spread(key, scale=1.0, unit="ms"):
        values = figures[key]
        return f"{statistics.median(values) / scale:.2f} / {max(values) / scale:.2f} {unit}"

    def ms_spread(key):
        values = figures[key]
        return f"{statistics.median(values):.0f} / {max(values):.0f} ms"

    def with_floor(read, unit, goal):
        return lambda: (
            f"{read('pcat'):.1f} {unit}",
            f"{read('floor'):.1f} {unit}",
            distance(read("pcat"), read("floor")),
            f"{read('timer_floor'):.1f} {unit}",
            goal,
        )

    def wheel_goal():
        return f"within 1 cycle + 1 exchange ({cycle() + statistics.median(figures['set-frequency exchanges']):.0f} ms)"

    def discovery(key):
        return lambda: (
            f"{figures[f'pcat {key}']:.0f} ms",
            f"{figures[f'floor {key}']:.0f} ms",
            distance(figures[f"pcat {key}"], figures[f"floor {key}"]),
            "",
            "within 5 %",
        )

    def one_port(key):
        phases = figures[f"passes {key}"]
        return (f"{sum(ms for _, ms in phases):.0f} ms", "", "", "", f"{len(phases)} exchanges")

    rows = []
    if "poll" in groups:
        rows += [
            taken("poll cycle period, median", with_floor(median, "ms", "within 3 %"), width),
            taken("poll cycle period, 95th percentile", with_floor(p95, "ms", "within 3 %"), width),
            taken(
                "display latency, median / longest",
                lambda: (spread("latencies", cycle(), "cycles"), "", "", "", "within 1 cycle"),
                width,
            ),
            taken("  the same in ms", lambda: (ms_spread("latencies"), "", "", "", ""), width),
            taken(
                "  read-frequency requests until shown",
                lambda: (f"at most {max(figures['requests until shown'])}", "1", "", "", ""),
                width,
            ),
            taken(
                "  reply on the wire to the text shown", lambda: (ms_spread("reply to shown"), "", "", "", ""), width
            ),
            taken(
                "wheel latency, median / longest",
                lambda: (spread("wheel latencies", cycle(), "cycles"), "", "", "", wheel_goal()),
                width,
            ),
            taken("  the same in ms", lambda: (ms_spread("wheel latencies"), "", "", "", ""), width),
            taken(
                "  notch to set-frequency frame on the wire",
                lambda: (ms_spread("wheel to wire"), "", "", "", ""),
                width,
            ),
            taken(
                "  frame on the wire to the text shown",
                lambda: (ms_spread("wheel wire to shown"), "", "", "", ""),
                width,
            ),
            *(
                taken(
                    f"CPU while polling, {part}",
                    lambda part=part: (
                        cpu("pcat", part),
                        cpu("floor", part),
                        "",
                        cpu("timer_floor", part),
                        "below 1 %",
                    ),
                    width,
                )
                for part in ("program", "wineserver")
            ),
            taken(
                "window shown to first frame",
                lambda: (f"{figures['start to first frame']:.0f} ms", "", "", "", "within 200 ms"),
                width,
            ),
        ]
    if "discovery" in groups:
        rows += [
            taken("discovery, 9 ports without a radio", discovery("nine"), width),
            taken("discovery, radio on COM3", discovery("com3"), width),
            *(
                taken(f"search of one port, {what}", lambda key=key: one_port(key), width)
                for key, what in (("silent", "nothing behind it"), ("off", "radio switched off"))
            ),
            *(
                taken(
                    f"IC-7300 behind a radio-off COM1, {what}",
                    lambda key=key: (
                        f"{figures[f'search {key}']:.0f} ms",
                        "",
                        "",
                        "",
                        f"{figures[f'search {key} asked ID']} ID requests",
                    ),
                    width,
                )
                for key, what in (("usb", "USB factory settings"), ("echo", "echo on, Transceive off"))
            ),
        ]
    size = figures["exe size"]
    rows.append(("exe size", f"{size / 1000:.0f} KB ({size} bytes)", "", "", "", "under 800 KB"))
    print_rows(header, rows)
    if "poll" in groups:
        counted = {who: len(figures.get(f"{who} periods", [])) for who in ("pcat", "floor", "timer_floor")}
        print(
            f"cycle periods: {counted['pcat']} of PCat.exe, {counted['floor']} of the floor and "
            f"{counted['timer_floor']} of the floor on a timer, over {CPU_INTERVAL_S:.0f} s each"
        )
        if "latencies" in figures and "reply to shown" in figures:
            print(
                f"display latencies (ms): {', '.join(f'{v:.0f}' for v in figures['latencies'])}; of which after the "
                f"reply: {', '.join(f'{v:.0f}' for v in figures['reply to shown'])}"
            )
        if "wheel latencies" in figures:
            print(
                f"wheel latencies (ms): {', '.join(f'{v:.0f}' for v in figures['wheel latencies'])}; the "
                f"set-frequency exchange {statistics.median(figures['set-frequency exchanges']):.0f} ms (median); "
                f"the driver answered {max(figures['wheel answer spans']):.0f} ms after it was asked, at most"
            )
    if "discovery" in groups:
        exchanges, (_, com3), speeds = figures["exchanges"], figures["probes"], figures["search speeds"]
        print(
            f"discovery: first to last probe frame on the wire ({exchanges - 1} of {exchanges}, {com3 - 1} of {com3} "
            f"exchanges); the floor makes as many exchanges on one port, all probes at "
            f"{speeds[0]}, where the program's nine-port search asks the transceiver ID at {len(speeds)} speeds "
            f"({', '.join(map(str, speeds))}) and the radios without it at {figures['speed without ID']}"
        )
        for key, what in (("silent", "nothing behind it"), ("off", "radio switched off")):
            if f"passes {key}" in figures:
                print(f"one port, {what}: {passes_text(figures[f'passes {key}'])}")
        print(
            "  (each exchange from its frame to the next frame on the wire, the last one to the error box; "
            "search: first probe to first poll)"
        )


def search_cell(case, figure):
    """One exe's figures for one case: from the start / from the first frame."""
    if figure is None:
        return "missed"
    span = f"{figure.from_start / 1000:.2f} / {figure.from_first_frame / 1000:.2f} s, {figure.exchanges} exchanges"
    return f"not found ({span})" if case.found and not figure.found else span


def print_search_table(figures, exes):
    """The search cases, today's exe beside this one, with their budgets."""

    def figure(exe, key):
        return figures.get(("search", exe, key))

    def first_pass_row(what, key, span):
        def cell(exe):
            found = figure(exe, key)
            return "missed" if found is None else f"{span(found):.0f} ms"

        return (what, *(cell(exe) for exe in exes), "")

    header = ("search case", *(EXE_TITLES[exe] for exe in exes), "budget")
    rows = [
        (case.what, *(search_cell(case, figure(exe, case.key)) for exe in exes), case.budget) for case in SEARCH_CASES
    ]
    rows += [
        first_pass_row(
            "  three ports: first probe to the first frame after the first pass",
            THREE_PORTS,
            lambda found: first_pass_end(found.phases)[0],
        ),
        first_pass_row(
            "  three ports: last probe of the first pass to the next frame",
            THREE_PORTS,
            lambda found: first_pass_end(found.phases)[1],
        ),
        first_pass_row(
            "  COM9: the first pass (first probe to the first frame after it)",
            BEHIND_EIGHT,
            lambda found: first_pass_end(found.phases)[0],
        ),
        first_pass_row(
            "  COM9: after the first pass, to the caption (budget: 1000 ms)",
            BEHIND_EIGHT,
            lambda found: found.from_first_frame - first_pass_end(found.phases)[0],
        ),
    ]
    print("search cases: the program's start / its first frame on the wire, to the caption naming the radio")
    print("(to the error box where nothing is found); the exchanges are the probes and ID requests until then")
    print_rows(header, rows)
    spans = {exe: figure(exe, THREE_PORTS) for exe in exes}
    if BEFORE in exes and all(spans.values()):
        more_ports = 255 - 9
        cost = first_pass_end(spans[NEW].phases)[0] - first_pass_end(spans[BEFORE].phases)[0]
        print(
            f"three ports: this exe's first pass opens {more_ports} absent ports more than today's "
            f"(COM10..COM255); it took {cost:+.0f} ms longer, {cost / more_ports:+.2f} ms a port"
        )
    for exe in exes:
        found = figure(exe, NOTHING_FOUND)
        if found is None:
            continue
        print(
            f"{EXE_TITLES[exe]}, nothing found: {found.exchanges} exchanges in {found.from_first_frame / 1000:.2f} s "
            f"from the first probe to the error box, {found.from_first_frame / found.exchanges:.1f} ms an exchange"
        )
        for name, ms in by_pass(found.phases).items():
            print(
                f"  {name:26} {len(ms):4} x {statistics.mean(ms):6.1f} ms (median {statistics.median(ms):.1f}, "
                f"longest {max(ms):.1f}) = {sum(ms) / 1000:.2f} s"
            )
    print(
        "  (each exchange from its frame to the next frame on any port, the last one to the error box: "
        "speed changes and port changes count with the exchange before them)"
    )
    if BEFORE not in exes:
        print(f"today's exe left out: give --before PATH or set {BEFORE_VARIABLE}")


# The run.


def bench_steps(bench, figures, exes):
    """(group, what, step) of every measurement, in the order they run."""
    civ = bench.civ
    nine, com3 = figures["probes"] = probe_counts(civ)
    exchanges = figures["exchanges"] = search_exchanges(civ)
    figures["search speeds"], figures["speed without ID"] = civ.line_speeds.search, civ.line_speeds.without_id
    first_address = civ.probe_addresses()[0]
    steps = [
        ("poll", "floor: poll cycles", lambda: measure_floor_poll(bench, figures, "floor")),
        (
            "poll",
            "floor: poll cycles on a 100 ms timer",
            lambda: measure_floor_poll(bench, figures, "timer_floor", "timer"),
        ),
        ("poll", "PCat.exe: polling, CPU, display", lambda: measure_pcat_poll(bench, figures)),
        (
            "discovery",
            f"floor: {exchanges} probes",
            lambda: measure_floor_probes(bench, figures, "nine", 1, exchanges, first_address, "--off"),
        ),
        (
            "discovery",
            "PCat.exe: discovery on nine ports",
            lambda: measure_discovery(bench, figures, "nine", range(1, 10), None, nine),
        ),
        (
            "discovery",
            f"floor: {com3} probes",
            lambda: measure_floor_probes(bench, figures, "com3", 3, com3, bench.radio_address, "--model", RADIO),
        ),
        (
            "discovery",
            "PCat.exe: discovery of a radio on COM3",
            lambda: measure_discovery(bench, figures, "com3", [1, 2], 3, com3),
        ),
        (
            "discovery",
            "PCat.exe: later passes, nothing behind the port",
            lambda: measure_later_passes(bench, figures, "silent", False, "--off", "--no-echo"),
        ),
        (
            "discovery",
            "PCat.exe: later passes, radio switched off",
            lambda: measure_later_passes(bench, figures, "off", True, "--off"),
        ),
        (
            "discovery",
            "PCat.exe: IC-7300 on USB factory settings",
            lambda: measure_search(bench, figures, "usb", "--usb"),
        ),
        ("discovery", "PCat.exe: IC-7300 with echo, Transceive off", lambda: measure_search(bench, figures, "echo")),
    ]
    # Case by case, the two exes one after the other, so that both meet the same load.
    for case in SEARCH_CASES:
        for exe in exes:
            steps.append(
                (
                    "search",
                    f"{EXE_TITLES[exe]}: {case.what}",
                    lambda exe=exe, case=case: measure_search_case(bench, figures, exe, case),
                )
            )
    return steps


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--pcat", default=PCAT_EXE, help="the exe to measure (default: the windows build's)")
    parser.add_argument(
        "--before",
        default=os.environ.get(BEFORE_VARIABLE) or None,
        help=f"today's exe, whose search is measured beside this one's (default: ${BEFORE_VARIABLE}; none: left out)",
    )
    parser.add_argument(
        "--only",
        action="append",
        choices=GROUPS,
        help="run only this group of steps; may be given more than once (default: all of them)",
    )
    parser.add_argument("--logs", help="keep the radios' logs of the run in this folder")
    options = parser.parse_args()
    groups = options.only or GROUPS
    exes = {**({BEFORE: Path(options.before)} if options.before else {}), NEW: Path(options.pcat)}
    if BEFORE in exes and not exes[BEFORE].is_file():
        print(f"bench_wine: today's exe {exes[BEFORE]} (--before or {BEFORE_VARIABLE}) is missing", file=sys.stderr)
        return 1
    for path in (exes[NEW], POLL_FLOOR, UI_DRIVER, CIVSIM):
        if not path.is_file():
            print(
                f"bench_wine: {path} is missing: build the windows and native presets first (make bench does)",
                file=sys.stderr,
            )
            return 1
    if "search" in groups and BEFORE not in exes:
        print(f"bench_wine: no --before and no {BEFORE_VARIABLE}: the search cases run for this exe alone", flush=True)
    load_before = os.getloadavg()[0]
    figures = {"exe size": exes[NEW].stat().st_size}
    misses = []
    raise_on_stop_signals()  # Ctrl-C or a closed terminal still cleans up
    try:
        with Bench(exes, options.logs) as bench:
            steps = [(what, step) for group, what, step in bench_steps(bench, figures, exes) if group in groups]
            for what, step in steps:
                print(f"{what} ...", flush=True)
                try:
                    step()
                except (CheckFailed, StageError, subprocess.SubprocessError) as missed:
                    print(f"  missed: {missed}", flush=True)
                    misses.append((what, missed))
                    bench.recover()
    except (CheckFailed, StageError, Stop, subprocess.SubprocessError, OSError) as failure:
        print(f"bench_wine: {failure}", file=sys.stderr)
        return 1
    if "poll" in groups or "discovery" in groups:
        print_table(figures, groups)
    if "search" in groups:
        print_search_table(figures, exes)
    print(f"load average (1 min) at the start and the end: {load_before:.2f}, {os.getloadavg()[0]:.2f}")
    if misses:
        print(f"bench_wine: {len(misses)} of {len(steps)} measurements missed:", file=sys.stderr)
        for what, missed in misses:
            print(f"  {what}: {missed}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
