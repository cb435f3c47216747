"""PCat.exe polling, beside its floor: cycle periods and CPU, the start's
first frame, and the latency of a dial change and of a wheel notch."""

import random
import subprocess
import time

from pcat_harness.checks import CheckFailed
from pcat_harness.driver import DriverLost
from pcat_harness.fixtures import read_hex_fixture
from pcat_harness.paths import POLL_FLOOR
from pcat_harness.texts import frequency_text

from .figures import CpuMeter, periods_between
from .stage import DRIVER_LIMIT_S, FLOOR_LIMIT_S, PCAT_LIMIT_S, RADIO, TextFollower, first_request

WARM_UP_S = 1.5  # polling settles before anything is measured
CPU_INTERVAL_S = 20.0  # about 130 cycles; CPU time comes in 10 ms ticks, 0.05 % of this
FLOOR_POLL_CYCLES = 160  # a little longer than the warm-up and the CPU interval
DIAL_CHANGES = 10
WHEEL_NOTCHES = 10
KHZ_CELL = 6  # of "014.150,000"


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
