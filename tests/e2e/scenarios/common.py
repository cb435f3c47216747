"""What the scenario modules share: the radio they mostly poll, the requests
and replies on its line, and the checks of an error box and the program's end."""

import time

import pytest

from pcat_harness.budgets import BOX_S, EFFECT_S, QUIET_S
from pcat_harness.checks import check, check_within
from pcat_harness.texts import caption

RADIO = "IC7600"
RADIO_PORT = 3
CAPTION = caption(RADIO, RADIO_PORT)


def scenario_cases(table):
    """A scenario run once for each case of the table {name: case}, each a
    scenario of its own under its name; the case, a function of the session,
    is the test's `case`."""
    return pytest.mark.parametrize("case", list(table.values()), ids=list(table))


def radio_address(s):
    return s.civ.model(RADIO).address


def frequency_request(s):
    return s.civ.request_frame(radio_address(s), s.civ.protocol.read_frequency)


def mode_request(s):
    return s.civ.request_frame(radio_address(s), s.civ.protocol.read_mode)


def frequency_reply_head(s):
    return s.civ.reply_head(radio_address(s), s.civ.protocol.read_frequency)


def probes(s, search_pass=None, up_to=None):
    """The probes of one pass of the search on a port, or of both, in order;
    up to the address `up_to`, which answers, if given."""
    addresses = s.civ.probe_addresses(search_pass)
    if up_to is not None:
        addresses = addresses[: addresses.index(up_to) + 1]
    return b"".join(s.civ.probe_frame(address) for address in addresses)


def id_request(s):
    """The later passes' first question to each port: the transceiver ID, asked at 00."""
    return s.civ.id_request()


def id_requests(s):
    """The transceiver ID request at each speed of the search, in order."""
    return id_request(s) * len(s.civ.line_speeds.search)


def probes_without_id(s):
    """The address tries of the radios without the ID command, last of all."""
    return b"".join(s.civ.probe_frame(address) for address in s.civ.models_without_id)


def all_probes(s, echoes=True):
    """What the search sends a port that took its line settings where no radio
    answers: the probes of the first pass, the transceiver ID request at each
    speed, the probes of the second pass, then, where the interface echoes
    (and no port's radio answered before), the address tries of the radios
    without the ID command, in order."""
    return probes(s, 1) + id_requests(s) + probes(s, 2) + (probes_without_id(s) if echoes else b"")


def first_pass_probes(s):
    """What a port gets when the first pass finds the radio, there or elsewhere."""
    return probes(s, 1)


def frames(s, data):
    """`data` cut into request-sized frames, in order."""
    size = s.civ.protocol.request_frame_size
    return [data[i : i + size] for i in range(0, len(data), size)]


def polls(s, address):
    """The two requests of a poll cycle at the radio's address."""
    return (
        s.civ.request_frame(address, s.civ.protocol.read_frequency),
        s.civ.request_frame(address, s.civ.protocol.read_mode),
    )


def check_polls_only(s, sent, address, what):
    """Every request-sized frame of `sent` is a poll at `address`."""
    sent_frames = frames(s, sent)
    check(
        sent_frames and all(frame in polls(s, address) for frame in sent_frames),
        f"{what}: all {len(sent_frames)} frames are polls at {address:02X}",
    )


def follows_the_dial(s, field, mode, filter_digit):
    """The export file holds the frequency field, mode and filter digits (mode
    None: no digit set yet). Waiting for the file also gives the label time to
    be painted before a screenshot."""
    check_within(
        lambda: s.file_holds(s.export_file, s.civ.export_record(field, mode, filter_digit)),
        f"{s.export_file.name} holds {field}, mode {mode}, filter {filter_digit}",
        timeout_s=EFFECT_S,
    )


def requests_sent(s, request, port_no=RADIO_PORT):
    return s.bytes_sent_to(port_no).count(request)


def check_still_sent(s, port_no, count, what):
    """Nothing more than `count` bytes reaches COM<port_no> within the pause."""
    time.sleep(QUIET_S)
    sent = len(s.bytes_sent_to(port_no))
    check(sent == count, f"{what} ({sent - count} more bytes on COM{port_no})")


def expect_error_box(s, title, text, timeout_s=BOX_S):
    got_title, got_text = s.error_box(timeout_s)
    check(got_title == title and got_text == text, f"a box titled {title!r}: {got_text!r}")


def expect_no_box(s):
    check(s.driver_value("error-boxes", key="count") == "0", "no box is up")


def confirm_and_expect_end(s, what):
    s.driver("confirm-error")
    s.wait_for_exit(what)
    check(s.pcat.returncode == 0, f"exit code 0 ({s.pcat.returncode})")


def check_only_program_left(s, what="both files are deleted", report=False):
    """Nothing beside the program but, after a search, its report."""
    expected = sorted(["PCat.exe"] + ([s.report_file.name] if report else []))
    check(s.files_beside_program() == expected, f"{what}: {s.files_beside_program()}")


def check_second_run_polls_only(s, sent_before, address, saved, port_no=3):
    """After a second start from the saved file: the first frame on the radio's
    port is a poll at `address` (no search), only polls follow, COM1 got
    nothing, and the file stayed as saved. sent_before: bytes each port had
    got before the second start."""
    second_run = s.bytes_sent_to(port_no)[sent_before[port_no] :]
    check(
        second_run.startswith(polls(s, address)[0]),
        f"the second run's first frame on COM{port_no} is a poll at {address:02X}, not a probe: no search",
    )
    check_polls_only(s, second_run, address, f"the second run on COM{port_no}")
    check(len(s.bytes_sent_to(1)) == sent_before[1], "no frame reached COM1 in the second run")
    check(s.config_file.read_bytes() == saved, f"the second run left {s.config_file.name} as it was")


def main_windows(s):
    """(caption, frequency, "front" or "") of the main window of every running copy,
    the topmost first."""
    return [tuple(value.split("|", 2)) for key, value in s.driver("windows") if key == "window"]


def folder_state(folder):
    """Name, bytes and time of change of every file in the folder."""
    return {p.name: (p.read_bytes(), p.stat().st_mtime_ns) for p in folder.iterdir()}
