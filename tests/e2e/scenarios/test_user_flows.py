"""The user's flows from the first start on: discovery on a first run, the
second run from the saved file, a PTT port in the file, and the CAT and Fox
switches. The flows that end in a box (the radio switched off, no radio at
all, an export file held at start) are rows of the fault tables (faults.py)."""

import os
import signal
import time

from pcat_harness.checks import check, check_within
from pcat_harness.fixtures import read_hex_fixture
from pcat_harness.budgets import (
    CLOSED_COPY_END_S,
    DRIVER_LIMIT_S,
    EFFECT_S,
    HOLDER_WAIT_S,
    QUIET_S,
    RESTART_WINDOW_S,
    WINDOW_START_S,
)
from pcat_harness.texts import TOOLKIT_TITLE, frequency_text, still_ending_box

from .common import (
    CAPTION,
    RADIO,
    RADIO_PORT,
    check_still_sent,
    expect_error_box,
    expect_no_box,
    first_pass_probes,
    folder_state,
    frames,
    frequency_request,
    main_windows,
    mode_request,
    probes,
)


def start_first_run_radios(s):
    """COM1 and COM2 reach radios that are switched off (the interface echoes,
    nothing answers), COM3 an IC-7600 at 14.150 000 MHz USB, filter 1."""
    s.start_radio(1, "--off")
    s.start_radio(2, "--off")
    s.start_radio(RADIO_PORT, "--model", RADIO, "--freq", "14150000", "--mode", "1", "--filter", "1")


def test_first_run_discovery(s):
    config, export = s.config_file, s.export_file
    check(not config.exists(), f"no {config.name} yet")
    start_first_run_radios(s)
    s.start_pcat()
    s.wait("TFCat", "text", CAPTION)
    s.wait("frequency", "text", "014.150,000")
    s.wait("mode", "text", s.civ.mode_label(1))
    for port_no in (1, 2):
        check(
            s.bytes_sent_to(port_no) == first_pass_probes(s),
            f"COM{port_no} got the probes of the first pass, nothing else: the radio was found in it",
        )
    answered = s.civ.probe_addresses(1).index(s.civ.model(RADIO).address)
    check(
        s.bytes_sent_to(RADIO_PORT).startswith(probes(s, 1, up_to=s.civ.model(RADIO).address) + frequency_request(s)),
        f"COM3 answered probe {answered + 1} ({RADIO}), then polling began there",
    )
    check(s.held_ports() == [RADIO_PORT], f"after the search the program holds the CAT port alone: {s.held_ports()}")
    # The start-up's CAT open after the search runs the link on the search's
    # handle: a second handle would be a second file of the pty.
    files = s.port_files(RADIO_PORT)
    check(max(files.values()) == 1, f"one handle of the CAT port, one file of its pty in each process: {files}")
    check(config.read_bytes() == read_hex_fixture(), f"{config.name} equals the hand-written fixture, byte for byte")
    check_within(
        lambda: s.file_holds(export, s.civ.export_record("14.150", 1, 1)),
        f"{export.name} holds 14.150, USB, filter 1, byte for byte",
        timeout_s=EFFECT_S,
    )
    # The dial turns: 7 074.5 kHz rounds to the even 7 074 in the file.
    s.tell_radio(RADIO_PORT, "freq 7074500")
    s.tell_radio(RADIO_PORT, "mode 3 2")
    s.wait("frequency", "text", "007.074,500")
    s.wait("mode", "text", s.civ.mode_label(3))
    check_within(
        lambda: s.file_holds(export, s.civ.export_record("7.074", 3, 2)),
        f"{export.name} follows the dial: 7.074, CW, filter 2",
        timeout_s=EFFECT_S,
    )
    s.screenshot()


def test_second_run_from_file(s):
    start_first_run_radios(s)
    s.start_pcat()
    s.wait("frequency", "text", "014.150,000")
    s.driver("close", "TFCat")
    s.wait_for_exit("the first run, closed")
    check(s.config_file.exists(), f"the first run left {s.config_file.name}")
    sent_before = {port_no: len(s.bytes_sent_to(port_no)) for port_no in (1, 2, 3)}

    s.start_pcat()
    s.wait("frequency", "text", "014.150,000")
    check(s.get("TFCat", "text") == CAPTION, f"caption {CAPTION!r} from the file")
    s.tell_radio(RADIO_PORT, "freq 21074000")
    s.wait("frequency", "text", "021.074,000")
    second_run = frames(s, s.bytes_sent_to(RADIO_PORT)[sent_before[RADIO_PORT] :])
    check(
        second_run[0] == frequency_request(s),
        "the second run's first frame on COM3 is a poll, not a probe: no discovery",
    )
    check(
        all(frame in (frequency_request(s), mode_request(s)) for frame in second_run),
        f"all {len(second_run)} frames of the second run are polls",
    )
    for port_no in (1, 2):
        check(len(s.bytes_sent_to(port_no)) == sent_before[port_no], f"no frame reached COM{port_no} in the second run")
    s.screenshot()


def test_ptt_port_first(s):
    s.install_config(entries={4: "yCOM4     PTT"})
    s.start_radio(4, "--off")  # the PTT line: a port, no transceiver on it
    s.start_radio(RADIO_PORT)
    opens = s.watch_port_opens()
    s.start_pcat()
    s.wait("frequency", "text", frequency_text(s.civ.start_radio.hz))
    seen = opens.opens()
    check(
        4 in seen and 3 in seen and seen.index(4) < seen.index(3),
        f"COM4, the PTT port, was opened before COM3, the CAT port (opens in order: {seen})",
    )
    check(s.get("TFCat", "text") == CAPTION, f"caption {CAPTION!r}")
    check(s.bytes_sent_to(4) == b"", "nothing is sent on the PTT port")
    s.screenshot()


def test_cat_and_fox_switches(s):
    export = s.export_file
    s.start_polling()
    opens = s.watch_port_opens()
    s.driver("click", "cat-off")
    s.wait("export-group", "enabled", "0")
    time.sleep(0.5)  # a cycle under way when the click came ends
    check_still_sent(s, RADIO_PORT, len(s.bytes_sent_to(RADIO_PORT)), "CAT OFF: no frame goes out")
    s.tell_radio(RADIO_PORT, "freq 7074000")
    time.sleep(QUIET_S)
    check(
        s.get("frequency", "text") == frequency_text(s.civ.start_radio.hz),
        "CAT OFF: the label keeps the last frequency",
    )
    s.driver("click", "cat-on")
    s.wait("frequency", "text", "007.074,000")
    check(opens.opens() == [], "CAT ON resumed on the open port: COM3 was not opened again")
    check_within(
        lambda: s.file_holds(export, s.civ.export_record("7.074", 1, 1)),
        f"{export.name} follows again",
        timeout_s=EFFECT_S,
    )

    s.driver("click", "export-off")
    check_within(lambda: not export.exists(), f"Fox OFF deleted {export.name}", timeout_s=EFFECT_S)
    s.driver("click", "export-on")
    s.wait("export-on", "checked", "1")
    s.tell_radio(RADIO_PORT, "freq 3573000")
    s.tell_radio(RADIO_PORT, "mode 0 2")
    s.wait("frequency", "text", "003.573,000")
    s.wait("mode", "text", s.civ.mode_label(0))
    time.sleep(QUIET_S)  # cycles that would rewrite the file, had it come back
    check(not export.exists(), f"Fox ON does not bring {export.name} back within the run")
    s.screenshot()


def test_start_right_after_close(s):
    """Closed, then started again 0.2 s after the window went, three times:
    each start shows the window and polls. The closed copy holds the folder
    until its close path has run; the new copy waits for that end instead of
    handing over to a window that is not coming back. The waits: the new
    copy's window comes within the program's wait for the closing copy
    (HOLDER_WAIT_S) plus Wine's start of a program on a loaded machine
    (WINDOW_START_S); the closed copy's process ends within Wine's exit
    (WINE_EXIT_S) plus the time any process may take to end (PROCESS_END_S)."""
    s.start_polling()
    shown_hz = s.civ.start_radio.hz
    for start, hz in enumerate((7_074_000, 21_074_000, 3_573_000), 1):
        s.driver("close", "TFCat")
        s.driver("wait-hidden", "TFCat")
        time.sleep(0.2)
        started = time.monotonic()
        closed = s.start_pcat_again()
        s.driver("wait-window", "TFCat", str(RESTART_WINDOW_S * 1000), limit_s=RESTART_WINDOW_S + DRIVER_LIMIT_S)
        print(f"  start {start}: the window came after {time.monotonic() - started:.2f} s", flush=True)
        check_within(
            lambda: closed.poll() is not None, f"start {start}: the closed copy has ended", timeout_s=CLOSED_COPY_END_S
        )
        s.wait("TFCat", "text", CAPTION)
        s.wait("frequency", "text", frequency_text(shown_hz))
        s.tell_radio(RADIO_PORT, f"freq {hz}")
        s.wait("frequency", "text", frequency_text(hz))
        shown_hz = hz
        windows = [window[:2] for window in main_windows(s)]
        check(windows == [(CAPTION, frequency_text(hz))], f"start {start}: one main window: {windows}")
        check(s.pcat.poll() is None, f"start {start}: the new copy runs")
        expect_no_box(s)
    s.screenshot()
    s.driver("close", "TFCat")
    s.wait_for_exit("the last close")


def stop_while_closing(s):
    """Closes the running copy and stops its process the moment its window is
    hidden, before its close path lets go of the folder: a copy that does not
    end, as one whose port driver blocks its close. Returns the process and
    its Windows process ID."""
    closing = s.pcat
    s.driver("close", "TFCat")
    s.driver("wait-hidden", "TFCat")
    os.kill(closing.pid, signal.SIGSTOP)
    held = [value.split("|") for key, value in s.driver("main-processes") if key == "pid"]
    check(len(held) == 1 and held[0][1] == "hidden", f"the stopped copy's window is there, hidden: {held}")
    return closing, held[0][0]


def expect_still_ending_box(s, process_id, what):
    """The box comes after the program's wait for the holder, and no window."""
    started = time.monotonic()
    budget_s = HOLDER_WAIT_S + WINDOW_START_S
    expect_error_box(s, TOOLKIT_TITLE, still_ending_box(process_id), timeout_s=budget_s)
    waited = time.monotonic() - started
    print(f"  {what}: the box came after {waited:.2f} s", flush=True)
    check(waited >= HOLDER_WAIT_S - 0.5, f"{what}: the box came once the wait of {HOLDER_WAIT_S} s was over")
    shown = [value for key, value in s.driver("main-processes") if key == "pid" and value.endswith("|shown")]
    check(shown == [], f"{what}: no main window is shown beside the box: {shown}")


def test_start_beside_a_copy_that_does_not_end(s):
    """A copy started while the closed copy of its folder neither ends nor
    shows a window waits the program's bound, then says so in a box naming
    that copy's process: Retry waits again (the box comes back while the copy
    hangs, and the program starts once it has ended); Cancel ends the new copy
    without a window, touching no file and no port. Never two copies on one
    folder."""
    s.start_polling()
    stopped = []
    try:
        holder, holder_id = stop_while_closing(s)
        stopped.append(holder)
        s.start_pcat_again()
        expect_still_ending_box(s, holder_id, "a start beside a hung copy")
        s.screenshot("still-ending-box")
        s.driver("answer-box", "retry")
        check_within(
            lambda: s.driver_value("error-boxes", key="count") == "0", "Retry closed the box", timeout_s=EFFECT_S
        )
        expect_still_ending_box(s, holder_id, "Retry while the copy still hangs")
        os.kill(holder.pid, signal.SIGCONT)
        stopped.remove(holder)
        check_within(lambda: holder.poll() is not None, "the hung copy, let go, ended", timeout_s=CLOSED_COPY_END_S)
        s.driver("answer-box", "retry")
        s.driver("wait-window", "TFCat", str(WINDOW_START_S * 1000), limit_s=WINDOW_START_S + DRIVER_LIMIT_S)
        s.wait("TFCat", "text", CAPTION)
        s.tell_radio(RADIO_PORT, "freq 7074000")
        s.wait("frequency", "text", "007.074,000")
        expect_no_box(s)

        holder, holder_id = stop_while_closing(s)
        stopped.append(holder)
        before = folder_state(s.app_dir)
        sent_before = len(s.bytes_sent_to(RADIO_PORT))
        s.start_pcat_again()
        expect_still_ending_box(s, holder_id, "a start beside the next hung copy")
        s.driver("answer-box", "cancel")
        s.wait_for_exit("Cancel on the box")
        check(s.pcat.returncode == 0, f"exit code 0 ({s.pcat.returncode})")
        check(folder_state(s.app_dir) == before, "the cancelled copy touched no file beside the program")
        check(len(s.bytes_sent_to(RADIO_PORT)) == sent_before, "the cancelled copy sent nothing to the radio")
        os.kill(holder.pid, signal.SIGCONT)
        stopped.remove(holder)
        check_within(lambda: holder.poll() is not None, "the hung copy, let go, ended", timeout_s=CLOSED_COPY_END_S)
    finally:
        # A stopped process ignores the clean-up's SIGTERM.
        for process in stopped:
            os.kill(process.pid, signal.SIGCONT)
