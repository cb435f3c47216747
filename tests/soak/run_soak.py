#!/usr/bin/env python3
"""Soak: PCat.exe under Wine polls a paced civsim for CYCLES poll cycles while
the radio is put through what a station's line does to it, in one of two
profiles:

  faults  the faults the program rides out (noise, late and cut-short replies,
          broadcasts, a bad BCD digit, dial changes), on a schedule that never
          leaves 22 frequency reads unanswered in the whole run;
  day     a day at a station: the radio silent for 0.2 to 0.6 s about once a
          minute, about one reply in 500 lost on the line, dial and mode
          changes; misses add up over the run, but never 22 in a row.

  run_soak.py --cycles N [--profile faults|day] --exe PCat.exe
              --driver ui_driver.exe --civsim civsim --artifacts DIR

It prints the cycles run, the program's open file descriptors and resident
memory (of the Wine process that runs PCat.exe, read from /proc) at the start,
every tenth of the run and at the end, how many label and export-file updates
it saw, the longest run of unanswered frequency reads, and whether the
program is still alive. Nothing is asserted on speed; it fails only when the
program stopped or died, showed a box, or a label showed a value the radio
never had.
"""

import argparse
import os
import random
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "scripts"))

from pcat_harness.checks import CheckFailed  # noqa: E402
from pcat_harness.driver import watched_labels  # noqa: E402
from pcat_harness.processes import LineCollector, StageError  # noqa: E402
from pcat_harness.radios import RECEIVED, parse_log_line, positions  # noqa: E402
from pcat_harness.booted_prefix import boot  # noqa: E402
from pcat_harness.session import Session  # noqa: E402
from pcat_harness.signals import Stop, hold_signals, raise_on_stop_signals  # noqa: E402
from pcat_harness.texts import INITIAL_LABELS, frequency_text  # noqa: E402
from pcat_harness.wine import destroy_prefix  # noqa: E402

RADIO = "IC7600"
RADIO_PORT = 3
SAMPLE_PERIOD_S = 0.2
LINE_PRIORITY = -10  # nice value of civsim, the wineserver and PCat.exe's Wine process
BOX_CHECK_PERIOD_S = 60

# Dial positions the schedule visits: frequencies, and (mode code, filter).
FREQUENCIES_HZ = [7_074_000, 3_573_000, 21_074_000, 28_074_000, 10_136_000, 144_174_000, 1_840_000, 14_150_000]
MODES = [(0, 2), (3, 1), (2, 3), (5, 1), (1, 1)]

BLOCK = 1000  # the fault pattern repeats every BLOCK cycles
DIAL_EVERY = 50  # a frequency change every 50 cycles
MODE_EVERY = 150  # a mode change every 150 cycles
LATE_REPLY_EVERY = 5000  # replies later than the read window: each costs at most one unanswered read

# Within each block: (first cycle, last cycle, line that sets the fault, line that clears it).
FAULT_WINDOWS = [
    (100, 120, "fault noise 3", "fault noise 0"),
    (200, 220, "fault partial 6", "fault partial -1"),
    (300, 310, "fault bad-bcd 1", "fault bad-bcd 0"),
    (400, 460, "fault transceive 1", "fault transceive 0"),  # the dial changes at 400, 450 are broadcast
    (600, 620, "fault reply-delay 30", "fault reply-delay 2"),  # slow replies, still inside the window
    (800, 805, "fault noise 8", "fault noise 0"),
]
# 85 ms: past the read window, yet over before the next exchange's echo is due.
LATE_REPLY_WINDOW = (700, 710, "fault reply-delay 85", "fault reply-delay 2")


# The day profile: a dropout every DROPOUT_EVERY_S (a random second within
# it), lasting a random DROPOUT_S; about one reply in LOSE_ONE_IN lost.
DROPOUT_EVERY_S = (40, 80)
DROPOUT_S = (0.2, 0.6)
LOSE_ONE_IN = 500
DAY_SEED = 20261217  # the same dropouts in every run


def dial_changes(cycles):
    """(cycle, control line) of the dial and mode changes."""
    events = []
    for n, cycle in enumerate(range(DIAL_EVERY, cycles, DIAL_EVERY)):
        events.append((cycle, f"freq {FREQUENCIES_HZ[n % len(FREQUENCIES_HZ)]}"))
    for n, cycle in enumerate(range(MODE_EVERY, cycles, MODE_EVERY)):
        mode, filter_ = MODES[n % len(MODES)]
        events.append((cycle, f"mode {mode} {filter_}"))
    return events


def day_schedule(cycles):
    """(cycle, control line) in cycle order: the lossy line from the start, and
    the dial. The dropouts come by the clock (Dropouts)."""
    return sorted([(0, f"fault lose {LOSE_ONE_IN}")] + [e for e in dial_changes(cycles) if e[0] < cycles])


class Dropouts:
    """Switches the radio off for DROPOUT_S about once a minute: the interface
    still echoes, nothing answers."""

    def __init__(self, session):
        self.session = session
        self.draw = random.Random(DAY_SEED)
        self.count = 0
        self.next_at = time.monotonic() + self.draw.uniform(*DROPOUT_EVERY_S)

    def run_due(self):
        if time.monotonic() < self.next_at:
            return
        self.session.tell_radio(RADIO_PORT, "off")
        time.sleep(self.draw.uniform(*DROPOUT_S))
        self.session.tell_radio(RADIO_PORT, "on")
        self.count += 1
        self.next_at += self.draw.uniform(*DROPOUT_EVERY_S)


def schedule(cycles):
    """(cycle, control line) in cycle order."""
    events = []
    for block_start in range(0, cycles, BLOCK):
        windows = list(FAULT_WINDOWS)
        if block_start % LATE_REPLY_EVERY == LATE_REPLY_EVERY - BLOCK:
            windows.append(LATE_REPLY_WINDOW)
        for first, last, set_line, clear_line in windows:
            events += [(block_start + first, set_line), (block_start + last, clear_line)]
    return sorted(e for e in events + dial_changes(cycles) if e[0] < cycles)


PROFILES = {"faults": schedule, "day": day_schedule}


def longest_run(cycles):
    """The longest run of consecutive numbers in a sorted list."""
    longest = run = 0
    for i, cycle in enumerate(cycles):
        run = run + 1 if i and cycle == cycles[i - 1] + 1 else 1
        longest = max(longest, run)
    return longest


class RadioLine:
    """Follows civsim's log as it grows: counts the frequency reads (one a
    cycle), and those whose window brought nothing but their own echo, whole
    or in part, which is what the program counts towards its stop."""

    def __init__(self, path, frequency_frame, mode_frame, frequency_echo):
        """The frames of the two requests (without the zeros that fill a request
        up), and the whole frequency request as its echo comes back."""
        self.path = path
        self.frequency_frame = frequency_frame
        self.requests = (frequency_frame, mode_frame)
        self.frequency_echo = frequency_echo
        self.offset = 0
        self.partial_line = ""
        self.sent_tail = b""
        self.window = None  # bytes the radio side sent since the last frequency read, or None
        self.window_times = []  # when the frequency read went out, and each byte came back, in ms
        self.echo_only_timings = []  # (cycle, ms from the read to the next request, ms to each byte)
        self.frequency_reads = 0
        self.echo_only_reads = 0
        self.echo_only_cycles = []

    def update(self):
        with open(self.path, "r", errors="replace") as log:
            log.seek(self.offset)
            text = log.read()
            self.offset = log.tell()
        lines = (self.partial_line + text).split("\n")
        self.partial_line = lines.pop()
        for chunk in filter(None, map(parse_log_line, lines)):
            at_ms, direction, data = chunk
            if direction == RECEIVED:
                if self.window is not None:
                    self.window += data
                    self.window_times += [at_ms] * len(data)
            else:
                self.program_sent(data, at_ms)
        return self.frequency_reads

    def program_sent(self, data, at_ms):
        # A request split across two chunks counts once it is whole.
        stream = self.sent_tail + data
        requests = [(at, kind) for kind in self.requests for at in positions(stream, kind)]
        for _, kind in sorted(requests):
            self.close_window(at_ms)
            if kind == self.frequency_frame:
                self.frequency_reads += 1
                self.window = b""
                self.window_times = [at_ms]
        last_end = max((at + len(kind) for at, kind in requests), default=0)
        self.sent_tail = stream[max(last_end, len(stream) - len(self.frequency_frame) + 1) :]

    def close_window(self, next_request_ms):
        if self.window is not None and self.frequency_echo.startswith(self.window):
            self.echo_only_reads += 1
            self.echo_only_cycles.append(self.frequency_reads)
            sent = self.window_times[0]
            self.echo_only_timings.append(
                (self.frequency_reads, round(next_request_ms - sent), [round(t - sent) for t in self.window_times[1:]])
            )
        self.window = None


class LabelWatch:
    """Every change of frequency and mode, from a ui_driver watch run in the background."""

    def __init__(self, session, ms):
        self.process = session.watch_labels(ms)
        self.changes = LineCollector(self.process, watched_labels)

    def stop(self):
        self.process.terminate()
        self.changes.join(10)

    def updates(self):
        return max(len(self.changes.items) - 1, 0)  # the first line is the state at the start


class ExportWatch:
    """Each rewrite of the export file: its time of change or content moved on."""

    def __init__(self, path):
        self.path = path
        self.last = self.state()
        self.updates = 0

    def state(self):
        try:
            stat = self.path.stat()
            return stat.st_mtime_ns, self.path.read_bytes()
        except OSError:
            return None

    def update(self):
        now = self.state()
        if now != self.last and now is not None:
            self.updates += 1
        self.last = now


def wine_process_of(session):
    """The Wine process running PCat.exe (wine64-preloader): the launcher's own
    process after its exec, or a child of it."""
    candidates = [session.pcat.pid]
    for status in Path("/proc").glob("[0-9]*/status"):
        try:
            fields = dict(line.split(":\t", 1) for line in status.read_text().splitlines() if ":\t" in line)
        except OSError:
            continue
        if fields.get("PPid", "").strip() == str(session.pcat.pid):
            candidates.append(int(status.parent.name))
    for pid in candidates:
        try:
            cmdline = Path(f"/proc/{pid}/cmdline").read_bytes().split(b"\0")
        except OSError:
            continue
        if any(arg.endswith(b"PCat.exe") for arg in cmdline):
            return pid
    raise CheckFailed("no Wine process runs PCat.exe")


def raise_priority(pid):
    """Every thread of the process at nice -10. The radio and the serial line
    it stands for do not share a CPU with other work; on a busy host a starved
    civsim or wineserver answers after the read window, and the program,
    rightly, counts that towards its stop."""
    for task in Path(f"/proc/{pid}/task").iterdir():
        os.setpriority(os.PRIO_PROCESS, int(task.name), LINE_PRIORITY)


def resources(pid):
    fds = len(list(Path(f"/proc/{pid}/fd").iterdir()))
    status = dict(line.split(":", 1) for line in Path(f"/proc/{pid}/status").read_text().splitlines() if ":" in line)
    return fds, status["VmRSS"].strip()


def soak(session, cycles, profile):
    session.install_config()
    session.start_radio(RADIO_PORT)
    session.start_pcat()
    start = session.civ.start_radio
    session.wait("frequency", "text", frequency_text(start.hz))
    pid = wine_process_of(session)
    for process in (session.radios[RADIO_PORT].process.pid, session.wineserver.pid, pid):
        raise_priority(process)
    civ, address = session.civ, session.civ.model(RADIO).address
    read_frequency, read_mode = civ.protocol.read_frequency, civ.protocol.read_mode
    frames = (civ.frame(address, civ.protocol.controller_address, command) for command in (read_frequency, read_mode))
    line = RadioLine(
        session.radio_log(RADIO_PORT).path, *frames, frequency_echo=civ.request_frame(address, read_frequency)
    )
    export = ExportWatch(session.export_file)
    labels = LabelWatch(session, 7 * 24 * 3600 * 1000)
    start_fds, start_rss = resources(pid)
    print(f"start: PCat.exe runs as Wine process {pid}: {start_fds} open descriptors, VmRSS {start_rss}", flush=True)

    events = PROFILES[profile](cycles)
    dropouts = Dropouts(session) if profile == "day" else None
    allowed_frequencies = {INITIAL_LABELS[0], frequency_text(start.hz)} | {frequency_text(hz) for hz in FREQUENCIES_HZ}
    allowed_modes = {INITIAL_LABELS[1]} | {civ.mode_label(mode) for mode, _ in [(start.mode, None), *MODES]}
    next_event = 0
    next_report = cycles // 10
    next_box_check = time.monotonic() + BOX_CHECK_PERIOD_S
    started = time.monotonic()
    alive = True
    while line.update() < cycles:
        while next_event < len(events) and events[next_event][0] <= line.frequency_reads:
            session.tell_radio(RADIO_PORT, events[next_event][1])
            next_event += 1
        if dropouts:
            dropouts.run_due()
        export.update()
        if session.pcat.poll() is not None:
            alive = False
            break
        if line.frequency_reads >= next_report:
            fds, rss = resources(pid)
            print(
                f"  {line.frequency_reads} cycles, {time.monotonic() - started:.0f} s: {fds} descriptors, "
                f"VmRSS {rss}, {labels.updates()} label and {export.updates} file updates",
                flush=True,
            )
            next_report += max(cycles // 10, 1)
        if time.monotonic() >= next_box_check:
            if session.driver_value("error-boxes", key="count") != "0":
                break
            next_box_check += BOX_CHECK_PERIOD_S
        time.sleep(SAMPLE_PERIOD_S)

    elapsed = time.monotonic() - started
    alive = alive and session.pcat.poll() is None
    end_fds, end_rss = resources(pid) if alive else ("-", "-")
    boxes = session.driver_value("error-boxes", key="count") if alive else "-"
    labels.stop()
    wrong = [
        (shown, mode)
        for shown, mode in labels.changes.items
        if shown not in allowed_frequencies or mode not in allowed_modes
    ]
    print(
        f"cycles run: {line.frequency_reads} of {cycles} in {elapsed:.0f} s "
        f"({1000 * elapsed / max(line.frequency_reads, 1):.0f} ms a cycle)"
    )
    print(
        f"faults and dial changes sent to the radio: {next_event}"
        + (f"; dropouts: {dropouts.count}" if dropouts else "")
    )
    print(
        f"frequency reads that brought back nothing but their echo (from civsim's log): {line.echo_only_reads}, "
        f"in cycles {line.echo_only_cycles[:40]}"
    )
    print(f"longest run of them in a row (22 would stop the program): {longest_run(line.echo_only_cycles)}")
    for cycle, next_request_ms, byte_ms in line.echo_only_timings[:10]:
        print(f"  cycle {cycle}: next request after {next_request_ms} ms; echo bytes at {byte_ms} ms")
    print(f"open descriptors: {start_fds} at the start, {end_fds} at the end")
    print(f"resident memory (VmRSS): {start_rss} at the start, {end_rss} at the end")
    print(f"label updates seen: {labels.updates()}; values the radio never had: {len(wrong)} {wrong[:5]}")
    print(f"export file updates seen: {export.updates}")
    print(f"error boxes up: {boxes}")
    print(f"PCat.exe still alive: {'yes' if alive else 'no'}", flush=True)
    if alive:
        session.screenshot()
    return 0 if alive and boxes == "0" and not wrong else 1


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--cycles", type=int, default=30000)
    parser.add_argument("--profile", choices=sorted(PROFILES), default="faults")
    parser.add_argument("--exe", required=True)
    parser.add_argument("--driver", required=True)
    parser.add_argument("--civsim", required=True)
    parser.add_argument("--artifacts", required=True)
    options = parser.parse_args()
    for field in ("exe", "driver", "civsim", "artifacts"):
        setattr(options, field, Path(getattr(options, field)).resolve())

    raise_on_stop_signals()
    template = Path(tempfile.mkdtemp(prefix="pcat-soak-prefix-"))
    options.prefix_template = template
    try:
        boot(template)
        with Session("soak", options) as session:
            print(f"soak of {options.cycles} cycles, profile {options.profile}, in {session.work}", flush=True)
            return soak(session, options.cycles, options.profile)
    except (CheckFailed, StageError, Stop) as failure:
        print(f"soak FAILED: {failure}", flush=True)
        return 1
    finally:
        hold_signals()
        destroy_prefix(template)


if __name__ == "__main__":
    sys.exit(main())
