"""Today's radios as their owners connect them: an IC-7300 on its own USB
port on the factory settings (no echo, Transceive on, address 94), found by
the first start and followed while its dial turns; an IC-7300 whose owner
moved it to address 33, found by its transceiver ID and polled there on the
next start without a search; an IC-9700 on 1 296.5 MHz in DV; an IC-905 on
its 10 GHz band, whose frequencies come as six digit pairs."""

import time

from pcat_harness.budgets import WATCH_S
from pcat_harness.checks import check
from pcat_harness.fixtures import read_hex_fixture
from pcat_harness.paths import CONFIG_FIXTURES
from pcat_harness.radios import SENT
from pcat_harness.tables import export_field
from pcat_harness.texts import caption, frequency_text

from .common import (
    check_polls_only,
    check_second_run_polls_only,
    expect_no_box,
    first_pass_probes,
    follows_the_dial,
    id_request,
    id_requests,
    polls,
    probes,
)

RADIO_PORT = 3
# The owner's changed address of the moved IC-7300.
MOVED_ADDRESS = 0x33
# The dial: ten steps a second, 10 Hz each, for four seconds.
DIAL_STEPS = 40
DIAL_STEPS_PER_S = 10
DIAL_STEP_HZ = 10
# Modes by code: DV is only shown, FM sets the export file's mode digit.
USB, FM, CW, DV = 0x01, 0x05, 0x03, 0x17


def factory_usb(model, *more):
    """civsim's arguments for a radio on its USB port's factory settings."""
    return ("--model", model, "--usb", *more)


def sent_at(s, port_no, data):
    """When the first byte of `data` reached COM<port_no>'s radio (monotonic ms)."""
    log = s.radio_log(port_no)
    stream, times = log.stream(SENT)
    return log.origin() + times[stream.index(data)]


def check_found_by_id(s, address, model_id):
    """The search on COM1 (a radio that is off) and COM3: the ten probes each,
    then the transceiver ID request at 00 on both in one round, answered on
    COM3 by `address` naming `model_id`; no address try anywhere, and COM3
    polled at `address` from then on. The round writes COM1 first, but two
    radios on two pseudo-terminals may take bytes written a moment apart in
    either order: COM1's request is checked against COM3's first poll."""
    searched = first_pass_probes(s) + id_request(s)
    check(s.bytes_sent_to(1) == searched, "COM1 (radio off) got the ten probes and the ID request, no address try")
    sent = s.bytes_sent_to(RADIO_PORT)
    check(
        sent.startswith(searched + polls(s, address)[0]),
        f"COM3 got the ten probes, the ID request, then a poll at {address:02X}",
    )
    check_polls_only(s, sent[len(searched) :], address, "COM3 after the search")
    asked, first_poll = sent_at(s, 1, id_request(s)), sent_at(s, RADIO_PORT, polls(s, address)[0])
    check(asked < first_poll, f"COM1 was asked for the ID before COM3 was polled ({first_poll - asked:.0f} ms before)")
    received = s.radio_log(RADIO_PORT).received()
    check(id_request(s) not in received, "COM3's radio echoed nothing")
    check(
        s.civ.id_reply(address, model_id) in received,
        f"the radio answered the ID request from {address:02X}, naming the model {model_id:02X}",
    )


def turn_the_dial(s, port_no, dial):
    """One control line per step, DIAL_STEPS_PER_S a second, each at its time."""
    start = time.monotonic()
    for step, hz in enumerate(dial, 1):
        s.tell_radio(port_no, f"freq {hz}")
        time.sleep(max(0.0, start + step / DIAL_STEPS_PER_S - time.monotonic()))


def test_factory_ic7300_found_and_followed_while_the_dial_turns(s):
    """The first start finds the IC-7300 by its ID within the search's second
    pass; then its dial turns ten steps a second, each step broadcast, and the
    label follows it to the last step."""
    ic7300 = s.civ.model("IC7300")
    check(not s.config_file.exists(), f"no {s.config_file.name} yet")
    s.start_radio(1, "--off")
    s.start_radio(
        RADIO_PORT, *factory_usb("IC7300", "--freq", str(s.civ.start_radio.hz), "--mode", "1", "--filter", "1")
    )
    s.start_pcat()
    s.wait("TFCat", "text", caption("IC7300", RADIO_PORT))
    s.wait("frequency", "text", frequency_text(s.civ.start_radio.hz))
    s.wait("mode", "text", s.civ.mode_label(USB))
    check_found_by_id(s, ic7300.address, ic7300.address)
    check(
        s.config_file.read_bytes() == read_hex_fixture(CONFIG_FIXTURES / "dunmir-ic7300-on-com3.hex"),
        f"{s.config_file.name} is the one the address search leaves, entry {ic7300.entry} ending in the byte 94",
    )
    follows_the_dial(s, export_field(s.civ.start_radio.hz), USB, 1)

    watch = s.watch_labels(WATCH_S * 1000)
    dial = [s.civ.start_radio.hz + DIAL_STEP_HZ * step for step in range(1, DIAL_STEPS + 1)]
    turn_the_dial(s, RADIO_PORT, dial)
    s.wait("frequency", "text", frequency_text(dial[-1]))
    seen = [lf for lf, _ in s.labels_seen(watch)]
    broadcast = s.civ.frame_head(s.civ.protocol.broadcast_address, ic7300.address, s.civ.protocol.transceive_frequency)
    sent = s.radio_log(RADIO_PORT).received().count(broadcast)
    check(sent == DIAL_STEPS, f"the radio broadcast each of the {DIAL_STEPS} steps ({sent})")
    check(
        set(seen) <= {frequency_text(hz) for hz in [s.civ.start_radio.hz, *dial]},
        f"the frequency label showed only the dial's frequencies: {sorted(set(seen))}",
    )
    between = {frequency_text(hz) for hz in dial[:-1]} & set(seen)
    check(
        len(between) >= DIAL_STEPS // 4,
        f"the frequency label followed the dial as it turned: {len(between)} of the {DIAL_STEPS - 1} steps "
        "before the last showed",
    )
    s.tell_radio(RADIO_PORT, f"mode {CW} 2")
    s.wait("mode", "text", s.civ.mode_label(CW))
    check(s.pcat.poll() is None, "the program polls on")
    expect_no_box(s)
    follows_the_dial(s, export_field(dial[-1]), CW, 2)
    s.screenshot()


def test_moved_ic7300_found_by_its_id_then_polled_there(s):
    """An IC-7300 whose owner moved it to address 33 (two radios on one bus):
    the first start finds it by its ID and keeps the address in its model
    entry; the next start polls it at 33 at once, without a search."""
    ic7300 = s.civ.model("IC7300")
    shown = caption("IC7300", RADIO_PORT)
    s.start_radio(1, "--off")
    s.start_radio(RADIO_PORT, *factory_usb("IC7300", "--address", f"{MOVED_ADDRESS:02X}"))
    s.start_pcat()
    s.wait("TFCat", "text", shown)
    s.wait("frequency", "text", frequency_text(s.civ.start_radio.hz))
    check_found_by_id(s, MOVED_ADDRESS, ic7300.address)
    size = s.civ.files.config_record_size
    entry = s.config_file.read_bytes()[ic7300.entry * size : (ic7300.entry + 1) * size]
    check(
        entry == s.civ.config_record("yIC7300      " + chr(MOVED_ADDRESS)),
        f"entry {ic7300.entry} names the IC-7300 and ends in the byte 33: {entry!r}",
    )
    fixture = read_hex_fixture(CONFIG_FIXTURES / "dunmir-ic7300-on-com3.hex")
    saved = s.civ.with_config_record(fixture, ic7300.entry, entry)
    check(s.config_file.read_bytes() == saved, f"the rest of {s.config_file.name} is as for an IC-7300 at 94")
    follows_the_dial(s, export_field(s.civ.start_radio.hz), USB, 1)
    s.screenshot("first-run")
    s.driver("close", "TFCat")
    s.wait_for_exit("the first run, closed")

    sent_before = {port_no: len(s.bytes_sent_to(port_no)) for port_no in (1, RADIO_PORT)}
    s.start_pcat()
    s.wait("frequency", "text", frequency_text(s.civ.start_radio.hz))
    check(s.get("TFCat", "text") == shown, f"caption {shown!r} from the file")
    s.tell_radio(RADIO_PORT, "freq 7074000")
    s.wait("frequency", "text", "007.074,000")
    follows_the_dial(s, "7.074", USB, 1)
    check_second_run_polls_only(s, sent_before, MOVED_ADDRESS, saved, RADIO_PORT)
    s.screenshot()


def test_ic9700_on_23_cm_in_dv(s):
    """An IC-9700 behind an interface that echoes, Transceive off: the ID
    request goes unanswered at every speed, the address tries find it at A2. Its 1 296.5 MHz
    shows every MHz digit and DV its name; DV leaves the export file's mode
    digit as it was, FM sets it."""
    ic9700 = s.civ.model("IC9700")
    hz = 1_296_500_000
    s.start_radio(RADIO_PORT, "--model", "IC9700", "--freq", str(hz), "--mode", str(DV), "--filter", "1")
    s.start_pcat()
    s.wait("TFCat", "text", caption("IC9700", RADIO_PORT))
    s.wait("frequency", "text", "1296.500,000")
    s.wait("mode", "text", "DV")
    searched = first_pass_probes(s) + id_requests(s) + probes(s, 2, up_to=ic9700.address)
    check(
        s.bytes_sent_to(RADIO_PORT).startswith(searched + polls(s, ic9700.address)[0]),
        "COM3 got the ten probes, the ID request at each speed, the later addresses up to A2, then a poll at A2",
    )
    follows_the_dial(s, "1296.500", None, 1)
    s.screenshot("dv")
    s.tell_radio(RADIO_PORT, f"mode {FM} 1")
    s.wait("mode", "text", s.civ.mode_label(FM))
    follows_the_dial(s, "1296.500", FM, 1)
    s.tell_radio(RADIO_PORT, f"mode {DV} 1")
    s.wait("mode", "text", "DV")
    follows_the_dial(s, "1296.500", FM, 1)
    check(s.labels() == ("1296.500,000", "DV"), f"the labels: {s.labels()}")
    s.screenshot()


def test_ic905_on_3_cm(s):
    """An IC-905 on its USB port's factory settings on 10 368.1 MHz, found by
    its ID: the six-pair frequencies of its replies and broadcasts show every
    MHz digit, and the export field carries them."""
    ic905 = s.civ.model("IC905")
    hz = 10_368_100_000
    s.start_radio(1, "--off")
    s.start_radio(RADIO_PORT, *factory_usb("IC905", "--freq", str(hz), "--mode", "1", "--filter", "1"))
    s.start_pcat()
    s.wait("TFCat", "text", caption("IC905", RADIO_PORT))
    s.wait("frequency", "text", "10368.100,000")
    s.wait("mode", "text", s.civ.mode_label(USB))
    check_found_by_id(s, ic905.address, ic905.address)
    check(
        s.civ.frequency_reply(ic905.address, hz, pair_count=6) in s.radio_log(RADIO_PORT).received(),
        "the radio's frequency replies carry six digit pairs",
    )
    follows_the_dial(s, "10368.100", USB, 1)
    s.screenshot("10368")
    s.tell_radio(RADIO_PORT, "freq 10368250000")
    s.wait("frequency", "text", "10368.250,000")
    follows_the_dial(s, "10368.250", USB, 1)
    s.tell_radio(RADIO_PORT, "freq 5760100000")
    s.wait("frequency", "text", "5760.100,000")
    follows_the_dial(s, "5760.100", USB, 1)
    check(s.bytes_sent_to(1) == first_pass_probes(s) + id_request(s), "COM1 got no more than the search's tries")
    s.screenshot()
