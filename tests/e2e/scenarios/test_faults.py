"""The fault matrix as a user meets it: a radio line that misbehaves (no
echo, a radio switched off or unplugged, no radio at all, late replies,
broadcasts), damaged or locked files beside the program, and a second copy
started beside the first. Each case checks the box a user sees, word for
word, which files are deleted or kept, and that the labels never show a
value the radio did not have."""

import math
import shutil
import time

import pytest

from pcat_harness.budgets import DRIVER_LIMIT_S, EFFECT_S, QUIET_S, SECOND_COPY_END_S, TERM_GRACE_S, WATCH_S
from pcat_harness.checks import check, check_within
from pcat_harness.radios import RECEIVED, SENT, positions
from pcat_harness.tables import export_field
from pcat_harness.texts import (
    CONFIG_READ_BOX,
    ERROR_TITLE,
    INITIAL_LABELS,
    NO_RADIO_CAPTION,
    NO_REPLY_BOX,
    NO_TRANSCEIVER_BOX,
    TOOLKIT_TITLE,
    caption,
    file_access_denied,
    frequency_text,
)

from .common import (
    CAPTION,
    RADIO,
    RADIO_PORT,
    all_probes,
    check_only_program_left,
    check_still_sent,
    confirm_and_expect_end,
    expect_error_box,
    expect_no_box,
    folder_state,
    frequency_reply_head,
    frequency_request,
    main_windows,
    mode_request,
    probes,
    radio_address,
    requests_sent,
    scenario_cases,
)


def polled_labels(s):
    """What the labels show of the radio polled as it starts."""
    return frequency_text(s.civ.start_radio.hz), s.civ.mode_label(s.civ.start_radio.mode)


def initial_labels(_):
    return INITIAL_LABELS


def start_record(s):
    """The export record written at start-up, before any reply was decoded."""
    return s.civ.export_record(".", None, None)


# Section: the radio line.


def requests_in_time(s, port_no):
    """(log time, frame) of each frame the program sent to COM<port_no>, in
    order. Frames are told apart by their preambles, so two frames that
    reached the radio in one read count as two."""
    sent, times = s.radio_log(port_no).stream(SENT)
    starts = list(positions(sent, bytes([s.civ.protocol.preamble] * 2)))
    return [(times[start], sent[start:end]) for start, end in zip(starts, starts[1:] + [len(sent)])]


def replies_in_time(s, port_no, head=None):
    """Log times of the frames the radio sent the program (not its echoes), or
    of those that start with `head`."""
    out, times = s.radio_log(port_no).stream(RECEIVED)
    p = s.civ.protocol
    return [times[at] for at in positions(out, head or bytes([p.preamble, p.preamble, p.controller_address]))]


def spilled_frequency_replies(s, port_no):
    """Frequency replies that reached the line only after the program had moved
    on to its mode read: replies later than the read window."""
    requests = requests_in_time(s, port_no)
    spilled = 0
    for replied in replies_in_time(s, port_no, frequency_reply_head(s)):
        before = [frame for ms, frame in requests if ms <= replied]
        spilled += bool(before) and before[-1] == mode_request(s)
    return spilled


def exchanges(s, port_no):
    """(request, answered) for each frame the program sent to COM<port_no>, in
    order: answered when the radio sent the program a frame after that
    request and before the next one."""
    requests = requests_in_time(s, port_no)
    replies = replies_in_time(s, port_no)
    ends = [ms for ms, _ in requests[1:]] + [math.inf]
    return [(frame, any(ms <= replied < end for replied in replies)) for (ms, frame), end in zip(requests, ends)]


def unanswered_at_end(s, port_no):
    """The frames sent to COM<port_no> since the last one that was answered."""
    frames = exchanges(s, port_no)
    last = max((index for index, (_, answered) in enumerate(frames) if answered), default=-1)
    return [frame for frame, _ in frames[last + 1 :]]


class NoReplyStop:
    """Polling on a line where the radio no longer answers: the 22nd
    unanswered frequency read stops the program with the WriteReadCom box,
    OK ends it and deletes both files. bring_on(s) starts it and returns
    what check_line(s, started) needs; labels(s) is what the labels keep."""

    def __init__(self, bring_on, check_line, labels):
        self.bring_on, self.check_line, self.labels = bring_on, check_line, labels

    def __call__(self, s):
        started = self.bring_on(s)
        expect_error_box(s, ERROR_TITLE, NO_REPLY_BOX)
        self.check_line(s, started)
        check(s.labels() == self.labels(s), f"the labels show {self.labels(s)}: {s.labels()}")
        check(s.config_file.exists() and s.export_file.exists(), "both files are there until OK")
        s.driver("uncover-main")
        s.screenshot()
        confirm_and_expect_end(s, "OK on the WriteReadCom box")
        check_only_program_left(s)


def switch_off_while_polling(s):
    s.start_polling()
    s.tell_radio(RADIO_PORT, "off")


def check_stopped_in_a_row(s, _=None):
    """The box came with the 22nd frequency read in a row left unanswered, and
    nothing is sent while it is up."""
    check_still_sent(s, RADIO_PORT, len(s.bytes_sent_to(RADIO_PORT)), "nothing more is sent while the box is open")
    since_reply = unanswered_at_end(s, RADIO_PORT)
    check(
        all(frame in (frequency_request(s), mode_request(s)) for frame in since_reply),
        f"the {len(since_reply)} frames since the last reply are polls",
    )
    reads = [frame for frame in since_reply if frame == frequency_request(s)]
    check(
        len(reads) == s.civ.dead_link.stopping_read and since_reply[-1] == frequency_request(s),
        f"the box came with the 22nd unanswered read-frequency request since the last reply ({len(reads)})",
    )


def check_switched_off_line(s, _):
    """Every read before the radio went off was answered: the stop came with
    exactly the 22nd unanswered read of the run."""
    check_stopped_in_a_row(s)
    replies = s.radio_log(RADIO_PORT).received().count(frequency_reply_head(s))
    unanswered = requests_sent(s, frequency_request(s)) - replies
    check(
        unanswered == s.civ.dead_link.stopping_read,
        f"the stop came at the 22nd unanswered frequency read ({unanswered})",
    )


# Where the dial stands after each of the short dropouts.
DROPOUT_DIAL = [7_074_000, 3_573_000, 10_136_000, 21_074_000, 28_074_000]


def dropouts_then_off(s):
    """Short dropouts (the radio silent for about a second, answering in
    between) miss more than 22 reads over the run but never 22 in a row: the
    program polls on. Then the radio is switched off for good."""
    s.start_polling()
    missed = 0
    for n, hz in enumerate(DROPOUT_DIAL):
        s.tell_radio(RADIO_PORT, "off")
        time.sleep(1.0)
        s.tell_radio(RADIO_PORT, "on")
        s.tell_radio(RADIO_PORT, f"freq {hz}")
        s.wait("frequency", "text", frequency_text(hz))
        missed += len(unanswered_reads_of_last_dropout(s))
        check(
            s.driver_value("error-boxes", key="count") == "0", f"no box after dropout {n + 1} ({missed} reads missed)"
        )
    check(
        missed > s.civ.dead_link.stopping_read,
        f"the dropouts left {missed} frequency reads unanswered in all, more than 22",
    )
    s.tell_radio(RADIO_PORT, "off")


def unanswered_reads_of_last_dropout(s):
    """The read-frequency requests of the last run of unanswered exchanges
    before the latest answer on COM3."""
    runs, run = [], []
    for request, answered in exchanges(s, RADIO_PORT):
        if not answered:
            run.append(request)
        elif run:
            runs.append(run)
            run = []
    return [frame for frame in (runs[-1] if runs else []) if frame == frequency_request(s)]


def labels_after_dropouts(s):
    return frequency_text(DROPOUT_DIAL[-1]), s.civ.mode_label(s.civ.start_radio.mode)


def start_with_radio_off(s):
    s.install_config()
    s.start_radio(RADIO_PORT, "--off")
    s.start_pcat()


def check_radio_off_line(s, _):
    """Every frequency read brought the echo alone; the mode read of the 22nd
    cycle is not sent, and the ticks that go on under the box send nothing."""
    check_still_sent(s, RADIO_PORT, len(s.bytes_sent_to(RADIO_PORT)), "nothing more is sent while the box is open")
    check(
        requests_sent(s, frequency_request(s)) == s.civ.dead_link.stopping_read, "exactly 22 frequency reads were sent"
    )
    check(requests_sent(s, mode_request(s)) == s.civ.dead_link.stopping_read - 1, "and 21 mode reads")


def unplug_while_polling(s):
    """The interface unit unplugged (civsim ends, the port's reads and writes
    fail): every frequency read counts."""
    s.start_polling()
    radio = s.radios[RADIO_PORT].process
    radio.terminate()
    radio.wait(timeout=TERM_GRACE_S)
    return time.monotonic()


def check_unplugged_line(s, unplugged):
    after = time.monotonic() - unplugged
    # 21 more ticks at least, 100 ms apart, before the 22nd unanswered read.
    check(after >= 2.0, f"the stop waited for 22 failed reads ({after:.1f} s after the unplugging)")


NO_REPLY_STOPS = {
    "fault_radio_off_at_start": NoReplyStop(start_with_radio_off, check_radio_off_line, labels=initial_labels),
    "radio_switched_off": NoReplyStop(switch_off_while_polling, check_switched_off_line, labels=polled_labels),
    "fault_port_unplugged_mid_run": NoReplyStop(unplug_while_polling, check_unplugged_line, labels=polled_labels),
    "radio_dropouts_then_off": NoReplyStop(dropouts_then_off, check_stopped_in_a_row, labels=labels_after_dropouts),
}


@scenario_cases(NO_REPLY_STOPS)
def test_no_reply_stop(s, case):
    case(s)


class DiscoveryFinds:
    """A search that finds no radio: every port gets the probes it is owed
    (both passes and the transceiver ID request between them, echo or not),
    the TestComP box comes up under the caption "CAT  No  No" with the
    report of the search beside the program, and OK ends the program and
    deletes its files, the report kept. prepare(s) lays out the files and
    radios; `ports` are the ports the search tries; expected_probes(s) is
    what each of them gets; check_line(s) is what else their lines show."""

    def __init__(self, prepare, ports, expected_probes, check_line=None):
        self.prepare, self.ports, self.expected_probes, self.check_line = prepare, ports, expected_probes, check_line

    def __call__(self, s):
        self.prepare(s)
        before = s.files_beside_program()
        s.start_pcat()
        expect_error_box(s, ERROR_TITLE, NO_TRANSCEIVER_BOX)
        check(s.get("TFCat", "text") == NO_RADIO_CAPTION, "the caption says nothing was found")
        for port_no in self.ports:
            sent = s.bytes_sent_to(port_no)
            check(
                sent == self.expected_probes(s),
                f"COM{port_no} got the probes in order and nothing else ({sent.hex(' ')})",
            )
        if self.check_line:
            self.check_line(s)
        with_report = sorted(set(before) | {s.report_file.name})
        check(
            s.files_beside_program() == with_report,
            f"while the box is up the files are as they were, and the search's report is there: "
            f"{s.files_beside_program()}",
        )
        lines = s.report_lines()
        for port_no in self.ports:
            check(
                any(line.startswith(f"COM{port_no}: opened") for line in lines),
                f"the report has COM{port_no}'s line: {lines}",
            )
        check(lines[-1].startswith("No radio found"), f"the report ends with what was saved: {lines[-1]!r}")
        s.driver("uncover-main")
        s.screenshot()
        confirm_and_expect_end(s, "OK on the TestComP box")
        check_only_program_left(s, "the files are deleted, the search's report kept", report=True)


def no_radio_anywhere(s):
    """A saved file that names no CAT port sends the start-up into the search;
    an export file of an earlier run lies beside it; COM1 and COM2 lead to
    radios that are switched off."""
    s.install_config(entries={3: "yCOM3      No "})
    s.export_file.write_bytes(s.civ.export_record("14.150", 1, 1))
    s.start_radio(1, "--off")
    s.start_radio(2, "--off")


def test_no_radio_anywhere(s):
    DiscoveryFinds(no_radio_anywhere, ports=[1, 2], expected_probes=all_probes)(s)


# Without the echo a port gets no second pass.
def test_fault_no_echo_at_discovery(s):
    """An interface unit that does not echo, as a radio's own USB port on its
    factory settings: the radio's answer stands at byte 0 of the read, where
    the first pass finds it, and the program polls the radio."""
    s.export_file.write_bytes(start_record(s))  # left by an earlier run
    s.start_radio(RADIO_PORT, "--no-echo")
    s.start_pcat()
    s.wait("TFCat", "text", CAPTION)
    s.wait("frequency", "text", frequency_text(s.civ.start_radio.hz))
    s.wait("mode", "text", s.civ.mode_label(s.civ.start_radio.mode))
    found = probes(s, 1, up_to=radio_address(s))
    check(
        s.bytes_sent_to(RADIO_PORT).startswith(found + frequency_request(s)),
        "COM3 got the probes up to 7A, the third answered without echo, then a poll",
    )
    probe = s.civ.probe_frame(radio_address(s))
    check(probe not in s.radio_log(RADIO_PORT).received(), "the interface echoed nothing")
    # The saved file of the usual IC-7600 on COM3, with COM1 and COM2 never opened.
    saved = s.saved_config(entries={1: "nCOM1      No ", 2: "nCOM2      No "})
    check(s.config_file.read_bytes() == saved, f"{s.civ.files.config} names the IC-7600 on COM3")
    check_within(
        lambda: s.export_file.read_bytes()
        == s.civ.export_record(export_field(s.civ.start_radio.hz), s.civ.start_radio.mode, s.civ.start_radio.filter),
        "the export file holds the radio's frequency and mode",
        timeout_s=EFFECT_S,
    )
    s.screenshot()


def test_fault_no_echo_while_polling(s):
    """The saved radio answers without the echo: its replies stand at byte 0,
    are found there and decoded, and the labels follow the radio."""
    s.install_config()
    s.start_radio(RADIO_PORT, "--no-echo")
    s.start_pcat()
    s.wait("frequency", "text", frequency_text(s.civ.start_radio.hz))
    s.wait("mode", "text", s.civ.mode_label(s.civ.start_radio.mode))
    s.tell_radio(RADIO_PORT, "freq 7074000")
    s.tell_radio(RADIO_PORT, "mode 3 2")
    s.wait("frequency", "text", "007.074,000")
    s.wait("mode", "text", s.civ.mode_label(3))
    request_head = frequency_request(s)[: s.civ.protocol.probe_frame_size]
    check(request_head not in s.radio_log(RADIO_PORT).received(), "the interface echoed none of the requests")
    check(s.get("TFCat", "exists") == "1" and s.pcat.poll() is None, "the program polls on")
    expect_no_box(s)
    check_within(
        lambda: s.export_file.read_bytes() == s.civ.export_record(export_field(7_074_000), 3, 2),
        "the export file follows",
        timeout_s=EFFECT_S,
    )
    check(s.config_file.read_bytes() == s.saved_config(), f"{s.civ.files.config} is untouched")
    s.screenshot()


def test_fault_late_replies(s):
    """Replies 85 ms late, past the read window: each lands in the next
    exchange's read, where a reply to the other question is not taken, and no
    frequency read after the first counts as unanswered. The labels show only
    the radio's values: the last good ones, or the new frequency when a late
    frequency reply happens to land in a frequency read under Wine's timing.
    Polling recovers once replies are on time again."""
    s.start_polling()
    watch = s.watch_labels(WATCH_S * 1000)
    reads_before = requests_sent(s, frequency_request(s))
    s.tell_radio(RADIO_PORT, "fault reply-delay 85")
    s.tell_radio(RADIO_PORT, "freq 7074000")
    check_within(
        lambda: requests_sent(s, frequency_request(s)) >= reads_before + s.civ.dead_link.stopping_read + 10,
        "32 frequency reads with late replies",
    )
    check(
        spilled_frequency_replies(s, RADIO_PORT) >= s.civ.dead_link.stopping_read,
        "the replies spilled into the next exchange",
    )
    check(s.pcat.poll() is None, "the program runs on")
    expect_no_box(s)
    radio_values = (polled_labels(s), (frequency_text(7_074_000), s.civ.mode_label(s.civ.start_radio.mode)))
    check(s.labels() in radio_values, f"the labels show the radio's values, before or after the change: {s.labels()}")
    s.screenshot()
    s.tell_radio(RADIO_PORT, "fault reply-delay 2")
    s.wait("frequency", "text", "007.074,000")
    seen = {lf for lf, _ in s.labels_seen(watch)}
    check(
        seen <= {frequency_text(s.civ.start_radio.hz), "007.074,000"},
        f"the frequency label showed only the radio's frequencies: {sorted(seen)}",
    )
    check_within(
        lambda: s.export_file.read_bytes() == s.civ.export_record(export_field(7_074_000), 1, 1),
        "the export file follows",
        timeout_s=EFFECT_S,
    )
    check(s.config_file.read_bytes() == s.saved_config(), f"{s.civ.files.config} is untouched")


def test_fault_transceive_broadcasts(s):
    """A radio in transceive mode broadcasts each turn of the dial between the
    polls. The broadcast lands in the next exchange's read, where it is taken
    as the radio's present frequency; it never counts as an unanswered read,
    and the labels follow the dial."""
    s.install_config()
    s.start_radio(RADIO_PORT, "--transceive")
    s.start_pcat()
    s.wait("frequency", "text", frequency_text(s.civ.start_radio.hz))
    watch = s.watch_labels(WATCH_S * 1000)
    dial = [7_074_000, 3_573_000, 21_074_000, 10_136_000, 28_074_000]
    turns = s.civ.dead_link.stopping_read + 8
    for turn in range(turns):
        s.tell_radio(RADIO_PORT, f"freq {dial[turn % len(dial)]}")
        time.sleep(0.12)
    last = dial[(turns - 1) % len(dial)]
    mode, filter_ = 3, 2
    s.tell_radio(RADIO_PORT, f"mode {mode} {filter_}")
    s.wait("frequency", "text", frequency_text(last))
    s.wait("mode", "text", s.civ.mode_label(mode))
    broadcast = s.civ.frame_head(
        s.civ.protocol.broadcast_address, radio_address(s), s.civ.protocol.transceive_frequency
    )
    check(s.radio_log(RADIO_PORT).received().count(broadcast) == turns, f"the radio broadcast all {turns} dial changes")
    check(s.pcat.poll() is None, "the program runs on")
    expect_no_box(s)
    seen = s.labels_seen(watch)
    allowed = {frequency_text(hz) for hz in [s.civ.start_radio.hz, *dial]}
    labels = {s.civ.mode_label(s.civ.start_radio.mode), s.civ.mode_label(mode)}
    check(
        {lf for lf, _ in seen} <= allowed and {label for _, label in seen} <= labels,
        f"the labels showed only the radio's values: {sorted(set(seen))}",
    )
    s.screenshot()
    check_within(
        lambda: s.export_file.read_bytes() == s.civ.export_record(export_field(last), mode, filter_),
        "the export file holds the last frequency and mode",
        timeout_s=EFFECT_S,
    )


# Section: the files beside the program.


class ConfigCase:
    """A configuration file the reader meets at start. prepare(s) lays it
    down; when the reader stops, after_stop(s) is what is left of it (None:
    deleted), and the export file of an earlier run is kept as it was;
    otherwise the program polls the saved radio and after_run(s) is the file
    afterwards."""

    def __init__(self, prepare, after_stop=None, after_run=None, starts=1):
        self.prepare, self.after_stop, self.after_run, self.starts = prepare, after_stop, after_run, starts

    def __call__(self, s):
        config = s.config_file
        s.export_file.write_bytes(start_record(s))  # left by an earlier run
        self.prepare(s)
        s.start_radio(RADIO_PORT)
        for start in range(self.starts):
            s.start_pcat()
            if self.after_run:
                s.wait("frequency", "text", frequency_text(s.civ.start_radio.hz))
                check(s.get("TFCat", "text") == CAPTION, "the caption names the radio")
                expect_no_box(s)
                s.screenshot()
                check(config.read_bytes() == self.after_run(s), f"{config.name} is as expected afterwards")
                return
            expect_error_box(s, ERROR_TITLE, CONFIG_READ_BOX)
            check(
                s.get("TFCat", "text") == "CAT" and s.labels() == INITIAL_LABELS,
                "caption and labels keep their design texts",
            )
            check(s.bytes_sent_to(RADIO_PORT) == b"", "no byte went to the radio")
            if start == 0:
                s.screenshot()
            confirm_and_expect_end(s, f"OK on the box (start {start + 1})")
            if self.after_stop is None:
                check(not config.exists(), f"{config.name} is deleted")
            else:
                check(config.read_bytes() == self.after_stop(s), f"{config.name} could not be deleted and is unchanged")
            check(s.export_file.read_bytes() == start_record(s), f"{s.export_file.name} is kept as it was")


def write_config(data):
    return lambda s: s.config_file.write_bytes(data(s))


def read_only_config(s):
    s.install_config()
    s.make_read_only(s.config_file)


def held_config(s):
    s.install_config()
    s.hold_file(s.config_file)


def saved_config(s):
    return s.saved_config()


def shorter_config(s):
    return s.saved_config()[:-1]


def longer_config(s):
    return s.saved_config() + bytes(range(37))


def out_of_range_config(s):
    """Length bytes above 19: the text is cut to the 19 bytes its record holds.
    The CAT entry then ends in filler instead of "CAT", so the start-up runs
    the search, which finds the radio and writes a sound file (COM1 and COM2
    do not exist here)."""
    civ = s.civ
    data = civ.with_config_record(s.saved_config(), 3, civ.config_record("yCOM3      CAT", length=0xFF))
    return civ.with_config_record(data, 60, civ.config_record("x" * (civ.files.config_record_size - 1), length=0xC8))


def rewritten_config(s):
    return s.saved_config(entries={1: "nCOM1      No ", 2: "nCOM2      No "})


CONFIG_FILES = {
    # The reader only reads: a file that cannot be written (immutable, even to
    # root) or that another program holds against writers is read, and the
    # program polls.
    "fault_config_read_only": ConfigCase(read_only_config, after_run=saved_config),
    "fault_config_held_by_another_program": ConfigCase(held_config, after_run=saved_config),
    # Record 159 cannot be read whole.
    "fault_config_too_short": ConfigCase(write_config(shorter_config), after_stop=None),
    # Bytes after record 159 are never read, nor written.
    "fault_config_too_long": ConfigCase(write_config(longer_config), after_run=longer_config),
    "fault_config_length_bytes_out_of_range": ConfigCase(write_config(out_of_range_config), after_run=rewritten_config),
}


@scenario_cases(CONFIG_FILES)
def test_config_file(s, case):
    case(s)


class ExportLocked:
    """An export file that cannot be written: marked read-only, held open by
    another program that lets others only read, or held open for writing by
    one that lets others read and write (the program lets nobody else write
    the file while it rewrites it, so it cannot open it while another
    program may write). The start-up's write fails with the toolkit's error
    report before polling is on, and polling stays off.

    Still locked, CAT OFF and ON runs one cycle, whose write fails the same
    way and leaves polling off again; the file is never changed and, at the
    close, cannot be deleted. Released first (released_first), CAT OFF and ON
    starts polling, which rewrites the file."""

    def __init__(self, lock, released_first=False):
        self.lock, self.released_first = lock, released_first

    def __call__(self, s):
        export = s.export_file
        left_over = s.civ.export_record("7.074", 0, 2)
        export.write_bytes(left_over)
        if self.lock == "read_only":
            holder = s.make_read_only(export)
        else:
            holder = s.hold_file(export, writing=self.lock == "held_for_writing")
        s.install_config()
        s.start_radio(RADIO_PORT)
        s.start_pcat()
        expect_error_box(s, TOOLKIT_TITLE, file_access_denied(export.name))
        check(s.get("TFCat", "text") == CAPTION, "the caption was set before the write")
        s.driver("uncover-main")
        s.screenshot()
        s.driver("confirm-error")
        s.driver("wait-gone", "#32770")
        check_still_sent(s, RADIO_PORT, 0, "polling never started: no frame on COM3")
        check(s.labels() == INITIAL_LABELS, f"the labels keep their design texts: {s.labels()}")
        check(export.read_bytes() == left_over, f"{export.name} is untouched")
        if self.released_first:
            s.release_file(holder)
            check_still_sent(s, RADIO_PORT, 0, "a free file alone does not start polling")
            s.driver("click", "cat-on")  # already selected: no change, so no handler runs
            check_still_sent(s, RADIO_PORT, 0, "a click on CAT ON while it is selected does not start polling")
        s.driver("click", "cat-off")
        s.wait("cat-off", "checked", "1")
        s.wait("export-group", "enabled", "0")
        s.driver("click", "cat-on")
        if self.released_first:
            s.wait("frequency", "text", frequency_text(s.civ.start_radio.hz))
            check_within(
                lambda: s.file_holds(
                    export,
                    s.civ.export_record(
                        export_field(s.civ.start_radio.hz), s.civ.start_radio.mode, s.civ.start_radio.filter
                    ),
                ),
                f"CAT OFF and ON: polling runs and rewrites {export.name}",
                timeout_s=EFFECT_S,
            )
            return
        expect_error_box(s, TOOLKIT_TITLE, file_access_denied(export.name))
        check(s.labels() == polled_labels(s), f"the one cycle decoded both replies: {s.labels()}")
        s.driver("confirm-error")
        time.sleep(QUIET_S)
        sent = (requests_sent(s, frequency_request(s)), requests_sent(s, mode_request(s)))
        check(sent == (1, 1), f"one frequency and one mode read, then polling stopped again: {sent}")
        check(export.read_bytes() == left_over, f"{export.name} is unchanged")
        s.driver("close", "TFCat")
        s.wait_for_exit("the close box")
        check(export.read_bytes() == left_over, f"{export.name} could not be deleted at the close")
        check(s.config_file.read_bytes() == s.saved_config(), f"{s.config_file.name} is untouched")
        if holder:
            s.release_file(holder)


EXPORT_LOCKS = {
    "fault_export_read_only": ExportLocked("read_only"),
    "fault_export_held_by_another_program": ExportLocked("held"),
    "fault_export_open_for_writing_elsewhere": ExportLocked("held_for_writing"),
    "export_file_held_at_start": ExportLocked("held", released_first=True),
}


@scenario_cases(EXPORT_LOCKS)
def test_export_locked(s, case):
    case(s)


# Section: a second copy.

# A wait on the window of a copy that has ended: short, since its answer is "no window".
GONE_WINDOW_WAIT_MS = 200


def second_copy(s, via_drive_letter):
    """A second copy started beside the first brings the first one's window
    forward and ends with code 0, touching no file and no port. Started
    through another drive letter that leads to the same folder, it is the
    same folder all the same."""
    # Started by its Unix path, a program gets whichever drive letter Wine
    # picks: the first copy is started as Z:\..., the second as X:\...
    s.start_polling(s.windows_path(s.exe) if via_drive_letter else None)
    named_as = s.second_drive_path(s.exe) if via_drive_letter else None
    s.driver("click", "cat-off")  # the first copy falls silent: a byte on the line now is the second's
    s.wait("export-group", "enabled", "0")
    s.driver("minimize", "TFCat")
    s.wait("TFCat", "iconic", "1")
    sent = s.bytes_sent_to(RADIO_PORT)
    files = folder_state(s.app_dir)
    second = s.start_copy(s.exe, named_as)
    code = second.wait(timeout=SECOND_COPY_END_S)
    check(code == 0, f"the second copy ended with code 0 ({code})")
    s.wait("TFCat", "iconic", "0")
    s.wait("TFCat", "foreground", "1")
    check(
        [w[:2] for w in main_windows(s)] == [(CAPTION, frequency_text(s.civ.start_radio.hz))],
        f"one main window: {main_windows(s)}",
    )
    time.sleep(QUIET_S)
    check(s.bytes_sent_to(RADIO_PORT) == sent, "no byte went to the radio")
    check(folder_state(s.app_dir) == files, "every file beside the program is as it was")
    s.screenshot()
    s.driver("click", "cat-on")
    s.tell_radio(RADIO_PORT, "freq 7074000")
    s.wait("frequency", "text", "007.074,000")
    check(s.pcat.poll() is None, "the first copy polls on")
    s.driver("close", "TFCat")
    s.wait_for_exit("the close box")
    for command in (("wait", "TFCat", "iconic", "1", str(GONE_WINDOW_WAIT_MS)), ("get", "TFCat", "foreground")):
        code, lines = s.ui.ask(command, DRIVER_LIMIT_S)
        check(code == 1, f"ui_driver {' '.join(command)} reads no window, no usage error: {code} {lines}")


def test_second_copy_same_folder(s):
    second_copy(s, via_drive_letter=False)


@pytest.mark.second_drive("x")
def test_second_copy_via_other_drive_letter(s):
    second_copy(s, via_drive_letter=True)


def test_copies_in_two_folders(s):
    """Copies in two folders are independent: both run, each on its own radio."""
    s.start_polling()
    other = s.work / "other"
    other.mkdir()
    shutil.copy2(s.exe, other / "PCat.exe")
    (other / s.civ.files.config).write_bytes(s.saved_config(entries={3: "yCOM3      No ", 4: "yCOM4      CAT"}))
    s.start_radio(4, "--freq", "7074000")
    second = s.start_copy(other / "PCat.exe")
    on_com4 = caption(RADIO, 4)
    expected = [(on_com4, "007.074,000", "front"), (CAPTION, frequency_text(s.civ.start_radio.hz), "")]
    check_within(lambda: main_windows(s) == expected, "both copies poll their radios, the later one on top")
    check(second.poll() is None and s.pcat.poll() is None, "both copies run")
    for folder in (s.app_dir, other):
        names = sorted(p.name for p in folder.iterdir())
        check(names == sorted(["PCat.exe", s.civ.files.config, s.civ.files.export]), f"{folder.name}: {names}")
    s.screenshot()
    # One more copy in the first folder hands over to that folder's copy, not to the other.
    third = s.start_copy(s.exe)
    check(third.wait(timeout=SECOND_COPY_END_S) == 0, "a further copy in the first folder ended with code 0")
    expected = [(CAPTION, frequency_text(s.civ.start_radio.hz), "front"), (on_com4, "007.074,000", "")]
    # Wine's own order of windows, which is what EnumWindows reports; on Xvfb without a window manager
    # the screen keeps its stacking.
    check_within(lambda: main_windows(s) == expected, "the first folder's copy came on top and took the focus")
