"""What the search tells: the caption names the port, the speed and the step
it is at while it runs, at 96 and at 150 %; and every search leaves a report
beside the program, a line for each port that exists, in search order."""

import pytest

from pcat_harness.budgets import EFFECT_S
from pcat_harness.checks import check, check_within
from pcat_harness.texts import caption, frequency_text

from .common import expect_no_box

# Long enough for the caption to be read a few times during the search.
SEARCH_PORTS = range(1, 6)


def test_report_lists_the_ports_that_exist(s):
    """An IC-7300 on COM11 on its factory settings, behind a radio-off COM1;
    no radio on COM2. The report lists COM1 and COM11 with what they did, in
    search order, then the time taken and what was saved.

    The test prefix has no absent port to show: its empty Ports values (which
    keep the machine's own serial devices off the numbers the search tries)
    make every number a Wine serial device with nothing behind it, which
    opens and refuses its set-up, and the report says so of COM2. A number
    with no device at all, which the open fails with "file not found" as on
    Windows, is left out of the report: the unit tests show that."""
    s.start_radio(1, "--off")
    s.start_radio(11, "--model", "IC7300", "--usb")
    s.start_pcat()
    s.wait("TFCat", "text", caption("IC7300", 11))
    s.wait("frequency", "text", frequency_text(s.civ.start_radio.hz))
    check_within(s.report_file.exists, f"{s.report_file.name} is beside the program", timeout_s=EFFECT_S)
    lines = s.report_lines()
    print("  " + "\n  ".join(lines[:4] + ["..."] + lines[-3:]), flush=True)
    ports = [line for line in lines if line.startswith("COM")]
    check(
        ports[0] == "COM1: opened, echo; nothing answered at 9600 baud",
        f"COM1 first, asked at 9600 in the first pass and for the ID: {ports[0]!r}",
    )
    check(ports[1] == "COM2: opened, but refused its set-up", f"COM2, the prefix's stub device: {ports[1]!r}")
    found = "COM11: IC7300 at address 94, 9600 baud, found by its transceiver ID"
    check(found in ports, f"COM11's line: {found!r}")
    numbers = [int(line[3 : line.index(":")]) for line in ports]
    check(numbers == sorted(numbers), "the ports in search order")
    check(lines[-2].startswith("The search took ") and lines[-2].endswith(" s."), f"the time: {lines[-2]!r}")
    check(lines[-1].startswith("Saved in dunmir.ini"), f"what was saved: {lines[-1]!r}")
    expect_no_box(s)


@pytest.mark.parametrize("dpi", [96, 144], ids=lambda dpi: f"search_progress_dpi_{dpi}")
def test_search_progress_in_the_caption(s):
    """Five radio-off ports, then the IC-7600 on COM6: while the search asks
    them, the caption says which port at which speed and the step; once the
    radio is found it is the caption the search has always left."""
    for port_no in SEARCH_PORTS:
        s.start_radio(port_no, "--off")
    s.start_radio(6)
    s.start_pcat()
    s.driver("wait-window", "TFCat")
    check_within(
        lambda: s.get("TFCat", "text").startswith("Searching COM"), "the caption shows the search", timeout_s=EFFECT_S
    )
    shown = s.get("TFCat", "text")
    check(
        shown.endswith("at 9600 (1/4)"),
        f"the first pass asks at 9600, in step 1 of 4: {shown!r}",
    )
    s.screenshot("searching")
    s.wait("TFCat", "text", caption("IC7600", 6))
    s.wait("frequency", "text", frequency_text(s.civ.start_radio.hz))
    expect_no_box(s)
    s.screenshot()
