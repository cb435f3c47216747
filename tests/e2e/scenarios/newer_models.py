"""Radios of later years, found by the search's second pass: an IC-7300 on
COM3 behind a radio that is switched off on COM1, from the first start's search
to a second start from the saved file; and an IC-705 on COM1 with a radio-off
port after it."""

from e2e_session import CONFIG_FILE, CONFIG_FIXTURES, EXPORT_FILE, check, read_hex_fixture

READ_FREQUENCY, READ_MODE = 0x03, 0x04
IC7300, IC705 = 0x94, 0xA4
# The addresses the search tries on each port, in order: the first pass on
# every port; the second only when the first found nothing, on the ports whose
# interface echoed.
FIRST_PASS = [0x6A, 0x74, 0x7A, 0x66, 0x76, 0x70, 0x6E, 0x64, 0x5C, 0x48]
SECOND_PASS = [0x94, 0x98, 0xA4, 0xA2, 0x88, 0x4E, 0x58, 0x80, 0x7C, 0x8E,
               0xB6, 0xAC, 0xB2, 0x5E, 0x56, 0x50, 0x60, 0x68, 0x96]


def probes(addresses):
    return b"".join(bytes([0xFE, 0xFE, address, 0xE0, READ_FREQUENCY, 0xFD]) for address in addresses)


def poll_request(address, command):
    return bytes([0xFE, 0xFE, address, 0xE0, command, 0xFD, 0, 0, 0, 0, 0])


def frames(data, size=11):
    return [data[i:i + size] for i in range(0, len(data), size)]


def check_polls_only(sent, address, what):
    """Every 11-byte frame of `sent` is a read-frequency or read-mode request to `address`."""
    polls = frames(sent)
    allowed = (poll_request(address, READ_FREQUENCY), poll_request(address, READ_MODE))
    check(polls and all(frame in allowed for frame in polls),
          f"{what}: all {len(polls)} frames are polls at {address:02X}")


def export_record(field, mode, filter_digit):
    head = bytes.fromhex("53 54 46 52 49 4D 00 00 00 00 00 43 00 00 00 00")
    return head + bytes([len(field) + 4]) + bytes(15) + field + b"_" + mode + filter_digit + b"\x00\x1a"


def scenario_newer_model_ic7300_first_and_second_run(s):
    caption = "CAT  IC7300  COM3"
    check(not s.file(CONFIG_FILE).exists(), f"no {CONFIG_FILE} yet")
    s.start_radio(1, "--off")
    s.start_radio(3, "--model", "IC7300", "--freq", "14150000", "--mode", "1", "--filter", "1")
    s.start_pcat()
    s.wait("TFCat", "text", caption)
    s.wait("LF", "text", "014.150,000")
    s.wait("LReadMode", "text", "USB")
    check(s.bytes_sent_to(1) == probes(FIRST_PASS + SECOND_PASS),
          "COM1 (radio off, the interface echoes) got the ten probes, then the nineteen of the second pass")
    searched = probes(FIRST_PASS + [IC7300])
    sent = s.bytes_sent_to(3)
    check(sent.startswith(searched + poll_request(IC7300, READ_FREQUENCY)),
          "COM3 got the ten probes, then the IC-7300's first in the second pass, then a poll at 94")
    check_polls_only(sent[len(searched):], IC7300, "the first run on COM3 after the search")
    held = [n for n in sorted(s.radio_ptys) if s.port_held(n)]
    check(held == [3], f"after the second pass the program holds the CAT port alone: {held}")
    fixture = read_hex_fixture(CONFIG_FIXTURES / "dunmir-ic7300-on-com3.hex")
    check(s.file(CONFIG_FILE).read_bytes() == fixture,
          f"{CONFIG_FILE} equals the hand-written fixture, byte for byte (entry 20 ends in the byte 94)")
    check(s.wait_for_bytes(EXPORT_FILE, export_record(b"14.150", b"1", b"1")),
          f"{EXPORT_FILE} holds 14.150, USB, filter 1")
    s.tell_radio(3, "freq 7074000")
    s.wait("LF", "text", "007.074,000")
    # Waiting for the file also gives the label time to be painted before the screenshot.
    check(s.wait_for_bytes(EXPORT_FILE, export_record(b"7.074", b"1", b"1")), f"{EXPORT_FILE} follows the dial")
    s.screenshot("first-run")
    s.driver("close", "TFCat")
    s.wait_for_exit("the first run, closed")

    sent_before = {port_no: len(s.bytes_sent_to(port_no)) for port_no in (1, 3)}
    s.start_pcat()
    s.wait("LF", "text", "007.074,000")
    check(s.get("TFCat", "text") == caption, f"caption {caption!r} from the file")
    s.tell_radio(3, "freq 21074000")
    s.wait("LF", "text", "021.074,000")
    check(s.wait_for_bytes(EXPORT_FILE, export_record(b"21.074", b"1", b"1")), f"{EXPORT_FILE} follows the dial")
    second_run = s.bytes_sent_to(3)[sent_before[3]:]
    check(second_run.startswith(poll_request(IC7300, READ_FREQUENCY)),
          "the second run's first frame on COM3 is a poll at 94, not a probe: no search")
    check_polls_only(second_run, IC7300, "the second run on COM3")
    check(len(s.bytes_sent_to(1)) == sent_before[1], "no frame reached COM1 in the second run")
    check(s.file(CONFIG_FILE).read_bytes() == fixture, f"the second run left {CONFIG_FILE} as it was")
    s.screenshot()


def scenario_newer_model_ic705(s):
    caption = "CAT  IC705  COM1"
    s.start_radio(1, "--model", "IC705", "--freq", "145500000", "--mode", "5", "--filter", "1")
    s.start_radio(2, "--off")
    s.start_pcat()
    s.wait("TFCat", "text", caption)
    s.wait("LF", "text", "145.500,000")
    s.wait("LReadMode", "text", "FM")
    searched = probes(FIRST_PASS + SECOND_PASS[:SECOND_PASS.index(IC705) + 1])
    sent = s.bytes_sent_to(1)
    check(sent.startswith(searched + poll_request(IC705, READ_FREQUENCY)),
          "COM1 got the ten probes, then the second pass up to the IC-705's A4, then a poll at A4")
    check_polls_only(sent[len(searched):], IC705, "COM1 after the search")
    check(s.bytes_sent_to(2) == probes(FIRST_PASS),
          "COM2 (radio off) got the ten probes only: the IC-705 was found before its second pass")
    saved = s.file(CONFIG_FILE).read_bytes()
    record = saved[22 * 20:23 * 20]
    check(record == b"\x0eyIC705       \xa4" + bytes(5), f"entry 22 names the IC-705 at A4 ({record.hex(' ')})")
    check(saved[20 * 20:22 * 20] == bytes(40) and saved[23 * 20:39 * 20] == bytes(16 * 20),
          "the other entries of the second pass stay empty")
    check(saved[1 * 20:2 * 20].startswith(b"\x0eyCOM1      CAT"), "COM1 is the CAT port in the file")
    check(s.wait_for_bytes(EXPORT_FILE, export_record(b"145.500", b"5", b"1")), f"{EXPORT_FILE} holds 145.500, FM")
    s.screenshot()


SCENARIOS = {
    "newer_model_ic7300_first_and_second_run": scenario_newer_model_ic7300_first_and_second_run,
    "newer_model_ic705": scenario_newer_model_ic705,
}
