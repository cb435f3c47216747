"""The system's list of serial ports moves a port's turn in the search. Wine
lists no Bluetooth link nor USB identity of its own, so the scenario names
COM2 as Bluetooth in the list itself, as Windows does for a paired device's
"Standard Serial over Bluetooth link". What Wine cannot show (a USB radio
known by its serial number, a link that takes seconds to open) is tested at
the unit tier through the port-list seam."""

import subprocess

from pcat_harness.budgets import WINE_REG_S
from pcat_harness.checks import check
from pcat_harness.texts import caption, frequency_text

from .common import expect_no_box

SERIALCOMM = r"HKLM\HARDWARE\DEVICEMAP\SERIALCOMM"
BLUETOOTH_DEVICE = r"\Device\BthModem0"


def reg(s, *args):
    """`wine reg` in the session's prefix; its output."""
    done = subprocess.run(
        ["wine", "reg", *args], env=s.env, capture_output=True, text=True, errors="replace", timeout=WINE_REG_S
    )
    return done.returncode, done.stdout


def bluetooth_value_listed(s):
    code, out = reg(s, "query", SERIALCOMM, "/v", BLUETOOTH_DEVICE)
    return code == 0 and "COM2" in out


def test_bluetooth_port_is_not_opened_once_a_radio_is_found(s):
    """A radio-off interface on COM2, which the system's list names as a
    Bluetooth link, and the IC-7600 on COM5: the radio is found on COM5,
    COM2 is never opened and gets no byte, and the report names it as
    Bluetooth, asked last and not opened. The value is added once the
    session has started (the mount manager rebuilds the list at its start)
    and is checked to be there before the program starts and after the
    search has read it."""
    s.start_radio(2, "--off")
    s.start_radio(5)
    code, out = reg(s, "add", SERIALCOMM, "/v", BLUETOOTH_DEVICE, "/t", "REG_SZ", "/d", "COM2", "/f")
    check(code == 0, f"the list names COM2 as {BLUETOOTH_DEVICE} ({out.strip()!r})")
    check(bluetooth_value_listed(s), "the value is there before the program starts")
    opens = s.watch_port_opens()
    s.start_pcat()
    s.wait("TFCat", "text", caption("IC7600", 5))
    s.wait("frequency", "text", frequency_text(s.civ.start_radio.hz))
    check(bluetooth_value_listed(s), "the value is still there after the search")
    seen = opens.opens()
    check(5 in seen, f"COM5 was opened (opens in order: {seen})")
    check(2 not in seen, f"COM2 was never opened (opens in order: {seen})")
    check(s.bytes_sent_to(2) == b"", "no byte reached COM2")
    lines = s.report_lines()
    print("  " + "\n  ".join(lines), flush=True)
    ports = [line for line in lines if line.startswith("COM")]
    bluetooth = f"COM2  {BLUETOOTH_DEVICE}: asked last; not opened, a radio was found on COM5"
    check(ports[-1] == bluetooth, f"COM2 listed last as a Bluetooth link: {ports[-1]!r}")
    # The test prefix lists every number as a Wine serial device, COM5's too.
    found = ": IC7600 at address 7A, 9600 baud, found at its factory address"
    check(
        any(line.startswith("COM5 ") and line.endswith(found) for line in ports),
        f"COM5's line, with the device the list names: ...{found!r}",
    )
    expect_no_box(s)
