"""The README's recipe for a Linux user under Wine: the interface's stable
device path (as /dev/serial/by-id gives one) named as COM3 under Wine's
Ports key, a new Wine session, and no link made by hand: the program finds
the radio on COM3."""

import os

from pcat_harness.checks import check
from pcat_harness.texts import lf_text
from pcat_harness.wine import com_link, com_links, set_port_device

from .common import CAPTION, RADIO, RADIO_PORT


def test_wine_ports_key_recipe(s):
    by_id = s.work / "serial" / "by-id"
    by_id.mkdir(parents=True)
    device = by_id / "usb-civsim_CI-V_interface-if00-port0"
    s.start_radio(RADIO_PORT, "--model", RADIO, link=device)
    check(com_links(s.prefix) == [], "no COM port yet: nothing linked by hand")

    set_port_device(s.env, RADIO_PORT, device)
    s.restart_wine_session()
    link = com_link(s.prefix, RADIO_PORT)
    check(
        com_links(s.prefix) == [f"com{RADIO_PORT}"] and os.readlink(link) == str(device),
        f"Wine's session start linked COM{RADIO_PORT} to {device.name} ({com_links(s.prefix)})",
    )

    s.start_pcat()
    s.wait("TFCat", "text", CAPTION)
    s.wait("LF", "text", lf_text(s.civ.start_radio.hz))
    check(s.config_file.exists(), f"the search found the radio and saved {s.config_file.name}")
    s.screenshot()
