"""The README's recipe for a Linux user under Wine: the interface's stable
device path (as /dev/serial/by-id gives one) named as a COM port under
Wine's Ports key, a new Wine session, and no link made by hand: the program
finds the radio there, on COM3 as on COM12 (a number above COM9, as a radio
with two USB ports may be given)."""

import os

from pcat_harness.checks import check
from pcat_harness.texts import caption, frequency_text
from pcat_harness.wine import com_link, com_links, set_port_device

from .common import RADIO, scenario_cases


@scenario_cases({"wine_ports_key_com3": 3, "wine_ports_key_com12": 12})
def test_wine_ports_key_recipe(s, case):
    port_no = case
    by_id = s.work / "serial" / "by-id"
    by_id.mkdir(parents=True)
    device = by_id / "usb-civsim_CI-V_interface-if00-port0"
    s.start_radio(port_no, "--model", RADIO, link=device)
    check(com_links(s.prefix) == [], "no COM port yet: nothing linked by hand")

    set_port_device(s.env, port_no, device)
    s.restart_wine_session()
    link = com_link(s.prefix, port_no)
    check(
        com_links(s.prefix) == [f"com{port_no}"] and os.readlink(link) == str(device),
        f"Wine's session start linked COM{port_no} to {device.name} ({com_links(s.prefix)})",
    )

    s.start_pcat()
    s.wait("TFCat", "text", caption(RADIO, port_no))
    s.wait("frequency", "text", frequency_text(s.civ.start_radio.hz))
    check(s.config_file.exists(), f"the search found the radio and saved {s.config_file.name}")
    s.screenshot()
