"""The user's flows from the first start on: discovery on a first run, the
second run from the saved file, the radio switched off while polling, no
radio at all, a PTT port in the file, the CAT and Fox switches, and an export
file that another program holds at start."""

import time

from e2e_session import CONFIG_FILE, CONFIG_FIXTURES, EXPORT_FILE, check, lf_text, read_hex_fixture

IC7600 = 0x7A
# The CI-V addresses discovery tries on each port, in order.
PROBE_ADDRESSES = [0x6A, 0x74, 0x7A, 0x66, 0x76, 0x70, 0x6E, 0x64, 0x5C, 0x48]
# Tried when no port answered those, on each port whose interface echoed.
SECOND_PASS_ADDRESSES = [0x94, 0x98, 0xA4, 0xA2, 0x88, 0x4E, 0x58, 0x80, 0x7C, 0x8E,
                         0xB6, 0xAC, 0xB2, 0x5E, 0x56, 0x50, 0x60, 0x68, 0x96]
READ_FREQUENCY, READ_MODE = 0x03, 0x04
CAPTION = "CAT  IC7600  COM3"

NO_REPLY_TEXT = "Проверьте подключение интерфейсного блока!  Возможно выключен трансивер! (WriteReadCom)"
NO_TRANSCEIVER_TEXT = ("Проверьте подключение интерфейсного блока!!!  "
                       "Возможно выключен трансивер или не включен в список подключаемых!!! (TestComP)")


def probe(address):
    return bytes([0xFE, 0xFE, address, 0xE0, READ_FREQUENCY, 0xFD])


def poll_request(command):
    return bytes([0xFE, 0xFE, IC7600, 0xE0, command, 0xFD, 0, 0, 0, 0, 0])


def export_record(field, mode, filter_digit):
    """zuzavo.mem as the program writes it: frequency field, mode and filter digits."""
    head = bytes.fromhex("53 54 46 52 49 4D 00 00 00 00 00 43 00 00 00 00")
    return head + bytes([len(field) + 4]) + bytes(15) + field + b"_" + mode + filter_digit + b"\x00\x1a"


def frames(data, size=11):
    return [data[i:i + size] for i in range(0, len(data), size)]


def exchanges(s, port_no, request_size=11):
    """[request, what the radio side put on the line after it] for each frame the
    program sent to COM<port_no>, in order."""
    result = []
    for _, direction, data in s.radio_log(port_no):
        if direction == "<-":
            if not result or len(result[-1][0]) >= request_size:
                result.append([b"", b""])
            result[-1][0] += data
        elif result:
            result[-1][1] += data
    return result


def unanswered_at_end(s, port_no):
    """The frames sent to COM<port_no> since the last one that brought more than its echo."""
    frames_sent = []
    for request, came_back in reversed(exchanges(s, port_no)):
        if came_back != request[:len(came_back)]:
            break
        frames_sent.insert(0, request)
    return frames_sent


def start_first_run_radios(s):
    """COM1 and COM2 reach radios that are switched off (the interface echoes,
    nothing answers), COM3 an IC-7600 at 14.150 000 MHz USB, filter 1."""
    s.start_radio(1, "--off")
    s.start_radio(2, "--off")
    s.start_radio(3, "--model", "IC7600", "--freq", "14150000", "--mode", "1", "--filter", "1")


def check_still_sent(s, port_no, count, what, pause_s=1.0):
    """Nothing more than `count` bytes reaches COM<port_no> within the pause."""
    time.sleep(pause_s)
    sent = len(s.bytes_sent_to(port_no))
    check(sent == count, f"{what} ({sent - count} more bytes on COM{port_no})")


def scenario_first_run_discovery(s):
    check(not s.file(CONFIG_FILE).exists(), f"no {CONFIG_FILE} yet")
    start_first_run_radios(s)
    s.start_pcat()
    s.wait("TFCat", "text", CAPTION)
    s.wait("LF", "text", "014.150,000")
    s.wait("LReadMode", "text", "USB")
    expected_probes = b"".join(probe(a) for a in PROBE_ADDRESSES)
    for port_no in (1, 2):
        check(s.bytes_sent_to(port_no) == expected_probes, f"COM{port_no} got the ten probes, nothing else")
    check(s.bytes_sent_to(3).startswith(b"".join(probe(a) for a in PROBE_ADDRESSES[:3]) + poll_request(READ_FREQUENCY)),
          "COM3 answered the third probe (IC-7600), then polling began there")
    held = [n for n in sorted(s.radio_ptys) if s.port_held(n)]
    check(held == [3], f"after the search the program holds the CAT port alone: {held}")
    fixture = read_hex_fixture(CONFIG_FIXTURES / "dunmir-ic7600-on-com3.hex")
    check(s.file(CONFIG_FILE).read_bytes() == fixture, f"{CONFIG_FILE} equals the hand-written fixture, byte for byte")
    check(s.wait_for_bytes(EXPORT_FILE, export_record(b"14.150", b"1", b"1")),
          f"{EXPORT_FILE} holds 14.150, USB, filter 1, byte for byte")
    # The dial turns: 7 074.5 kHz rounds to the even 7 074 in the file.
    s.tell_radio(3, "freq 7074500")
    s.tell_radio(3, "mode 3 2")
    s.wait("LF", "text", "007.074,500")
    s.wait("LReadMode", "text", "CW")
    check(s.wait_for_bytes(EXPORT_FILE, export_record(b"7.074", b"3", b"2")),
          f"{EXPORT_FILE} follows the dial: 7.074, CW, filter 2")
    s.screenshot()


def scenario_second_run_from_file(s):
    start_first_run_radios(s)
    s.start_pcat()
    s.wait("LF", "text", "014.150,000")
    s.driver("close", "TFCat")
    s.wait_for_exit("the first run, closed")
    check(s.file(CONFIG_FILE).exists(), f"the first run left {CONFIG_FILE}")
    sent_before = {port_no: len(s.bytes_sent_to(port_no)) for port_no in (1, 2, 3)}

    s.start_pcat()
    s.wait("LF", "text", "014.150,000")
    check(s.get("TFCat", "text") == CAPTION, f"caption {CAPTION!r} from the file")
    s.tell_radio(3, "freq 21074000")
    s.wait("LF", "text", "021.074,000")
    second_run = frames(s.bytes_sent_to(3)[sent_before[3]:])
    check(second_run[0] == poll_request(READ_FREQUENCY),
          "the second run's first frame on COM3 is a poll, not a probe: no discovery")
    check(all(frame in (poll_request(READ_FREQUENCY), poll_request(READ_MODE)) for frame in second_run),
          f"all {len(second_run)} frames of the second run are polls")
    for port_no in (1, 2):
        check(len(s.bytes_sent_to(port_no)) == sent_before[port_no], f"no frame reached COM{port_no} in the second run")
    s.screenshot()


def scenario_radio_switched_off(s):
    s.start_polling()
    config, export = s.file(CONFIG_FILE), s.file(EXPORT_FILE)
    s.tell_radio(3, "off")
    title, text = s.error_box()
    check(title == "Error", f"an error box titled 'Error' ({title!r})")
    check(text == NO_REPLY_TEXT, f"the WriteReadCom text, exactly ({text!r})")
    unanswered = unanswered_at_end(s, 3)
    check(all(frame in (poll_request(READ_FREQUENCY), poll_request(READ_MODE)) for frame in unanswered),
          f"the {len(unanswered)} frames since the last reply are polls")
    reads = [frame for frame in unanswered if frame == poll_request(READ_FREQUENCY)]
    check(len(reads) == 22 and unanswered[-1] == poll_request(READ_FREQUENCY),
          f"the box came with the 22nd unanswered read-frequency request ({len(reads)})")
    check_still_sent(s, 3, len(s.bytes_sent_to(3)), "nothing more is sent while the box is open")
    check(config.exists() and export.exists(), "both files are still there until OK")
    s.driver("uncover-main")
    s.screenshot()
    s.driver("confirm-error")
    s.wait_for_exit("OK on the WriteReadCom box")
    check(not config.exists() and not export.exists(), f"{CONFIG_FILE} and {EXPORT_FILE} are gone")


def scenario_radio_dropouts_then_off(s):
    """Short dropouts (the radio silent for about a second, answering in
    between) miss more than 22 reads over the run but never 22 in a row: the
    program polls on. Switched off for good, it stops at the 22nd unanswered
    read-frequency request after the radio went silent."""
    s.start_polling()
    missed = 0
    for n, hz in enumerate([7_074_000, 3_573_000, 10_136_000, 21_074_000, 28_074_000]):
        s.tell_radio(3, "off")
        time.sleep(1.0)
        s.tell_radio(3, "on")
        s.tell_radio(3, f"freq {hz}")
        s.wait("LF", "text", lf_text(hz))
        missed += len(unanswered_reads_of_last_dropout(s))
        check(s.driver_value("error-boxes", key="count") == "0", f"no box after dropout {n + 1} ({missed} reads missed)")
    check(missed > 22, f"the dropouts left {missed} frequency reads unanswered in all, more than 22")
    s.tell_radio(3, "off")
    title, text = s.error_box()
    check((title, text) == ("Error", NO_REPLY_TEXT), f"the WriteReadCom box ({title!r}: {text!r})")
    unanswered = unanswered_at_end(s, 3)
    reads = [frame for frame in unanswered if frame == poll_request(READ_FREQUENCY)]
    check(len(reads) == 22 and unanswered[-1] == poll_request(READ_FREQUENCY),
          f"the box came with the 22nd unanswered read-frequency request since the radio went off ({len(reads)})")
    s.driver("uncover-main")
    s.screenshot()
    s.driver("confirm-error")
    s.wait_for_exit("OK on the WriteReadCom box")


def unanswered_reads_of_last_dropout(s):
    """The read-frequency requests of the last run of unanswered exchanges
    before the latest answer on COM3."""
    runs, run = [], []
    for request, came_back in exchanges(s, 3):
        if came_back == request[:len(came_back)]:
            run.append(request)
        elif run:
            runs.append(run)
            run = []
    return [frame for frame in (runs[-1] if runs else []) if frame == poll_request(READ_FREQUENCY)]


def scenario_no_radio_anywhere(s):
    # A saved file that names no CAT port sends the start-up into discovery;
    # an export file of an earlier run lies beside it.
    s.install_config(entries={3: "yCOM3      No "})
    s.file(EXPORT_FILE).write_bytes(export_record(b"14.150", b"1", b"1"))
    s.start_radio(1, "--off")
    s.start_radio(2, "--off")
    s.start_pcat()
    title, text = s.error_box()
    check(title == "Error", f"an error box titled 'Error' ({title!r})")
    check(text == NO_TRANSCEIVER_TEXT, f"the TestComP text, exactly ({text!r})")
    caption = s.get("TFCat", "text")
    check(caption == "CAT  No  No", f"caption {caption!r}")
    # Both interfaces echo: each port gets the second pass after the first.
    expected_probes = b"".join(probe(a) for a in PROBE_ADDRESSES + SECOND_PASS_ADDRESSES)
    for port_no in (1, 2):
        check(s.bytes_sent_to(port_no) == expected_probes,
              f"COM{port_no} got the ten probes, then the nineteen of the second pass, nothing else")
    check(s.file(CONFIG_FILE).exists() and s.file(EXPORT_FILE).exists(), "both files are still there until OK")
    s.driver("uncover-main")
    s.screenshot()
    s.driver("confirm-error")
    s.wait_for_exit("OK on the TestComP box")
    left = sorted(p.name for p in s.app_dir.iterdir())
    check(left == ["PCat.exe"], f"both files are gone: {left}")


def scenario_ptt_port_first(s):
    s.install_config(entries={4: "yCOM4     PTT"})
    s.start_radio(4, "--off")  # the PTT line: a port, no transceiver on it
    s.start_radio(3)
    opens = s.watch_port_opens()
    s.start_pcat()
    s.wait("LF", "text", "014.150,000")
    seen = opens.opens()
    check(4 in seen and 3 in seen and seen.index(4) < seen.index(3),
          f"COM4, the PTT port, was opened before COM3, the CAT port (opens in order: {seen})")
    check(s.get("TFCat", "text") == CAPTION, f"caption {CAPTION!r}")
    check(s.bytes_sent_to(4) == b"", "nothing is sent on the PTT port")
    s.screenshot()


def scenario_cat_and_fox_switches(s):
    export = s.file(EXPORT_FILE)
    s.start_polling()
    opens = s.watch_port_opens()
    s.driver("click", "RBCatStop")
    s.wait("GrBFox", "enabled", "0")
    time.sleep(0.5)  # a cycle under way when the click came ends
    check_still_sent(s, 3, len(s.bytes_sent_to(3)), "CAT OFF: no frame goes out", pause_s=1.5)
    s.tell_radio(3, "freq 7074000")
    time.sleep(0.5)
    check(s.get("LF", "text") == "014.150,000", "CAT OFF: the label keeps the last frequency")
    s.driver("click", "RBCatStart")
    s.wait("LF", "text", "007.074,000")
    check(opens.opens() == [], "CAT ON resumed on the open port: COM3 was not opened again")
    check(s.wait_for_bytes(EXPORT_FILE, export_record(b"7.074", b"1", b"1")), f"{EXPORT_FILE} follows again")

    s.driver("click", "RBFoxStop")
    check(s.wait_until_gone(export), f"Fox OFF deleted {EXPORT_FILE}")
    s.driver("click", "RBFoxStart")
    s.wait("RBFoxStart", "checked", "1")
    s.tell_radio(3, "freq 3573000")
    s.tell_radio(3, "mode 0 2")
    s.wait("LF", "text", "003.573,000")
    s.wait("LReadMode", "text", "LSB")
    time.sleep(1.0)  # cycles that would rewrite the file, had it come back
    check(not export.exists(), f"Fox ON does not bring {EXPORT_FILE} back within the run")
    s.screenshot()


def scenario_export_file_held_at_start(s):
    export = s.file(EXPORT_FILE)
    left_over = export_record(b"7.074", b"0", b"2")
    export.write_bytes(left_over)
    holder = s.hold_file(s.file(EXPORT_FILE))
    s.install_config()
    s.start_radio(3)
    s.start_pcat()
    title, text = s.error_box()
    check(title == "PCat", f"the toolkit's standard error box ({title!r})")
    check(text == f"File access denied: {EXPORT_FILE}", f"it names the file ({text!r})")
    check(s.get("TFCat", "text") == CAPTION, f"caption {CAPTION!r}: the start-up came as far as the file")
    s.driver("uncover-main")
    s.screenshot()
    s.driver("confirm-error")
    s.driver("wait-gone", "#32770")
    check_still_sent(s, 3, 0, "polling stays off: no frame on COM3")
    check(s.get("LF", "text") == "000.000,000", "the frequency label keeps its design text")
    check(export.read_bytes() == left_over, f"{EXPORT_FILE} is untouched")

    s.release_file(holder)
    check_still_sent(s, 3, 0, "a free file alone does not start polling")
    s.driver("click", "RBCatStart")  # already selected: no change, so no handler runs
    check_still_sent(s, 3, 0, "a click on CAT ON while it is selected does not start polling")
    s.driver("click", "RBCatStop")
    s.wait("GrBFox", "enabled", "0")
    s.driver("click", "RBCatStart")
    s.wait("LF", "text", "014.150,000")
    check(s.wait_for_bytes(EXPORT_FILE, export_record(b"14.150", b"1", b"1")),
          f"CAT OFF and ON: polling runs and rewrites {EXPORT_FILE}")


SCENARIOS = {
    "first_run_discovery": scenario_first_run_discovery,
    "second_run_from_file": scenario_second_run_from_file,
    "radio_switched_off": scenario_radio_switched_off,
    "radio_dropouts_then_off": scenario_radio_dropouts_then_off,
    "no_radio_anywhere": scenario_no_radio_anywhere,
    "ptt_port_first": scenario_ptt_port_first,
    "cat_and_fox_switches": scenario_cat_and_fox_switches,
    "export_file_held_at_start": scenario_export_file_held_at_start,
}
