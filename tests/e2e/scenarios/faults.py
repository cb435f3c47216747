"""The fault matrix as a user meets it: a radio line that misbehaves (no
echo, a radio switched off or unplugged, late replies, broadcasts), damaged
or locked files beside the program, and a second copy started beside the
first. Each case checks the box a user sees, word for word, which files are
deleted or kept, and that the labels never show a value the radio did not
have."""

import shutil
import time

from e2e_session import CONFIG_FILE, EXPORT_FILE, CheckFailed, check, read_hex_fixture, CONFIG_FIXTURES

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


def wait_until(condition, what, timeout_s=30):
    deadline = time.monotonic() + timeout_s
    while not condition():
        if time.monotonic() > deadline:
            raise CheckFailed(f"{what}: not within {timeout_s} s")
        time.sleep(0.1)
    print(f"  ok: {what}", flush=True)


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


def make_read_only(path):
    path.chmod(0o444)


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


SCENARIOS = {
    "fault_no_echo_at_discovery": scenario_no_echo_at_discovery,
    "fault_no_echo_while_polling": scenario_no_echo_while_polling,
    "fault_radio_off_at_start": scenario_radio_off_at_start,
    "fault_radio_switched_off_mid_run": scenario_radio_switched_off_mid_run,
    "fault_port_unplugged_mid_run": scenario_port_unplugged_mid_run,
}
