#!/usr/bin/env python3
"""make bench, the Wine part: PCat.exe at its main job under Wine, each figure
beside its floor, in one run on one stage.

The stage is the one the end-to-end tests and the demo use (pcat_harness): a
private prefix, a private Xvfb, a persistent wineserver, civsim radios paced at
9600 baud 8N2 as COM ports. The floor is poll_floor.exe: the same exchanges
with the bare Win32 calls, under the same Wine, in the same run; a second
floor starts its cycles on the ticks of a 100 ms timer, as the program does.

  poll cycle period   from civsim's timestamps of the read-frequency requests
  display latency     a dial change on civsim to the new text on LF, as the UI
                      driver reads it; in cycles of the measured period
  wheel latency       a notch of the mouse wheel over LF's kHz digit (the UI
                      driver's input) to the new text on LF; against one
                      cycle plus one exchange (the set-frequency frame's)
  CPU                 of PCat.exe (or the floor) and of the wineserver while
                      polling, from /proc/<pid>/stat, in percent of one core
  start               the window's appearance on the display to the first
                      frame on the wire
  discovery           nine ports with a radio that is switched off, and a
                      radio on COM3 behind two such ports
  second pass         the transceiver-ID request and the nineteen later
                      addresses on one port with nothing behind it, and on
                      one whose radio is switched off
  IC-7300 search      first probe to first poll of an IC-7300 on COM3 behind
                      a radio-off COM1: on its USB factory settings (no echo,
                      Transceive on: found by its ID), and with its echo on
                      and Transceive off (found at its address)
  size                of the exe

It asserts nothing about speed: it prints the figures, and the load average of
the machine, which they depend on. Exit code 0 when every figure was taken.

  scripts/bench_wine.py [--pcat PCat.exe] [--logs DIR]
"""

import argparse
import math
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

from pcat_harness.checks import CheckFailed, wait_until
from pcat_harness.display import WindowMapWatch
from pcat_harness.driver import DriverLost, ServingDriver, start_driver_command
from pcat_harness.fixtures import read_hex_fixture
from pcat_harness.paths import CIVSIM, PCAT_EXE, POLL_FLOOR, UI_DRIVER
from pcat_harness.processes import LineCollector, Staged, StageError
from pcat_harness.signals import Stop, raise_on_stop_signals
from pcat_harness.stage import WineStage
from pcat_harness.tables import load_tables
from pcat_harness.texts import lf_text

RADIO = "IC7600"
SCREEN = (800, 600)

WARM_UP_S = 1.5  # polling settles before anything is measured
CPU_INTERVAL_S = 20.0  # about 130 cycles; CPU time comes in 10 ms ticks, 0.05 % of this
FLOOR_POLL_CYCLES = 160  # a little longer than the warm-up and the CPU interval
DIAL_CHANGES = 10
WHEEL_NOTCHES = 10
KHZ_CELL = 6  # of "014.150,000"
PCAT_LIMIT_S = 60
DRIVER_LIMIT_S = 60
FLOOR_LIMIT_S = 120
WAIT_PERIOD_S = 0.02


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


class LabelFollower:
    """The UI driver following a label's text; each new text with the time
    (monotonic ms) it came."""

    def __init__(self, bench, control, seconds):
        self.process = bench.stage.track(
            start_driver_command(UI_DRIVER, bench.env, "follow", control, "text", str(int(seconds * 1000))),
            "ui_driver follow",
        )
        self.texts = LineCollector(self.process, self.parse)

    @staticmethod
    def parse(line):
        text = line.strip()
        return (time.monotonic() * 1000, text[len("text=") :]) if text.startswith("text=") else None

    def wait_for(self, text, since_ms, timeout_s):
        return wait_until(
            lambda: next((at for at, seen in list(self.texts.items) if seen == text and at >= since_ms), None),
            f"LF showing {text!r}",
            timeout_s,
            period_s=0.002,
        )


# The stage.


class Bench(Staged):
    def __init__(self, pcat_exe, logs=None):
        self.pcat_exe = Path(pcat_exe)
        self.logs = logs
        self.civ = load_tables(CIVSIM)
        self.radio_address = self.civ.model(RADIO).address
        self.work = Path(tempfile.mkdtemp(prefix="pcat-bench-"))
        self.prefix = self.work / "prefix"
        self.app_dir = self.work / "app"
        self.stage = WineStage(self.prefix)
        self.watch = None
        self.ui = None
        self.pcat = None

    @property
    def env(self):
        return self.stage.env

    @property
    def radios(self):
        """Port number -> Radio."""
        return self.stage.radios

    def set_up(self):
        self.app_dir.mkdir()
        shutil.copy2(self.pcat_exe, self.app_dir / "PCat.exe")
        print(f"booting a private Wine prefix in {self.prefix} ...", flush=True)
        self.stage.boot(wine_draws_frames=True)
        # The pointer off the window (the stage parks it): a tool tip's timer would add to the figures.
        self.stage.start(screen=SCREEN)
        self.watch = WindowMapWatch(self.stage.display)
        self.stage.helpers.append(self.watch)
        self.ui = ServingDriver(UI_DRIVER, self.env, self.work / "ui_driver.err")
        self.stage.helpers.append(self.ui)

    def clean_up(self):
        self.stage.stop()
        if self.ui:
            self.ui.forget()
        if self.logs:
            Path(self.logs).mkdir(parents=True, exist_ok=True)
            for log in self.work.glob("*.log"):
                shutil.copy2(log, Path(self.logs) / log.name)
        shutil.rmtree(self.work, ignore_errors=True)

    # Radios.

    def start_radios(self, phase, ports, *civsim_args):
        for port_no in ports:
            self.stage.start_radio(port_no, CIVSIM, self.work / f"{phase}-com{port_no}", *civsim_args)

    def radio_log(self, port_no):
        return self.radios[port_no].log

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

    def start_pcat(self, config=None):
        """PCat.exe beside `config` (the bytes of its configuration file, or none);
        returns when it started, on the monotonic clock in ms."""
        config_path = self.app_dir / self.civ.files.config
        config_path.unlink(missing_ok=True)
        if config is not None:
            config_path.write_bytes(config)
        started = time.monotonic() * 1000
        self.pcat = self.stage.start_program(self.app_dir / "PCat.exe", cwd=self.app_dir)
        return started

    def driver(self, *args):
        """One command of the UI driver, which is started for it and stopped
        again, so that no driver runs while anything is measured."""
        try:
            code, lines = self.ui.ask(args, DRIVER_LIMIT_S)
        except DriverLost as lost:
            raise CheckFailed(f"ui_driver {' '.join(args)}: {lost}")
        finally:
            self.ui.stop()
        if code != 0:
            raise CheckFailed(f"ui_driver {' '.join(args)}: {lines}")
        return lines

    def end_pcat(self, error_box=False):
        """Closes the window as its close box does, or presses OK on the error
        box that ends the program."""
        self.driver("confirm-error" if error_box else "close", *([] if error_box else ["TFCat"]))
        try:
            self.pcat.wait(timeout=20)
        except subprocess.TimeoutExpired:
            raise CheckFailed("PCat.exe did not end")
        self.pcat = None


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
    cpu = CpuMeter({"program": floor.pid, "wineserver": bench.stage.wineserver.pid})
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
    cpu = CpuMeter({"program": bench.pcat.pid, "wineserver": bench.stage.wineserver.pid})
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
    civsim's change to the new frequency on LF, the read-frequency requests
    that civsim took in meanwhile, and the part after the reply."""
    dial = random.Random(11)
    follower = LabelFollower(bench, "LF", DIAL_CHANGES * 2 + 20)
    wait_until(lambda: follower.texts.items, "the UI driver following LF", 20, period_s=WAIT_PERIOD_S)
    latencies, requests, after_reply = [], [], []
    for change in range(DIAL_CHANGES):
        hz = 7_000_000 + 1000 * (change + 1) + 100 * dial.randrange(10)
        time.sleep(0.4 + dial.random() * 0.3)
        told = time.monotonic() * 1000
        bench.radios[3].tell(f"freq {hz}")
        seen = follower.wait_for(lf_text(hz), told, 10)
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
    """Notches up over LF's kHz digit at random moments of the cycle; for
    each, the time from the notch to the new frequency on LF, split at the
    set-frequency frame on the wire, and the exchange that frame took (to
    the read-frequency request after it). The notch's time is when the UI
    driver answered, its input sent: at most a few ms late."""
    p = bench.civ.protocol
    moments = random.Random(25)
    follower = LabelFollower(bench, "LF", WHEEL_NOTCHES * 1.5 + 10)
    start_hz = bench.civ.start_radio.hz  # back where the radio started, away from the dial's last change
    bench.radios[3].tell(f"freq {start_hz}")
    follower.wait_for(lf_text(start_hz), 0, 10)
    # The pointer over the digit, the window in front; the notches come from there.
    pointer = dict(line.split("=", 1) for line in bench.ui.ask(["wheel", "LF", str(KHZ_CELL), "0"], DRIVER_LIMIT_S)[1])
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
            seen = follower.wait_for(lf_text(hz), notched, 10)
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


def measure_second_pass(bench, figures, key, *civsim_args):
    """A search over COM1 alone, `civsim_args` behind it, that finds nothing:
    from the transceiver-ID request to the last later-model probe on the wire
    (19 of the pass's 20 exchanges), and the first pass's ten probes."""
    bench.start_radios(f"pass-{key}", [1], *civsim_args)
    bench.start_pcat()
    bench.driver("error-box", str(PCAT_LIMIT_S * 1000))
    probes, asked = bench.probes(1), bench.id_requests(1)
    if len(probes) != len(bench.civ.probe_addresses()) or len(asked) != 1:
        raise CheckFailed(f"COM1 got {len(probes)} probes and {len(asked)} ID requests")
    first_pass = len(bench.civ.probe_addresses(1))
    figures[f"second pass {key}"] = probes[-1] - asked[0]
    figures[f"first pass {key}"] = asked[0] - probes[0]
    figures[f"exchanges {key}"] = (len(probes) - first_pass + 1, first_pass)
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


def probe_counts(civ):
    """The probes of a search over nine ports where no radio answers (both
    passes on each, with the transceiver-ID request between them), and of one
    that finds the radio on COM3 behind two such ports in the first pass."""
    first_pass = civ.probe_addresses(1)
    return 9 * len(civ.probe_addresses()), 2 * len(first_pass) + first_pass.index(civ.model(RADIO).address) + 1


def search_exchanges(nine_probes):
    """Probes and ID requests of the nine-port search: the floor makes as many."""
    return nine_probes + 9


# The table.


def distance(value, floor):
    return f"{100 * (value - floor) / floor:+.1f} %"


def print_table(figures, load_before, load_after):
    """One row a figure: PCat.exe, its floor and the distance, the floor whose
    cycles start on a 100 ms timer where that matters, and the goal."""
    periods = {who: figures[f"{who} periods"] for who in ("pcat", "floor", "timer_floor")}
    median = {who: statistics.median(values) for who, values in periods.items()}
    p95 = {who: percentile(values, 0.95) for who, values in periods.items()}
    cpu = {who: figures[f"{who} cpu"] for who in ("pcat", "floor", "timer_floor")}
    latencies = figures["latencies"]
    cycle = median["pcat"]
    wheel = figures["wheel latencies"]
    exchange = statistics.median(figures["set-frequency exchanges"])
    wheel_goal = cycle + exchange
    size = figures["exe size"]

    def with_floor(what, value, floor, timer_floor, unit, goal):
        return (
            what,
            f"{value:.1f} {unit}",
            f"{floor:.1f} {unit}",
            distance(value, floor),
            f"{timer_floor:.1f} {unit}",
            goal,
        )

    rows = [
        with_floor(
            "poll cycle period, median", median["pcat"], median["floor"], median["timer_floor"], "ms", "within 3 %"
        ),
        with_floor(
            "poll cycle period, 95th percentile", p95["pcat"], p95["floor"], p95["timer_floor"], "ms", "within 3 %"
        ),
        (
            "display latency, median / longest",
            f"{statistics.median(latencies) / cycle:.2f} / {max(latencies) / cycle:.2f} cycles",
            "",
            "",
            "",
            "within 1 cycle",
        ),
        ("  the same in ms", f"{statistics.median(latencies):.0f} / {max(latencies):.0f} ms", "", "", "", ""),
        ("  read-frequency requests until shown", f"at most {max(figures['requests until shown'])}", "1", "", "", ""),
        (
            "  reply on the wire to text on LF",
            f"{statistics.median(figures['reply to shown']):.0f} / " f"{max(figures['reply to shown']):.0f} ms",
            "",
            "",
            "",
            "",
        ),
        (
            "wheel latency, median / longest",
            f"{statistics.median(wheel) / cycle:.2f} / {max(wheel) / cycle:.2f} cycles",
            "",
            "",
            "",
            f"within 1 cycle + 1 exchange ({wheel_goal:.0f} ms)",
        ),
        ("  the same in ms", f"{statistics.median(wheel):.0f} / {max(wheel):.0f} ms", "", "", "", ""),
        (
            "  notch to set-frequency frame on the wire",
            f"{statistics.median(figures['wheel to wire']):.0f} / {max(figures['wheel to wire']):.0f} ms",
            "",
            "",
            "",
            "",
        ),
        (
            "  frame on the wire to text on LF",
            f"{statistics.median(figures['wheel wire to shown']):.0f} / "
            f"{max(figures['wheel wire to shown']):.0f} ms",
            "",
            "",
            "",
            "",
        ),
        (
            "CPU while polling, program",
            f"{cpu['pcat']['program']:.2f} %",
            f"{cpu['floor']['program']:.2f} %",
            "",
            f"{cpu['timer_floor']['program']:.2f} %",
            "below 1 %",
        ),
        (
            "CPU while polling, wineserver",
            f"{cpu['pcat']['wineserver']:.2f} %",
            f"{cpu['floor']['wineserver']:.2f} %",
            "",
            f"{cpu['timer_floor']['wineserver']:.2f} %",
            "below 1 %",
        ),
        ("window shown to first frame", f"{figures['start to first frame']:.0f} ms", "", "", "", "within 200 ms"),
        (
            "discovery, 9 ports without a radio",
            f"{figures['pcat nine']:.0f} ms",
            f"{figures['floor nine']:.0f} ms",
            distance(figures["pcat nine"], figures["floor nine"]),
            "",
            "within 5 %",
        ),
        (
            "discovery, radio on COM3",
            f"{figures['pcat com3']:.0f} ms",
            f"{figures['floor com3']:.0f} ms",
            distance(figures["pcat com3"], figures["floor com3"]),
            "",
            "within 5 %",
        ),
        *(
            (
                f"second pass, {what}",
                f"{figures[f'second pass {key}']:.0f} ms",
                "",
                "",
                "",
                f"first pass {figures[f'first pass {key}']:.0f} ms",
            )
            for key, what in (("silent", "nothing behind the port"), ("off", "radio switched off"))
        ),
        *(
            (
                f"IC-7300 behind a radio-off COM1, {what}",
                f"{figures[f'search {key}']:.0f} ms",
                "",
                "",
                "",
                f"{figures[f'search {key} asked ID']} ID requests",
            )
            for key, what in (("usb", "USB factory settings"), ("echo", "echo on, Transceive off"))
        ),
        ("exe size", f"{size / 1000:.0f} KB ({size} bytes)", "", "", "", "under 800 KB"),
    ]
    header = ("figure", "PCat.exe", "floor", "distance", "floor on a timer", "goal")
    widths = [max(len(row[i]) for row in [header, *rows]) for i in range(len(header))]
    print()
    for row in [header, tuple("-" * w for w in widths), *rows]:
        print("  ".join(cell.ljust(width) for cell, width in zip(row, widths)).rstrip())
    print()
    print(
        f"cycle periods: {len(periods['pcat'])} of PCat.exe, {len(periods['floor'])} of the floor and "
        f"{len(periods['timer_floor'])} of the floor on a timer, over {CPU_INTERVAL_S:.0f} s each"
    )
    print(
        f"display latencies (ms): {', '.join(f'{v:.0f}' for v in latencies)}; of which after the reply: "
        f"{', '.join(f'{v:.0f}' for v in figures['reply to shown'])}"
    )
    print(
        f"wheel latencies (ms): {', '.join(f'{v:.0f}' for v in wheel)}; the set-frequency exchange "
        f"{exchange:.0f} ms (median); the driver answered {max(figures['wheel answer spans']):.0f} ms "
        "after it was asked, at most"
    )
    nine, com3 = figures["probes"]
    print(
        f"discovery: first to last probe frame on the wire ({search_exchanges(nine) - 1} of {search_exchanges(nine)}, "
        f"{com3 - 1} of {com3} exchanges); "
        "the floor makes as many probes on one port"
    )
    later, first = figures["exchanges silent"]
    print(
        f"second pass: the ID request to the last probe on the wire ({later - 1} of {later} exchanges); "
        f"first pass: the first probe to the ID request ({first} exchanges); search: first probe to first poll"
    )
    print(f"load average (1 min) at the start and the end: {load_before:.2f}, {load_after:.2f}")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--pcat", default=PCAT_EXE, help="the exe to measure (default: the windows build's)")
    parser.add_argument("--logs", help="keep the radios' logs of the run in this folder")
    options = parser.parse_args()
    for path in (Path(options.pcat), POLL_FLOOR, UI_DRIVER, CIVSIM):
        if not path.is_file():
            print(
                f"bench_wine: {path} is missing: build the windows and native presets first (make bench does)",
                file=sys.stderr,
            )
            return 1
    load_before = os.getloadavg()[0]
    figures = {"exe size": Path(options.pcat).stat().st_size}
    raise_on_stop_signals()  # Ctrl-C or a closed terminal still cleans up
    try:
        with Bench(options.pcat, options.logs) as bench:
            nine, com3 = figures["probes"] = probe_counts(bench.civ)
            first_address = bench.civ.probe_addresses()[0]
            steps = [
                ("floor: poll cycles", lambda: measure_floor_poll(bench, figures, "floor")),
                (
                    "floor: poll cycles on a 100 ms timer",
                    lambda: measure_floor_poll(bench, figures, "timer_floor", "timer"),
                ),
                ("PCat.exe: polling, CPU, display", lambda: measure_pcat_poll(bench, figures)),
                (
                    f"floor: {search_exchanges(nine)} probes",
                    lambda: measure_floor_probes(
                        bench, figures, "nine", 1, search_exchanges(nine), first_address, "--off"
                    ),
                ),
                (
                    "PCat.exe: discovery on nine ports",
                    lambda: measure_discovery(bench, figures, "nine", range(1, 10), None, nine),
                ),
                (
                    f"floor: {com3} probes",
                    lambda: measure_floor_probes(
                        bench, figures, "com3", 3, com3, bench.radio_address, "--model", RADIO
                    ),
                ),
                (
                    "PCat.exe: discovery of a radio on COM3",
                    lambda: measure_discovery(bench, figures, "com3", [1, 2], 3, com3),
                ),
                (
                    "PCat.exe: second pass, nothing behind the port",
                    lambda: measure_second_pass(bench, figures, "silent", "--off", "--no-echo"),
                ),
                (
                    "PCat.exe: second pass, radio switched off",
                    lambda: measure_second_pass(bench, figures, "off", "--off"),
                ),
                ("PCat.exe: IC-7300 on USB factory settings", lambda: measure_search(bench, figures, "usb", "--usb")),
                ("PCat.exe: IC-7300 with echo, Transceive off", lambda: measure_search(bench, figures, "echo")),
            ]
            for what, step in steps:
                print(f"{what} ...", flush=True)
                step()
    except (CheckFailed, StageError, Stop, subprocess.SubprocessError, OSError) as failure:
        print(f"bench_wine: {failure}", file=sys.stderr)
        return 1
    print_table(figures, load_before, os.getloadavg()[0])
    return 0


if __name__ == "__main__":
    sys.exit(main())
