"""The first start's search, case by case: today's exe and this one on the
same radios, from the start and from the first frame on the wire to the
caption naming the radio, or to the error box where nothing is found."""

from dataclasses import dataclass

from pcat_harness.checks import CheckFailed, wait_until
from pcat_harness.texts import ERROR_TITLE, caption

from .discovery import search_phases
from .stage import SEARCH_LIMIT_S, WAIT_PERIOD_S, TextFollower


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
