"""Radios of later years with Transceive off, found by the search's second
pass at their addresses once no port answered the transceiver ID request at
any speed: an
IC-7300 on COM3 behind a radio that is switched off on COM1, from the first
start's search to a second start from the saved file; and an IC-705 on COM1
with a radio-off port after it."""

from pcat_harness.checks import check
from pcat_harness.fixtures import read_hex_fixture
from pcat_harness.paths import CONFIG_FIXTURES
from pcat_harness.texts import caption

from .common import (
    check_polls_only,
    check_second_run_polls_only,
    first_pass_probes,
    follows_the_dial,
    id_requests,
    polls,
    probes,
)


def test_newer_model_ic7300_first_and_second_run(s):
    ic7300 = s.civ.model("IC7300").address
    shown = caption("IC7300", 3)
    check(not s.config_file.exists(), f"no {s.config_file.name} yet")
    s.start_radio(1, "--off")
    s.start_radio(3, "--model", "IC7300", "--freq", "14150000", "--mode", "1", "--filter", "1")
    s.start_pcat()
    s.wait("TFCat", "text", shown)
    s.wait("frequency", "text", "014.150,000")
    s.wait("mode", "text", s.civ.mode_label(1))
    searched = first_pass_probes(s) + id_requests(s) + probes(s, 2, up_to=ic7300)
    check(
        s.bytes_sent_to(1) == searched,
        "COM1 (radio off, the interface echoes) got the ten probes, the ID request at each speed, then the "
        "second pass up to the IC-7300's 94, which it was asked together with COM3",
    )
    sent = s.bytes_sent_to(3)
    check(
        sent.startswith(searched + polls(s, ic7300)[0]),
        "COM3 got the ten probes, the ID request at each speed (unanswered: Transceive is off), then the "
        "IC-7300's first in the second pass, then a poll at 94",
    )
    check_polls_only(s, sent[len(searched) :], ic7300, "the first run on COM3 after the search")
    check(s.held_ports() == [3], f"after the second pass the program holds the CAT port alone: {s.held_ports()}")
    fixture = read_hex_fixture(CONFIG_FIXTURES / "dunmir-ic7300-on-com3.hex")
    check(
        s.config_file.read_bytes() == fixture,
        f"{s.config_file.name} equals the hand-written fixture, byte for byte (entry 20 ends in the byte 94)",
    )
    follows_the_dial(s, "14.150", 1, 1)
    s.tell_radio(3, "freq 7074000")
    s.wait("frequency", "text", "007.074,000")
    follows_the_dial(s, "7.074", 1, 1)
    s.screenshot("first-run")
    s.driver("close", "TFCat")
    s.wait_for_exit("the first run, closed")

    sent_before = {port_no: len(s.bytes_sent_to(port_no)) for port_no in (1, 3)}
    s.start_pcat()
    s.wait("frequency", "text", "007.074,000")
    check(s.get("TFCat", "text") == shown, f"caption {shown!r} from the file")
    s.tell_radio(3, "freq 21074000")
    s.wait("frequency", "text", "021.074,000")
    follows_the_dial(s, "21.074", 1, 1)
    check_second_run_polls_only(s, sent_before, ic7300, fixture)
    s.screenshot()


def test_newer_model_ic705(s):
    ic705 = s.civ.model("IC705")
    record_size = s.civ.files.config_record_size
    s.start_radio(1, "--model", "IC705", "--freq", "145500000", "--mode", "5", "--filter", "1")
    s.start_radio(2, "--off")
    s.start_pcat()
    s.wait("TFCat", "text", caption("IC705", 1))
    s.wait("frequency", "text", "145.500,000")
    s.wait("mode", "text", s.civ.mode_label(5))
    searched = first_pass_probes(s) + id_requests(s) + probes(s, 2, up_to=ic705.address)
    sent = s.bytes_sent_to(1)
    check(
        sent.startswith(searched + polls(s, ic705.address)[0]),
        "COM1 got the ten probes, the ID request at each speed, then the second pass up to the IC-705's A4, "
        "then a poll at A4",
    )
    check_polls_only(s, sent[len(searched) :], ic705.address, "COM1 after the search")
    check(
        s.bytes_sent_to(2) == searched,
        "COM2 (radio off) got the ten probes, the ID request at each speed and the second pass up to A4: "
        "each address went to both ports at once, and COM1's answer was taken first",
    )
    saved = s.config_file.read_bytes()
    entry = ic705.entry
    check(
        saved[entry * record_size : (entry + 1) * record_size] == s.civ.config_record("yIC705       \xa4"),
        f"entry {entry} names the IC-705 at A4",
    )
    later = [m.entry for m in s.civ.models if m.search_pass == 2 and m.entry != entry]
    check(
        all(saved[e * record_size : (e + 1) * record_size] == bytes(record_size) for e in later),
        "the other entries of the second pass stay empty",
    )
    check(
        saved[record_size : 2 * record_size] == s.civ.config_record("yCOM1      CAT"),
        "COM1 is the CAT port in the file",
    )
    follows_the_dial(s, "145.500", 5, 1)
    s.screenshot()
