"""The fault matrix as a user meets it: a radio line that misbehaves (no
echo, a radio switched off or unplugged, late replies, broadcasts), damaged
or locked files beside the program, and a second copy started beside the
first. Each case checks the box a user sees, word for word, which files are
deleted or kept, and that the labels never show a value the radio did not
have."""

import functools
import shutil
import time

from e2e_session import (CONFIG_FILE, CONFIG_FIXTURES, EXPORT_FILE, check, lf_text, read_hex_fixture,
                         wait_until)

NO_REPLY_BOX = "Проверьте подключение интерфейсного блока!  Возможно выключен трансивер! (WriteReadCom)"
NO_TRANSCEIVER_BOX = ("Проверьте подключение интерфейсного блока!!!  Возможно выключен трансивер или не включен "
                      "в список подключаемых!!! (TestComP)")
CONFIG_READ_BOX = "Ошибка ввода/вывода!  Перезагрузите программу! (ReadCatFile)"

NO_REPLY_LIMIT = 22  # the unanswered frequency read that stops the program
IC7600 = 0x7A
FREQUENCY_REQUEST = bytes([0xFE, 0xFE, IC7600, 0xE0, 0x03, 0xFD])
MODE_REQUEST = bytes([0xFE, 0xFE, IC7600, 0xE0, 0x04, 0xFD])
FREQUENCY_REPLY = bytes([0xFE, 0xFE, 0xE0, IC7600, 0x03])
BROADCAST = bytes([0xFE, 0xFE, 0x00, IC7600, 0x00])
# The probe tries, in order: IC-7800 ... IC-706MKII.
PROBE_ADDRESSES = [0x6A, 0x74, 0x7A, 0x66, 0x76, 0x70, 0x6E, 0x64, 0x5C, 0x48]

INITIAL_LABELS = ("000.000,000", "Mode")
# The export record written at start-up, before any reply was decoded.
START_RECORD = bytes.fromhex("53544652494D0000000000430000000005") + bytes(15) + bytes.fromhex("2E5F0000001A")
CONFIG_BYTES = read_hex_fixture(CONFIG_FIXTURES / "dunmir-ic7600-on-com3.hex")
RECORD_SIZE = 20


# What crossed the radio's line.

def requests_sent(s, port, request):
    return s.bytes_sent_to(port).count(request)


def radio_output(s, port):
    return b"".join(data for _, direction, data in s.radio_log(port) if direction == "->")


# The box and the program's end.

def expect_error_box(s, title, text, timeout_ms=30000):
    box = dict(s.driver("error-box", str(timeout_ms)))
    check(box.get("title") == title and box.get("text") == text, f"{title} box: {box.get('text')!r}")


def expect_no_box(s):
    check(s.driver_value("error-boxes", key="count") == "0", "no box is up")


def confirm_and_expect_end(s, what):
    s.driver("confirm-error")
    s.wait_for_exit(what)
    check(s.pcat.returncode == 0, f"exit code 0 ({s.pcat.returncode})")


def labels(s):
    texts = dict(s.driver("main"))
    return texts.get("LF"), texts.get("LReadMode")


def files_beside_program(s):
    return sorted(p.name for p in s.app_dir.iterdir())


def with_record(config, index, record):
    return config[:index * RECORD_SIZE] + record + config[(index + 1) * RECORD_SIZE:]


def text_record(text, length=None):
    """A 20-byte record holding text, with its own length byte unless one is given."""
    data = text.encode("cp1251")
    return bytes([len(data) if length is None else length]) + data + bytes(RECORD_SIZE - 1 - len(data))


def export_record(field, mode, filter_):
    """The export record of a frequency field such as "7.074", a mode and a filter digit."""
    key = field.encode() + b"_" + mode.encode() + filter_.encode()
    return START_RECORD[:16] + bytes([len(field) + 4]) + bytes(15) + key + b"\x00\x1a"


def spilled_frequency_replies(s, port):
    """Frequency replies that reached the line only after the program had moved
    on to its mode read: replies later than the read window."""
    requests = []  # (time, request) of what the program sent
    out = bytearray()
    out_times = []
    for ms, direction, data in s.radio_log(port):
        if direction == "<-":
            requests += [(ms, kind) for kind in (FREQUENCY_REQUEST, MODE_REQUEST) if kind in data]
        else:
            out += data
            out_times += [ms] * len(data)
    spilled = 0
    start = out.find(FREQUENCY_REPLY)
    while start >= 0:
        before = [kind for ms, kind in requests if ms <= out_times[start]]
        spilled += bool(before) and before[-1] == MODE_REQUEST
        start = out.find(FREQUENCY_REPLY, start + 1)
    return spilled


def export_field(hz):
    """The export file's field for a frequency of 1 MHz or more in whole kHz: 28074000 gives 28.074."""
    return f"{hz // 1_000_000}.{hz // 1000 % 1000:03d}"


# Section: the radio line.

def scenario_no_echo_at_discovery(s):
    """An interface unit that does not echo: the probe's tests fail on every
    address, discovery finds nothing and ends the program through its box."""
    stale_export = s.file(EXPORT_FILE)
    stale_export.write_bytes(START_RECORD)  # left by an earlier run
    s.start_radio(3, "--no-echo")
    s.start_pcat()
    expect_error_box(s, "Error", NO_TRANSCEIVER_BOX)
    check(s.get("TFCat", "text") == "CAT  No  No", "the caption says nothing was found")
    sent = s.bytes_sent_to(3)
    probes = [bytes([0xFE, 0xFE, address, 0xE0, 0x03, 0xFD]) for address in PROBE_ADDRESSES]
    check(sent == b"".join(probes), f"COM3 got the ten probes in order and nothing else ({sent.hex(' ')})")
    check(FREQUENCY_REPLY in radio_output(s, 3), "the radio did answer the probe for its address")
    check(stale_export.exists() and not s.file(CONFIG_FILE).exists(),
          "while the box is up the old export file is still there and no configuration was written")
    s.screenshot()
    confirm_and_expect_end(s, "OK on the box")
    check(files_beside_program(s) == ["PCat.exe"], f"the export file is deleted: {files_beside_program(s)}")


def scenario_no_echo_while_polling(s):
    """The saved radio answers, but without the echo its replies start at byte 0:
    nothing is decoded, and as no read counts as unanswered the program runs on."""
    s.install_config()
    s.start_radio(3, "--no-echo")
    s.start_pcat()
    wait_until(lambda: radio_output(s, 3).count(FREQUENCY_REPLY) >= NO_REPLY_LIMIT + 10,
               "the radio answered 32 frequency reads")
    check(FREQUENCY_REQUEST not in radio_output(s, 3), "and echoed none of them")
    check(s.get("TFCat", "exists") == "1" and s.pcat.poll() is None, "past 22 reads the program still runs")
    expect_no_box(s)
    check(labels(s) == INITIAL_LABELS, f"the labels still show their design texts: {labels(s)}")
    check(s.file(EXPORT_FILE).read_bytes() == START_RECORD, "the export file holds the start record")
    check(s.file(CONFIG_FILE).read_bytes() == CONFIG_BYTES, f"{CONFIG_FILE} is untouched")
    s.screenshot()


def scenario_radio_off_at_start(s):
    """The saved radio is off: every frequency read brings the echo alone; the
    22nd stops the program, and the mode read of that cycle is not sent."""
    s.install_config()
    s.start_radio(3, "--off")
    s.start_pcat()
    expect_error_box(s, "Error", NO_REPLY_BOX)
    time.sleep(1)  # ticks go on under the box; none may send
    check(requests_sent(s, 3, FREQUENCY_REQUEST) == NO_REPLY_LIMIT, "exactly 22 frequency reads were sent")
    check(requests_sent(s, 3, MODE_REQUEST) == NO_REPLY_LIMIT - 1, "and 21 mode reads")
    check(labels(s) == INITIAL_LABELS, f"the labels show their design texts: {labels(s)}")
    check(s.file(CONFIG_FILE).exists() and s.file(EXPORT_FILE).exists(), "both files are there until OK")
    s.screenshot()
    confirm_and_expect_end(s, "OK on the box")
    check(files_beside_program(s) == ["PCat.exe"], f"both files are deleted: {files_beside_program(s)}")


def scenario_radio_switched_off_mid_run(s):
    """Switched off while polled: the stop comes with exactly the 22nd frequency
    read left unanswered, and the labels keep the radio's last values."""
    s.start_polling()
    s.tell_radio(3, "off")
    expect_error_box(s, "Error", NO_REPLY_BOX)
    time.sleep(1)
    unanswered = requests_sent(s, 3, FREQUENCY_REQUEST) - radio_output(s, 3).count(FREQUENCY_REPLY)
    check(unanswered == NO_REPLY_LIMIT, f"the stop came at the 22nd unanswered frequency read ({unanswered})")
    check(labels(s) == ("014.150,000", "USB"), f"the labels keep the last values: {labels(s)}")
    s.screenshot()
    confirm_and_expect_end(s, "OK on the box")
    check(files_beside_program(s) == ["PCat.exe"], f"both files are deleted: {files_beside_program(s)}")


def scenario_port_unplugged_mid_run(s):
    """The interface unit unplugged while polled (civsim ends, the port's reads
    and writes fail): every frequency read counts, the same stop follows."""
    s.start_polling()
    radio = s.civsims[0]
    radio.terminate()
    radio.wait(timeout=5)
    unplugged = time.monotonic()
    expect_error_box(s, "Error", NO_REPLY_BOX)
    after = time.monotonic() - unplugged
    # 21 more ticks at least, 100 ms apart, before the 22nd unanswered read.
    check(after >= 2.0, f"the stop waited for 22 failed reads ({after:.1f} s after the unplugging)")
    check(labels(s) == ("014.150,000", "USB"), f"the labels keep the last values: {labels(s)}")
    s.screenshot()
    confirm_and_expect_end(s, "OK on the box")
    check(files_beside_program(s) == ["PCat.exe"], f"both files are deleted: {files_beside_program(s)}")


def scenario_late_replies(s):
    """Replies 85 ms late, past the read window: each lands ahead of the next
    exchange's echo, so none decodes and no frequency read after the first
    counts as unanswered; the labels keep the last good values, and polling
    recovers once replies are on time again."""
    s.start_polling()
    watch = s.watch_labels(60000)
    reads_before = requests_sent(s, 3, FREQUENCY_REQUEST)
    s.tell_radio(3, "fault reply-delay 85")
    s.tell_radio(3, "freq 7074000")
    wait_until(lambda: requests_sent(s, 3, FREQUENCY_REQUEST) >= reads_before + NO_REPLY_LIMIT + 10,
               "32 frequency reads with late replies")
    check(spilled_frequency_replies(s, 3) >= NO_REPLY_LIMIT, "the replies spilled into the next exchange")
    check(s.pcat.poll() is None, "the program runs on")
    expect_no_box(s)
    check(labels(s) == ("014.150,000", "USB"), f"the labels keep the last good values: {labels(s)}")
    s.screenshot()
    s.tell_radio(3, "fault reply-delay 2")
    s.wait("LF", "text", "007.074,000")
    seen = {lf for lf, _ in s.labels_seen(watch)}
    check(seen <= {"014.150,000", "007.074,000"}, f"LF showed only the radio's frequencies: {sorted(seen)}")
    wait_until(lambda: s.file(EXPORT_FILE).read_bytes() == export_record(export_field(7_074_000), "1", "1"),
               "the export file follows", timeout_s=5)
    check(s.file(CONFIG_FILE).read_bytes() == CONFIG_BYTES, f"{CONFIG_FILE} is untouched")


def scenario_transceive_broadcasts(s):
    """A radio in transceive mode broadcasts each turn of the dial between the
    polls. The broadcast lands ahead of the next exchange and spoils it, never
    counts as an unanswered read, and the labels follow the dial."""
    s.install_config()
    s.start_radio(3, "--transceive")
    s.start_pcat()
    s.wait("LF", "text", "014.150,000")
    watch = s.watch_labels(60000)
    dial = [7_074_000, 3_573_000, 21_074_000, 10_136_000, 28_074_000]
    turns = NO_REPLY_LIMIT + 8
    for turn in range(turns):
        s.tell_radio(3, f"freq {dial[turn % len(dial)]}")
        time.sleep(0.12)
    last = dial[(turns - 1) % len(dial)]
    s.tell_radio(3, "mode 3 2")
    s.wait("LF", "text", lf_text(last))
    s.wait("LReadMode", "text", "CW")
    check(radio_output(s, 3).count(BROADCAST) == turns, f"the radio broadcast all {turns} dial changes")
    check(s.pcat.poll() is None, "the program runs on")
    expect_no_box(s)
    seen = s.labels_seen(watch)
    allowed = {lf_text(hz) for hz in [14_150_000, *dial]}
    check({lf for lf, _ in seen} <= allowed and {mode for _, mode in seen} <= {"USB", "CW"},
          f"the labels showed only the radio's values: {sorted(set(seen))}")
    s.screenshot()
    wait_until(lambda: s.file(EXPORT_FILE).read_bytes() == export_record(export_field(last), "3", "2"),
               "the export file holds the last frequency and mode", timeout_s=5)


# Section: the files beside the program.

class ConfigCase:
    """A dunmir.ini the reader meets at start. prepare(s) lays it down; when
    the reader stops, after_stop is what is left of it (None: deleted), and
    the export file of an earlier run is kept as it was; otherwise the program
    polls the saved radio and after_run is the file afterwards."""

    def __init__(self, prepare, after_stop=None, after_run=None, starts=1):
        self.prepare, self.after_stop, self.after_run, self.starts = prepare, after_stop, after_run, starts

    @property
    def stops(self):
        return self.after_run is None


def run_config_case(case, s):
    s.file(EXPORT_FILE).write_bytes(START_RECORD)  # left by an earlier run
    case.prepare(s)
    s.start_radio(3)
    for start in range(case.starts):
        s.start_pcat()
        if not case.stops:
            s.wait("LF", "text", "014.150,000")
            check(s.get("TFCat", "text") == "CAT  IC7600  COM3", "the caption names the radio")
            expect_no_box(s)
            s.screenshot()
            check(s.file(CONFIG_FILE).read_bytes() == case.after_run, f"{CONFIG_FILE} is as expected afterwards")
            return
        expect_error_box(s, "Error", CONFIG_READ_BOX)
        check(s.get("TFCat", "text") == "CAT" and labels(s) == INITIAL_LABELS,
              "caption and labels keep their design texts")
        check(s.bytes_sent_to(3) == b"", "no byte went to the radio")
        if start == 0:
            s.screenshot()
        confirm_and_expect_end(s, f"OK on the box (start {start + 1})")
        config = s.file(CONFIG_FILE)
        if case.after_stop is None:
            check(not config.exists(), f"{CONFIG_FILE} is deleted")
        else:
            check(config.read_bytes() == case.after_stop, f"{CONFIG_FILE} could not be deleted and is unchanged")
        check(s.file(EXPORT_FILE).read_bytes() == START_RECORD, f"{EXPORT_FILE} is kept as it was")


def write_config(data):
    return lambda s: s.file(CONFIG_FILE).write_bytes(data)


def read_only_config(s):
    s.install_config()
    s.make_read_only(s.file(CONFIG_FILE))


def held_config(s):
    s.install_config()
    s.hold_file(s.file(CONFIG_FILE))


LONGER_CONFIG = CONFIG_BYTES + bytes(range(37))
# Length bytes above 19: the text is cut to the 19 bytes its record holds. The
# CAT entry then ends in filler instead of "CAT", so the start-up runs
# discovery, which finds the radio and writes a sound file (COM1 and COM2 do
# not exist here).
OUT_OF_RANGE_CONFIG = with_record(with_record(CONFIG_BYTES, 3, text_record("yCOM3      CAT", length=0xFF)), 60,
                                  bytes([0xC8]) + b"x" * (RECORD_SIZE - 1))
REWRITTEN_CONFIG = with_record(with_record(CONFIG_BYTES, 1, text_record("nCOM1      No ")), 2,
                               text_record("nCOM2      No "))

CONFIG_CASES = {
    # The reader only reads: a file that cannot be written (immutable, even to
    # root) or that another program holds against writers is read, and the
    # program polls.
    "fault_config_read_only": ConfigCase(read_only_config, after_run=CONFIG_BYTES),
    "fault_config_held_by_another_program": ConfigCase(held_config, after_run=CONFIG_BYTES),
    # Record 159 cannot be read whole.
    "fault_config_too_short": ConfigCase(write_config(CONFIG_BYTES[:-1]), after_stop=None),
    # Bytes after record 159 are never read, nor written.
    "fault_config_too_long": ConfigCase(write_config(LONGER_CONFIG), after_run=LONGER_CONFIG),
    "fault_config_length_bytes_out_of_range": ConfigCase(write_config(OUT_OF_RANGE_CONFIG),
                                                         after_run=REWRITTEN_CONFIG),
}


def export_locked(lock_name):
    """zuzavo.mem that cannot be written: marked read-only, or held open by
    another program that lets others only read. The start-up's write fails with
    the toolkit's error report before polling is on; CAT OFF and ON runs one
    cycle, whose write fails the same way and leaves polling off again. The
    file is never changed and, at the close, cannot be deleted."""

    def scenario(s):
        export = s.file(EXPORT_FILE)
        s.install_config()
        export.write_bytes(START_RECORD)
        holder = None
        if lock_name == "read_only":
            s.make_read_only(export)
        else:
            holder = s.hold_file(export)
        s.start_radio(3)
        s.start_pcat()
        expect_error_box(s, "PCat", f"File access denied: {EXPORT_FILE}")
        check(s.get("TFCat", "text") == "CAT  IC7600  COM3", "the caption was set before the write")
        s.screenshot()
        s.driver("confirm-error")
        time.sleep(1)
        check(s.bytes_sent_to(3) == b"", "polling never started: no byte went to the radio")
        check(labels(s) == INITIAL_LABELS, f"the labels keep their design texts: {labels(s)}")
        s.driver("click", "RBCatStop")
        s.wait("RBCatStop", "checked", "1")
        s.driver("click", "RBCatStart")
        expect_error_box(s, "PCat", f"File access denied: {EXPORT_FILE}")
        check(labels(s) == ("014.150,000", "USB"), f"the one cycle decoded both replies: {labels(s)}")
        s.driver("confirm-error")
        time.sleep(1)
        sent = (requests_sent(s, 3, FREQUENCY_REQUEST), requests_sent(s, 3, MODE_REQUEST))
        check(sent == (1, 1), f"one frequency and one mode read, then polling stopped again: {sent}")
        check(export.read_bytes() == START_RECORD, f"{EXPORT_FILE} is unchanged")
        s.driver("close", "TFCat")
        s.wait_for_exit("the close box")
        check(export.read_bytes() == START_RECORD, f"{EXPORT_FILE} could not be deleted at the close")
        check(s.file(CONFIG_FILE).read_bytes() == CONFIG_BYTES, f"{CONFIG_FILE} is untouched")
        if holder:
            s.release_file(holder)

    return scenario


# Section: a second copy.

def folder_state(folder):
    """Name, bytes and time of change of every file in the folder."""
    return {p.name: (p.read_bytes(), p.stat().st_mtime_ns) for p in folder.iterdir()}


def main_windows(s):
    """(caption, LF, "front" or "") of the main window of every running copy,
    the topmost first."""
    return [tuple(value.split("|", 2)) for key, value in s.driver("windows") if key == "window"]


def scenario_second_copy_same_folder(s, via_drive_letter=False):
    """A second copy started beside the first brings the first one's window
    forward and ends with code 0, touching no file and no port. Started
    through another drive letter that leads to the same folder, it is the
    same folder all the same."""
    # Started by its Unix path, a program gets whichever drive letter Wine
    # picks: the first copy is started as Z:\..., the second as X:\...
    s.start_polling(s.windows_path(s.exe) if via_drive_letter else None)
    named_as = s.second_drive_path(s.exe) if via_drive_letter else None
    s.driver("click", "RBCatStop")  # the first copy falls silent: a byte on the line now is the second's
    s.wait("GrBFox", "enabled", "0")
    s.driver("minimize", "TFCat")
    s.wait("TFCat", "iconic", "1")
    sent = s.bytes_sent_to(3)
    files = folder_state(s.app_dir)
    second = s.start_copy(s.exe, named_as)
    code = second.wait(timeout=30)
    check(code == 0, f"the second copy ended with code 0 ({code})")
    s.wait("TFCat", "iconic", "0")
    s.wait("TFCat", "foreground", "1")
    check([w[:2] for w in main_windows(s)] == [("CAT  IC7600  COM3", "014.150,000")],
          f"one main window: {main_windows(s)}")
    time.sleep(1)
    check(s.bytes_sent_to(3) == sent, "no byte went to the radio")
    check(folder_state(s.app_dir) == files, "every file beside the program is as it was")
    s.screenshot()
    s.driver("click", "RBCatStart")
    s.tell_radio(3, "freq 7074000")
    s.wait("LF", "text", "007.074,000")
    check(s.pcat.poll() is None, "the first copy polls on")
    s.driver("close", "TFCat")
    s.wait_for_exit("the close box")
    for command in (("wait", "TFCat", "iconic", "1", "200"), ("get", "TFCat", "foreground")):
        code, lines = s.ui.ask(command, 10)
        check(code == 1, f"ui_driver {' '.join(command)} reads no window, no usage error: {code} {lines}")


def scenario_second_copy_via_other_drive_letter(s):
    scenario_second_copy_same_folder(s, via_drive_letter=True)


scenario_second_copy_via_other_drive_letter.second_drive = "x"


def scenario_copies_in_two_folders(s):
    """Copies in two folders are independent: both run, each on its own radio."""
    s.start_polling()
    other = s.work / "other"
    other.mkdir()
    shutil.copy2(s.exe, other / "PCat.exe")
    on_com4 = with_record(with_record(CONFIG_BYTES, 3, text_record("yCOM3      No ")), 4,
                          text_record("yCOM4      CAT"))
    (other / CONFIG_FILE).write_bytes(on_com4)
    s.start_radio(4, "--freq", "7074000")
    second = s.start_copy(other / "PCat.exe")
    expected = [("CAT  IC7600  COM4", "007.074,000", "front"), ("CAT  IC7600  COM3", "014.150,000", "")]
    wait_until(lambda: main_windows(s) == expected, "both copies poll their radios, the later one on top")
    check(second.poll() is None and s.pcat.poll() is None, "both copies run")
    for folder in (s.app_dir, other):
        names = sorted(p.name for p in folder.iterdir())
        check(names == sorted(["PCat.exe", CONFIG_FILE, EXPORT_FILE]), f"{folder.name}: {names}")
    s.screenshot()
    # One more copy in the first folder hands over to that folder's copy, not to the other.
    third = s.start_copy(s.exe)
    check(third.wait(timeout=30) == 0, "a further copy in the first folder ended with code 0")
    expected = [("CAT  IC7600  COM3", "014.150,000", "front"), ("CAT  IC7600  COM4", "007.074,000", "")]
    # Wine's own order of windows, which is what EnumWindows reports; on Xvfb without a window manager
    # the screen keeps its stacking.
    wait_until(lambda: main_windows(s) == expected, "the first folder's copy came on top and took the focus")


SCENARIOS = {
    "fault_no_echo_at_discovery": scenario_no_echo_at_discovery,
    "fault_no_echo_while_polling": scenario_no_echo_while_polling,
    "fault_radio_off_at_start": scenario_radio_off_at_start,
    "fault_radio_switched_off_mid_run": scenario_radio_switched_off_mid_run,
    "fault_port_unplugged_mid_run": scenario_port_unplugged_mid_run,
    "fault_late_replies": scenario_late_replies,
    "fault_transceive_broadcasts": scenario_transceive_broadcasts,
    **{name: functools.partial(run_config_case, case) for name, case in CONFIG_CASES.items()},
    "fault_export_read_only": export_locked("read_only"),
    "fault_export_held_by_another_program": export_locked("held"),
    "second_copy_same_folder": scenario_second_copy_same_folder,
    "second_copy_via_other_drive_letter": scenario_second_copy_via_other_drive_letter,
    "copies_in_two_folders": scenario_copies_in_two_folders,
}
