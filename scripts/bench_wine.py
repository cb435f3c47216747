#!/usr/bin/env python3
"""make bench, the Wine part: PCat.exe at its main job under Wine, each figure
beside its floor, in one run on one stage.

The stage is the one the end-to-end tests and the demo use (wine_stage): a
private prefix, a private Xvfb, a persistent wineserver, civsim radios paced at
9600 baud 8N2 as COM ports. The floor is poll_floor.exe: the same exchanges
with the bare Win32 calls, under the same Wine, in the same run; a second
floor starts its cycles on the ticks of a 100 ms timer, as the program does.

  poll cycle period   from civsim's timestamps of the read-frequency requests
  display latency     a dial change on civsim to the new text on LF, as the UI
                      driver reads it; in cycles of the measured period
  CPU                 of PCat.exe (or the floor) and of the wineserver while
                      polling, from /proc/<pid>/stat, in percent of one core
  start               the window's appearance on the display to the first
                      frame on the wire
  discovery           nine ports with a radio that is switched off, and a
                      radio on COM3 behind two such ports
  size                of the exe

It asserts nothing about speed: it prints the figures, and the load average of
the machine, which they depend on. Exit code 0 when every figure was taken.

  scripts/bench_wine.py [--pcat PCat.exe] [--logs DIR]
"""

import argparse
import ctypes
import math
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

from wine_stage import (REPO, WINE_DESTROY_S, WINE_ENV, WINE_KILL_S, Staged, StageError, boot_prefix,  # noqa: E402
                        die_with_parent, lf_text, radio_log_origin, raise_on_stop_signals, read_hex_fixture,
                        read_radio_log, run_bounded, start_radio, start_session_on_xvfb, stop_process,
                        stop_processes, tell_radio)

WINDOWS_BUILD = REPO / "build" / "windows"
PCAT_EXE = WINDOWS_BUILD / "PCat.exe"
POLL_FLOOR = WINDOWS_BUILD / "tests" / "win32" / "poll_floor.exe"
UI_DRIVER = WINDOWS_BUILD / "tests" / "e2e" / "ui_driver.exe"
CIVSIM = REPO / "build" / "native" / "tools" / "civsim" / "civsim"
SAVED_CONFIG = REPO / "tests" / "config" / "dunmir-ic7600-on-com3.hex"  # an IC-7600 on COM3

IC7600 = 0x7A
FIRST_PROBE_ADDRESS = 0x6A  # the IC-7800's, tried first on every port
READ_FREQUENCY = 0x03
SCREEN = (800, 600)

WARM_UP_S = 1.5  # polling settles before anything is measured
CPU_INTERVAL_S = 20.0  # about 130 cycles; CPU time comes in 10 ms ticks, 0.05 % of this
FLOOR_POLL_CYCLES = 160  # a little longer than the warm-up and the CPU interval
DIAL_CHANGES = 10
PCAT_LIMIT_S = 60


class Failed(Exception):
    """A figure that could not be taken."""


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
        self.percent = {name: 100 * (cpu_seconds(pid) - self.before[name]) / elapsed
                        for name, pid in self.pids.items()}
        return self.percent


class RadioLog:
    """One civsim's log, its times on the monotonic clock in milliseconds."""

    def __init__(self, path):
        self.path = path

    def frames_sent(self):
        """(ms, bytes) of every chunk the program wrote."""
        origin = radio_log_origin(self.path)
        return [(origin + ms, data) for ms, direction, data in read_radio_log(self.path) if direction == "<-"]

    def requests(self, size, command=None, address=None):
        """Times of the frames of `size` bytes sent, by command and address when given."""
        return [ms for ms, data in self.frames_sent()
                if len(data) == size and data[:2] == b"\xfe\xfe"
                and (command is None or data[4] == command) and (address is None or data[2] == address)]


    def applied(self, control_line):
        """When civsim applied a control line, the last time it did."""
        origin = radio_log_origin(self.path)
        times = [origin + float(line.split()[1]) for line in Path(self.path).read_text(errors="replace").splitlines()
                 if line.startswith("civsim ") and line.split(None, 4)[3:] == ["ctl", control_line]]
        return times[-1] if times else None

    def reply_end(self, reply, since_ms):
        """When the last byte of `reply` went on the line, the first time after since_ms."""
        origin = radio_log_origin(self.path)
        stream, times = b"", []
        for ms, direction, data in read_radio_log(self.path):
            if direction == "->" and origin + ms >= since_ms:
                stream += data
                times += [origin + ms] * len(data)
        at = stream.find(reply)
        return None if at < 0 else times[at + len(reply) - 1]


def frequency_reply(address, hz):
    """The radio's answer to a read-frequency request: ten BCD digits, the lowest pair first."""
    digits = [(hz // 10 ** (2 * i) % 100) for i in range(5)]
    return bytes([0xFE, 0xFE, 0xE0, address, READ_FREQUENCY] + [d // 10 << 4 | d % 10 for d in digits] + [0xFD])


def periods_between(times, start_ms=None, end_ms=None):
    chosen = [t for t in times if (start_ms is None or t >= start_ms) and (end_ms is None or t <= end_ms)]
    return [b - a for a, b in zip(chosen, chosen[1:])]


class WindowMapWatch:
    """The times (monotonic ms) and names at which windows are mapped on the
    display: the moment a window appears on screen."""

    MAP_NOTIFY = 19
    SUBSTRUCTURE_NOTIFY_MASK = 1 << 19

    def __init__(self, display):
        self.display = display
        self.maps = []
        self.running = True
        self.ready = threading.Event()
        self.failure = None
        self.thread = threading.Thread(target=self.watch, daemon=True)
        self.thread.start()
        if not self.ready.wait(10) or self.failure:
            raise StageError(f"cannot watch display {display}: {self.failure}")

    def watch(self):
        xlib = ctypes.CDLL("libX11.so.6")
        xlib.XOpenDisplay.restype = ctypes.c_void_p
        xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        xlib.XDefaultRootWindow.restype = ctypes.c_ulong
        xlib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        xlib.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
        xlib.XPending.argtypes = [ctypes.c_void_p]
        xlib.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
        xlib.XFetchName.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_char_p)]
        xlib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        xlib.XFree.argtypes = [ctypes.c_void_p]
        xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
        connection = xlib.XOpenDisplay(self.display.encode())
        if not connection:
            self.failure = "XOpenDisplay failed"
            self.ready.set()
            return
        try:
            xlib.XSelectInput(connection, xlib.XDefaultRootWindow(connection), self.SUBSTRUCTURE_NOTIFY_MASK)
            xlib.XSync(connection, 0)
            self.ready.set()
            event = (ctypes.c_long * 24)()  # an XEvent
            while self.running:
                if not xlib.XPending(connection):
                    time.sleep(0.001)
                    continue
                xlib.XNextEvent(connection, event)
                at = time.monotonic() * 1000
                if event[0] & 0xFFFFFFFF == self.MAP_NOTIFY:
                    window = event[5] & 0xFFFFFFFFFFFFFFFF  # XMapEvent: type, serial, send_event, display, event, window
                    name = ctypes.c_char_p()
                    xlib.XFetchName(connection, window, ctypes.byref(name))
                    self.maps.append((at, (name.value or b"").decode("utf-8", "replace")))
                    if name.value is not None:
                        xlib.XFree(ctypes.cast(name, ctypes.c_void_p))
        finally:
            xlib.XCloseDisplay(connection)

    def first_map(self, name_prefix, since_ms, timeout_s):
        deadline = time.monotonic() + timeout_s
        while time.monotonic() < deadline:
            for at, name in list(self.maps):
                if at >= since_ms and name.startswith(name_prefix):
                    return at
            time.sleep(0.01)
        raise Failed(f"no window named {name_prefix!r} appeared within {timeout_s} s")

    def close(self):
        self.running = False
        self.thread.join(5)


class LabelFollower:
    """The UI driver following a label's text; each new text with the time
    (monotonic ms) it came."""

    def __init__(self, bench, control, seconds):
        self.texts = []
        self.process = subprocess.Popen(["wine", str(UI_DRIVER), "follow", control, "text", str(int(seconds * 1000))],
                                        env=bench.env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                        preexec_fn=die_with_parent)
        bench.processes.append((self.process, "ui_driver follow"))
        self.thread = threading.Thread(target=self.read, daemon=True)
        self.thread.start()

    def read(self):
        for line in self.process.stdout:
            text = line.decode("utf-8").strip()
            if text.startswith("text="):
                self.texts.append((time.monotonic() * 1000, text[len("text="):]))

    def wait_for(self, text, since_ms, timeout_s):
        deadline = time.monotonic() + timeout_s
        while time.monotonic() < deadline:
            for at, seen in list(self.texts):
                if seen == text and at >= since_ms:
                    return at
            time.sleep(0.002)
        raise Failed(f"LF never showed {text!r}")


# The stage.

class Bench(Staged):
    def __init__(self, pcat_exe, logs=None):
        self.pcat_exe = Path(pcat_exe)
        self.logs = logs
        self.work = Path(tempfile.mkdtemp(prefix="pcat-bench-"))
        self.prefix = self.work / "prefix"
        self.app_dir = self.work / "app"
        self.xvfb = None
        self.display = None
        self.wineserver = None
        self.env = None
        self.watch = None
        self.radios = {}  # port number -> (process, control FIFO, log)
        self.processes = []  # other processes started here, with their names
        self.pcat = None

    def set_up(self):
        self.app_dir.mkdir()
        shutil.copy2(self.pcat_exe, self.app_dir / "PCat.exe")
        print(f"booting a private Wine prefix in {self.prefix} ...", flush=True)
        boot_prefix(self.prefix, wine_draws_frames=True)
        # The pointer off the window: a tool tip's timer would add to the figures.
        self.xvfb, self.display, self.env, self.wineserver = start_session_on_xvfb(self.prefix, SCREEN)
        self.watch = WindowMapWatch(self.display)

    def clean_up(self):
        if self.watch:
            self.watch.close()
        # Wine first: the prefix's wineserver ends its programs, and only those.
        run_bounded([WINE_ENV, "kill", self.prefix], timeout_s=WINE_KILL_S)
        stop_processes([(self.pcat, "PCat.exe"), *self.processes,
                        *((process, f"civsim COM{port_no}") for port_no, (process, _, _) in self.radios.items()),
                        (self.wineserver, "wineserver"), (self.xvfb, "Xvfb")])
        self.radios = {}
        run_bounded([WINE_ENV, "destroy", self.prefix], timeout_s=WINE_DESTROY_S)
        if self.logs:
            Path(self.logs).mkdir(parents=True, exist_ok=True)
            for log in self.work.glob("*.log"):
                shutil.copy2(log, Path(self.logs) / log.name)
        shutil.rmtree(self.work, ignore_errors=True)

    # Radios.

    def start_radios(self, phase, ports, *civsim_args):
        for port_no in ports:
            log = self.work / f"{phase}-com{port_no}.log"
            control = self.work / f"{phase}-com{port_no}.ctl"
            with open(log, "w") as stderr:
                process, _ = start_radio(CIVSIM, self.prefix / "dosdevices" / f"com{port_no}", control, "--verbose",
                                         *civsim_args, stderr=stderr)
            self.radios[port_no] = (process, control, RadioLog(log))

    def radio_log(self, port_no):
        return self.radios[port_no][2]

    def tell_radio(self, port_no, line):
        tell_radio(self.radios[port_no][1], line)

    def stop_radios(self):
        for port_no, (process, _, _) in sorted(self.radios.items()):
            stop_process(process, f"civsim COM{port_no}")
        self.radios = {}

    # Programs.

    def run_floor(self, *args):
        result = subprocess.run(["wine", str(POLL_FLOOR), *args], env=self.env, capture_output=True, timeout=120)
        if result.returncode != 0:
            raise Failed(f"poll_floor.exe {' '.join(args)} failed: {result.stdout.decode()} {result.stderr.decode()}")
        return result

    def start_pcat(self, config=None):
        """PCat.exe beside `config` (the bytes of dunmir.ini, or none); returns when
        it started, on the monotonic clock in ms."""
        config_path = self.app_dir / "dunmir.ini"
        config_path.unlink(missing_ok=True)
        if config is not None:
            config_path.write_bytes(config)
        started = time.monotonic() * 1000
        self.pcat = subprocess.Popen(["wine", str(self.app_dir / "PCat.exe")], cwd=self.app_dir, env=self.env,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, preexec_fn=die_with_parent)
        return started

    def driver(self, *args, timeout_s=60):
        result = subprocess.run(["wine", str(UI_DRIVER), *args], env=self.env, capture_output=True, timeout=timeout_s)
        if result.returncode != 0:
            raise Failed(f"ui_driver {' '.join(args)}: {result.stdout.decode().strip()}")
        return result.stdout.decode()

    def end_pcat(self, error_box=False):
        """Closes the window as its close box does, or presses OK on the error
        box that ends the program."""
        self.driver("confirm-error" if error_box else "close", *([] if error_box else ["TFCat"]))
        try:
            self.pcat.wait(timeout=20)
        except subprocess.TimeoutExpired:
            raise Failed("PCat.exe did not end")
        self.pcat = None


def wait_until(condition, timeout_s, what):
    deadline = time.monotonic() + timeout_s
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(0.02)
    raise Failed(what)


# The measurements.

def measure_floor_poll(bench, figures, key, *floor_args):
    """The floor's cycle periods and CPU; with "timer" its cycles start on ticks."""
    bench.start_radios(f"{key}-poll", [3], "--model", "IC7600")
    floor = subprocess.Popen(["wine", str(POLL_FLOOR), "poll", "COM3", str(FLOOR_POLL_CYCLES), f"{IC7600:02X}",
                              *floor_args], env=bench.env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                             preexec_fn=die_with_parent)
    bench.processes.append((floor, "poll_floor"))
    log = bench.radio_log(3)
    first = wait_until(lambda: log.requests(11, READ_FREQUENCY), 30, "the floor sent nothing")[0]
    time.sleep(max(0.0, first / 1000 + WARM_UP_S - time.monotonic()))
    cpu = CpuMeter({"program": floor.pid, "wineserver": bench.wineserver.pid})
    cpu.start()
    window_start = time.monotonic() * 1000
    time.sleep(CPU_INTERVAL_S)
    figures[f"{key} cpu"] = cpu.stop()
    window_end = time.monotonic() * 1000
    out, err = floor.communicate(timeout=120)
    if floor.returncode != 0:
        raise Failed(f"poll_floor.exe failed: {out.decode()} {err.decode()}")
    figures[f"{key} periods"] = periods_between(log.requests(11, READ_FREQUENCY), window_start, window_end)
    bench.stop_radios()


def measure_pcat_poll(bench, figures):
    bench.start_radios("pcat-poll", [3], "--model", "IC7600")
    log = bench.radio_log(3)
    started = bench.start_pcat(read_hex_fixture(SAVED_CONFIG))
    shown = bench.watch.first_map("CAT", started, PCAT_LIMIT_S)
    first = wait_until(lambda: log.requests(11, READ_FREQUENCY), PCAT_LIMIT_S, "PCat.exe sent nothing")[0]
    figures["start to first frame"] = first - shown
    time.sleep(max(0.0, first / 1000 + WARM_UP_S - time.monotonic()))
    cpu = CpuMeter({"program": bench.pcat.pid, "wineserver": bench.wineserver.pid})
    cpu.start()
    window_start = time.monotonic() * 1000
    time.sleep(CPU_INTERVAL_S)
    figures["pcat cpu"] = cpu.stop()
    window_end = time.monotonic() * 1000
    figures["pcat periods"] = periods_between(log.requests(11, READ_FREQUENCY), window_start, window_end)
    measure_display_latency(bench, figures)
    bench.end_pcat()
    bench.stop_radios()


def measure_display_latency(bench, figures):
    """Dial changes at random moments of the cycle; for each, the time from
    civsim's change to the new frequency on LF, the read-frequency requests
    that civsim took in meanwhile, and the part after the reply."""
    dial = random.Random(11)
    follower = LabelFollower(bench, "LF", DIAL_CHANGES * 2 + 20)
    wait_until(lambda: follower.texts, 20, "the UI driver does not follow LF")
    latencies, requests, after_reply = [], [], []
    for change in range(DIAL_CHANGES):
        hz = 7_000_000 + 1000 * (change + 1) + 100 * dial.randrange(10)
        time.sleep(0.4 + dial.random() * 0.3)
        told = time.monotonic() * 1000
        bench.tell_radio(3, f"freq {hz}")
        seen = follower.wait_for(lf_text(hz), told, 10)
        log = bench.radio_log(3)
        changed = log.applied(f"freq {hz}")
        replied = log.reply_end(frequency_reply(IC7600, hz), changed)
        latencies.append(seen - changed)
        requests.append(len([t for t in log.requests(11, READ_FREQUENCY) if changed < t <= seen]))
        after_reply.append(seen - replied if replied else float("nan"))
    follower.process.wait(timeout=60)
    figures["latencies"] = latencies
    figures["requests until shown"] = requests
    figures["reply to shown"] = after_reply


def measure_floor_probes(bench, figures, key, port_no, tries, last_address, *civsim_args):
    bench.start_radios(f"floor-{key}", [port_no], *civsim_args)
    bench.run_floor("probe", f"COM{port_no}", str(tries), f"{FIRST_PROBE_ADDRESS:02X}", f"{last_address:02X}")
    probes = bench.radio_log(port_no).requests(6)
    if len(probes) != tries:
        raise Failed(f"the floor sent {len(probes)} probes, not {tries}")
    figures[f"floor {key}"] = probes[-1] - probes[0]
    bench.stop_radios()


def measure_discovery(bench, figures, key, ports_off, radio_port, expected_probes):
    """PCat.exe without dunmir.ini: the span from the first probe frame to the
    last, over every port."""
    if ports_off:
        bench.start_radios(f"pcat-{key}", ports_off, "--off")
    if radio_port:
        bench.start_radios(f"pcat-{key}", [radio_port], "--model", "IC7600")
    bench.start_pcat()
    if radio_port:
        log = bench.radio_log(radio_port)
        wait_until(lambda: log.requests(11, READ_FREQUENCY), PCAT_LIMIT_S, "discovery found no radio")
    else:
        bench.driver("error-box", str(PCAT_LIMIT_S * 1000))
    probes = sorted(t for port_no in bench.radios for t in bench.radio_log(port_no).requests(6))
    if len(probes) != expected_probes:
        raise Failed(f"discovery sent {len(probes)} probes, not {expected_probes}")
    figures[f"pcat {key}"] = probes[-1] - probes[0]
    bench.end_pcat(error_box=not radio_port)
    bench.stop_radios()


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
    size = figures["exe size"]

    def with_floor(what, value, floor, timer_floor, unit, goal):
        return (what, f"{value:.1f} {unit}", f"{floor:.1f} {unit}", distance(value, floor),
                f"{timer_floor:.1f} {unit}", goal)

    rows = [
        with_floor("poll cycle period, median", median["pcat"], median["floor"], median["timer_floor"], "ms",
                   "within 3 %"),
        with_floor("poll cycle period, 95th percentile", p95["pcat"], p95["floor"], p95["timer_floor"], "ms",
                   "within 3 %"),
        ("display latency, median / longest",
         f"{statistics.median(latencies) / cycle:.2f} / {max(latencies) / cycle:.2f} cycles", "", "", "",
         "within 1 cycle"),
        ("  the same in ms", f"{statistics.median(latencies):.0f} / {max(latencies):.0f} ms", "", "", "", ""),
        ("  read-frequency requests until shown", f"at most {max(figures['requests until shown'])}", "1", "", "",
         ""),
        ("  reply on the wire to text on LF", f"{statistics.median(figures['reply to shown']):.0f} / "
         f"{max(figures['reply to shown']):.0f} ms", "", "", "", ""),
        ("CPU while polling, program", f"{cpu['pcat']['program']:.2f} %", f"{cpu['floor']['program']:.2f} %", "",
         f"{cpu['timer_floor']['program']:.2f} %", "below 1 %"),
        ("CPU while polling, wineserver", f"{cpu['pcat']['wineserver']:.2f} %",
         f"{cpu['floor']['wineserver']:.2f} %", "", f"{cpu['timer_floor']['wineserver']:.2f} %", "below 1 %"),
        ("window shown to first frame", f"{figures['start to first frame']:.0f} ms", "", "", "", "within 200 ms"),
        ("discovery, 9 ports without a radio", f"{figures['pcat nine']:.0f} ms", f"{figures['floor nine']:.0f} ms",
         distance(figures["pcat nine"], figures["floor nine"]), "", "within 5 %"),
        ("discovery, radio on COM3", f"{figures['pcat com3']:.0f} ms", f"{figures['floor com3']:.0f} ms",
         distance(figures["pcat com3"], figures["floor com3"]), "", "within 5 %"),
        ("exe size", f"{size / 1000:.0f} KB ({size} bytes)", "", "", "", "under 800 KB"),
    ]
    header = ("figure", "PCat.exe", "floor", "distance", "floor on a timer", "goal")
    widths = [max(len(row[i]) for row in [header, *rows]) for i in range(len(header))]
    print()
    for row in [header, tuple("-" * w for w in widths), *rows]:
        print("  ".join(cell.ljust(width) for cell, width in zip(row, widths)).rstrip())
    print()
    print(f"cycle periods: {len(periods['pcat'])} of PCat.exe, {len(periods['floor'])} of the floor and "
          f"{len(periods['timer_floor'])} of the floor on a timer, over {CPU_INTERVAL_S:.0f} s each")
    print(f"display latencies (ms): {', '.join(f'{v:.0f}' for v in latencies)}; of which after the reply: "
          f"{', '.join(f'{v:.0f}' for v in figures['reply to shown'])}")
    print("discovery: first to last probe frame on the wire (89 of 90, 22 of 23 exchanges); "
          "the floor makes as many probes on one port")
    print(f"load average (1 min) at the start and the end: {load_before:.2f}, {load_after:.2f}")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--pcat", default=PCAT_EXE, help="the exe to measure (default: the windows build's)")
    parser.add_argument("--logs", help="keep the radios' logs of the run in this folder")
    options = parser.parse_args()
    for path in (Path(options.pcat), POLL_FLOOR, UI_DRIVER, CIVSIM):
        if not path.is_file():
            print(f"bench_wine: {path} is missing: build the windows and native presets first (make bench does)",
                  file=sys.stderr)
            return 1
    load_before = os.getloadavg()[0]
    figures = {"exe size": Path(options.pcat).stat().st_size}
    raise_on_stop_signals(Failed)  # Ctrl-C or a closed terminal still cleans up
    try:
        with Bench(options.pcat, options.logs) as bench:
            steps = [
                ("floor: poll cycles", lambda: measure_floor_poll(bench, figures, "floor")),
                ("floor: poll cycles on a 100 ms timer", lambda: measure_floor_poll(bench, figures, "timer_floor",
                                                                                    "timer")),
                ("PCat.exe: polling, CPU, display", lambda: measure_pcat_poll(bench, figures)),
                ("floor: 90 probes", lambda: measure_floor_probes(bench, figures, "nine", 1, 90,
                                                                  FIRST_PROBE_ADDRESS, "--off")),
                ("PCat.exe: discovery on nine ports", lambda: measure_discovery(bench, figures, "nine",
                                                                                range(1, 10), None, 90)),
                ("floor: 23 probes", lambda: measure_floor_probes(bench, figures, "com3", 3, 23, IC7600,
                                                                  "--model", "IC7600")),
                ("PCat.exe: discovery of a radio on COM3", lambda: measure_discovery(bench, figures, "com3",
                                                                                     [1, 2], 3, 23)),
            ]
            for what, step in steps:
                print(f"{what} ...", flush=True)
                step()
    except (Failed, StageError, subprocess.SubprocessError, OSError) as failure:
        print(f"bench_wine: {failure}", file=sys.stderr)
        return 1
    print_table(figures, load_before, os.getloadavg()[0])
    return 0


if __name__ == "__main__":
    sys.exit(main())
