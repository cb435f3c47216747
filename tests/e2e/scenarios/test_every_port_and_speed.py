"""Radios the search finds where it once could not: on a port above COM9, at
another CI-V speed than 9600, without the transceiver-ID command at 19200;
each kept in the link entry of the saved file and opened there, at its speed,
by the next start without a search. A radio in 731 mode, whose frequencies
come as four digit pairs, followed through a dial turn and tuned by the
wheel. A saved file of a radio on COM3 at 9600 read as it always was, and
written again byte for byte by a search that finds the same radio."""

from dataclasses import dataclass

from pcat_harness.budgets import CONFIG_DIALOG_S
from pcat_harness.checks import check
from pcat_harness.fixtures import read_hex_fixture
from pcat_harness.tables import export_field
from pcat_harness.texts import caption, frequency_text

from .common import (
    RADIO,
    check_second_run_polls_only,
    expect_no_box,
    first_pass_probes,
    follows_the_dial,
    id_request,
    id_requests,
    polls,
    probes,
    probes_without_id,
    scenario_cases,
)

USB = 0x01
# The entry that names a CAT port above COM9 or a speed other than 9600.
LINK_ENTRY = 112
# The dial of the 731-mode radio: 40 m, then steps of 1 kHz.
DIAL_START_HZ = 7_074_000
DIAL_STEPS = 5
KHZ_CELL = 6  # of "007.074,000"


@dataclass
class FoundRadio:
    port: int
    civsim_args: tuple
    model: str
    speed: int
    link_entry: str
    # What the search sent the radio's port before the first poll: a function of the session.
    searched: object
    # The ports of radios switched off, asked beside the radio's port.
    radios_off: tuple = (1,)


def found_by_id_at(speed):
    """The first pass, then the ID request at each speed up to `speed`, where the radio answered."""

    def searched(s):
        asked = s.civ.line_speeds.search.index(speed) + 1
        return first_pass_probes(s) + id_request(s) * asked

    return searched


def found_without_id(address):
    """Every exchange before the radios without the ID command, then those up to `address`."""

    def searched(s):
        tries = s.civ.models_without_id
        return (
            first_pass_probes(s)
            + id_requests(s)
            + probes(s, 2)
            + b"".join(s.civ.probe_frame(a) for a in tries[: tries.index(address) + 1])
        )

    return searched


CASES = {
    "ic7300_on_com11": FoundRadio(
        11, ("--model", "IC7300", "--usb"), "IC7300", 9600, "COM11 9600", found_by_id_at(9600)
    ),
    "ic7300_at_115200": FoundRadio(
        3, ("--model", "IC7300", "--usb", "--baud", "115200"), "IC7300", 115200, "COM3 115200", found_by_id_at(115200)
    ),
    "ic756pro_at_19200": FoundRadio(
        2, ("--model", "IC756PRO", "--baud", "19200"), "IC756PRO", 19200, "COM2 19200", found_without_id(0x5C)
    ),
    "ic7300_at_115200_on_com9_behind_eight": FoundRadio(
        9,
        ("--model", "IC7300", "--usb", "--baud", "115200"),
        "IC7300",
        115200,
        "COM9 115200",
        found_by_id_at(115200),
        radios_off=tuple(range(1, 9)),
    ),
}


def config_entry(s, data, index):
    size = s.civ.files.config_record_size
    record = data[index * size : (index + 1) * size]
    return record[1 : 1 + record[0]].decode("latin-1")


def speeds_set(s, port_no):
    """The speeds the program set on COM<port_no>, in order, the start's first."""
    return [s.civ.line_speeds.start] + [baud for _, baud in s.radio_log(port_no).line_speeds()]


@scenario_cases(CASES)
def test_radio_found_kept_and_opened_again(s, case):
    """The first start searches: the radios beside it are off (COM1's, or
    COM1..COM8's); the radio answers on its port at its speed; the caption
    names it there, the program polls it at that speed, and the saved file
    keeps the port and speed in its link entry. The ports beside it got the
    same tries up to the answer, the later passes asking every port at once.
    The second start opens that port at that speed and polls at once, with
    nothing sent to COM1."""
    model = s.civ.model(case.model)
    shown = caption(case.model, case.port)
    for port_no in case.radios_off:
        s.start_radio(port_no, "--off")
    s.start_radio(case.port, *case.civsim_args, "--freq", "14150000", "--mode", "1", "--filter", "1")
    s.start_pcat()
    s.wait("TFCat", "text", shown)
    s.wait("frequency", "text", "014.150,000")
    s.wait("mode", "text", s.civ.mode_label(USB))
    sent = s.bytes_sent_to(case.port)
    searched = case.searched(s)
    check(
        sent.startswith(searched + polls(s, model.address)[0]),
        f"COM{case.port} got the search's tries up to the answer ({len(searched)} bytes), then a poll",
    )
    for port_no in case.radios_off:
        check(s.bytes_sent_to(port_no) == searched, f"COM{port_no} got the same tries up to the answer")
    check(speeds_set(s, case.port)[-1] == case.speed, f"the radio's port runs at {case.speed}")
    check(s.held_ports() == [case.port], f"the program holds COM{case.port} alone: {s.held_ports()}")
    saved = s.config_file.read_bytes()
    check(config_entry(s, saved, LINK_ENTRY) == case.link_entry, f"the link entry reads {case.link_entry!r}")
    check(config_entry(s, saved, model.entry)[0] == "y", f"the {case.model}'s entry is marked")
    cat_entries = [n for n in range(1, 10) if config_entry(s, saved, n).endswith("CAT")]
    check(cat_entries == ([case.port] if case.port <= 9 else []), f"the port entries marked CAT: {cat_entries}")
    follows_the_dial(s, "14.150", USB, 1)
    s.screenshot("first-run")
    s.driver("close", "TFCat")
    s.wait_for_exit("the first run, closed")

    sent_before = {port_no: len(s.bytes_sent_to(port_no)) for port_no in (1, case.port)}
    speeds_before = len(speeds_set(s, case.port))
    s.start_pcat()
    s.wait("frequency", "text", "014.150,000")
    check(s.get("TFCat", "text") == shown, f"caption {shown!r} from the file")
    s.tell_radio(case.port, "freq 7074000")
    s.wait("frequency", "text", "007.074,000")
    follows_the_dial(s, "7.074", USB, 1)
    check_second_run_polls_only(s, sent_before, model.address, saved, case.port)
    later_speeds = speeds_set(s, case.port)[speeds_before:]
    check(
        all(baud == case.speed for baud in later_speeds),
        f"the second run set COM{case.port} to {case.speed} alone: {later_speeds}",
    )
    expect_no_box(s)
    s.screenshot()


def test_radio_in_731_mode_followed_through_a_dial_turn(s):
    """An IC-7600 with "CI-V 731 Mode" on: its replies and broadcasts carry
    four digit pairs. The label and the export file follow its dial as they
    do five pairs, and a wheel notch goes out in four pairs, which it takes."""
    address = s.civ.model(RADIO).address
    s.install_config()
    s.start_radio(3, "--civ731", "--freq", str(DIAL_START_HZ), "--mode", "1", "--filter", "1")
    s.start_pcat()
    s.wait("frequency", "text", frequency_text(DIAL_START_HZ))
    check(
        s.civ.frequency_reply(address, DIAL_START_HZ, civ731=True) in s.radio_log(3).received(),
        "the radio's frequency replies carry four digit pairs",
    )
    follows_the_dial(s, export_field(DIAL_START_HZ), USB, 1)
    for step in range(1, DIAL_STEPS + 1):
        hz = DIAL_START_HZ + 1000 * step
        s.tell_radio(3, f"freq {hz}")
        s.wait("frequency", "text", frequency_text(hz))
    last = DIAL_START_HZ + 1000 * DIAL_STEPS
    follows_the_dial(s, export_field(last), USB, 1)

    sent_before = len(s.bytes_sent_to(3))
    s.driver("wheel", "frequency", str(KHZ_CELL), "1")
    s.wait("frequency", "text", frequency_text(last + 1000))
    frame = s.civ.set_frequency_frame(address, last + 1000, civ731=True)
    check(frame in s.bytes_sent_to(3)[sent_before:], f"the notch went out in four pairs: {frame.hex(' ')}")
    follows_the_dial(s, export_field(last + 1000), USB, 1)
    expect_no_box(s)
    s.screenshot()


def test_earlier_file_read_and_written_again_byte_for_byte(s):
    """The file of an IC-7600 on COM3 at 9600, as the program has always
    written it (COM1 and COM2 found without a radio): the start polls COM3
    from it without a search; the search that the Config item runs finds the
    same radio and writes the same 3200 bytes, with no link entry."""
    fixture = read_hex_fixture()
    s.config_file.write_bytes(fixture)
    s.start_radio(1, "--off")
    s.start_radio(2, "--off")
    s.start_radio(3)
    s.start_pcat()
    s.wait("frequency", "text", frequency_text(s.civ.start_radio.hz))
    check(s.bytes_sent_to(1) == b"", "no search at the start: nothing reached COM1")
    s.driver("command", "config")
    s.driver("wait-window", "TFConfig", str(CONFIG_DIALOG_S * 1000))
    check(s.bytes_sent_to(1) == first_pass_probes(s), "the Config item's search asked COM1 the ten probes")
    address = s.civ.model(RADIO).address
    check(
        s.bytes_sent_to(3).endswith(probes(s, 1, up_to=address)),
        "and found the IC-7600 on COM3 at the third try",
    )
    check(s.config_file.read_bytes() == fixture, f"{s.config_file.name} was written again byte for byte")
    check(probes_without_id(s) not in s.bytes_sent_to(1), "no later pass ran")
    s.driver("close", "TFConfig")
    s.wait("TFCat", "enabled", "1")
    s.wait("frequency", "text", frequency_text(s.civ.start_radio.hz))
    expect_no_box(s)


def test_config_dialog_lists_ports_above_nine(s):
    """The Config item's search finds the IC-7300 on COM11 again: the CAT and
    PTT selectors list COM11 after COM1 to COM9, the list of found ports
    names COM1 and COM11, and OK runs the link on COM11."""
    s.start_radio(1, "--off")
    s.start_radio(11, "--model", "IC7300", "--usb")
    s.start_pcat()
    s.wait("TFCat", "text", caption("IC7300", 11))
    s.driver("command", "config")
    s.driver("wait-window", "TFConfig", str(CONFIG_DIALOG_S * 1000))
    ports = ",".join(f"COM{n}" for n in [*range(1, 10), 11])
    check(s.get("cat-port", "items") == ports, f"the CAT selector lists {ports}")
    check(s.get("ptt-port", "items") == "CAT," + ports, f"the PTT selector lists CAT,{ports}")
    check(s.get("found-ports", "items") == "COM1,COM11", "the found ports are COM1 and COM11")
    check(s.get("cat-port", "text") == "COM11", "the CAT selector shows COM11")
    s.screenshot()
    s.driver("click", "ok")
    s.wait("TFConfig", "visible", "0")
    s.tell_radio(11, "freq 7074000")
    s.wait("frequency", "text", "007.074,000")
    check(s.held_ports() == [11], f"the link runs on COM11 alone: {s.held_ports()}")
    expect_no_box(s)
