"""The first start's search holds the window's thread for many seconds, yet
the window stays drawn and answers what other programs send it: another
process asks it with WM_NULL every 20 ms, as the system's hung-window test
does, and every question is answered within a second. Input made meanwhile
waits: a click on CAT OFF during the search is handled after it. A search
that finds nothing still ends with the TestComP box and both files deleted."""

import re
import subprocess
import time

from pcat_harness.budgets import DRIVER_LIMIT_S, SEARCH_END_S, WATCH_S
from pcat_harness.checks import CheckFailed, check
from pcat_harness.texts import ERROR_TITLE, NO_RADIO_CAPTION, NO_TRANSCEIVER_BOX, caption

from .common import (
    all_probes,
    check_only_program_left,
    check_still_sent,
    confirm_and_expect_end,
    expect_error_box,
    first_pass_probes,
    probes,
)

RADIO_OFF_PORTS = range(1, 9)


def start_asking(s):
    """From the main window's appearance on, WM_NULL every 20 ms until the search ends."""
    s.driver("wait-window", "TFCat")
    return s.start_driver("responsiveness", str(WATCH_S * 1000))


def check_answered_throughout(s, asker, least_samples):
    """Every question of the asker was answered in time; prints how long the
    thread left its queue alone at most."""
    try:
        out, _ = asker.communicate(timeout=WATCH_S + DRIVER_LIMIT_S)
    except subprocess.TimeoutExpired as error:  # the session's clean-up stops it
        raise CheckFailed(f"the responsiveness asker gave no answer: {error}") from error
    values = dict(line.split("=", 1) for line in out.splitlines() if "=" in line)
    if "samples" not in values:
        raise CheckFailed(f"the responsiveness asker failed: {out!r}")
    samples, unanswered = int(values["samples"]), int(values["unanswered"])
    print(
        f"  the search took {values['searched_ms']} ms; {samples} questions, the longest wait for an answer "
        f"{values['longest_ms']} ms",
        flush=True,
    )
    check(samples >= least_samples, f"the thread was asked throughout the search ({samples} questions)")
    check(unanswered == 0, f"every question was answered within 1 s, none judged hung ({unanswered} not)")


def check_progress_shown(s, follower):
    """The caption named the port and speed being asked as the search went:
    several texts, each of the search's progress, before the last caption."""
    if follower.poll() is None:
        follower.terminate()
    out, _ = follower.communicate(timeout=DRIVER_LIMIT_S)
    seen = [line[len("text=") :] for line in out.splitlines() if line.startswith("text=")]
    progress = [text for text in seen if text.startswith("Searching ")]
    pattern = re.compile(r"Searching COM[1-9] at (9600|115200|19200|38400|57600|4800) \([1-4]/4\)")
    check(len(set(progress)) >= 2, f"the caption showed the search's progress at least twice: {progress[:6]}")
    check(all(pattern.fullmatch(text) for text in progress), f"each progress text names a port and a speed: {progress}")
    check(seen and seen[-1] == NO_RADIO_CAPTION, f"the last caption is the search's own: {seen[-1:]}")


def test_search_answers_and_holds_a_click_till_it_ends(s):
    """An IC-7600 on COM9 behind eight radios that are switched off: about
    6 s of probes, longer than the 5 s after which the system calls a window
    hung. CAT OFF clicked in the middle of it takes effect after the search:
    the radio is found, and not one poll reaches it."""
    radio = s.civ.model("IC7600").address
    for port_no in RADIO_OFF_PORTS:
        s.start_radio(port_no, "--off")
    s.start_radio(9, "--model", "IC7600")
    s.start_pcat()
    asker = start_asking(s)
    time.sleep(1.0)  # into the search, which asks for about 6 s
    # Below the caption, which names the port the search is asking and changes meanwhile.
    uncovered = s.cover_and_uncover("TFCat", 500, client_only=True)
    check(uncovered == "same", f"covered and uncovered during the search, the window is drawn again ({uncovered})")
    s.screenshot("searching")
    s.driver("click", "cat-off")
    time.sleep(0.3)  # a few tries later: a pump that took input would have handled it by now
    still_off = s.get("cat-off", "checked")
    check(s.get("TFCat", "text").startswith("Searching COM"), "the click came while the search ran")
    check(still_off == "0", "the click waits in the queue: CAT OFF is not selected during the search")
    s.wait("TFCat", "text", caption("IC7600", 9))
    check_answered_throughout(s, asker, least_samples=50)
    s.wait("cat-off", "checked", "1")
    for port_no in RADIO_OFF_PORTS:
        check(s.bytes_sent_to(port_no) == first_pass_probes(s), f"COM{port_no} got the ten probes")
    found = probes(s, 1, up_to=radio)
    check(s.bytes_sent_to(9) == found, "COM9 got three probes, the third answered, and no poll")
    check_still_sent(s, 9, len(found), "with CAT OFF, no request reaches the radio after the search")
    check(s.get("frequency", "text") == "000.000,000", "the frequency label was never set")
    s.screenshot()


def test_search_of_nine_radio_off_ports_answers_then_fails(s):
    """Nine interfaces that echo, with their radios switched off: both passes
    on each, the transceiver ID request at each speed between them, the radios
    without the ID command last, answered throughout; then the TestComP box,
    and OK deletes the saved file (which named no CAT port) and the export file."""
    s.install_config(entries={3: "yCOM3      No "})
    s.export_file.write_bytes(s.civ.export_record("14.150", 1, 1))
    for port_no in range(1, 10):
        s.start_radio(port_no, "--off")
    s.start_pcat()
    asker = start_asking(s)
    caption_follower = s.start_driver("follow", "TFCat", "text", str(WATCH_S * 1000))
    expect_error_box(s, ERROR_TITLE, NO_TRANSCEIVER_BOX, timeout_s=SEARCH_END_S)
    check(s.get("TFCat", "text") == NO_RADIO_CAPTION, "the caption says nothing was found")
    # The later passes ask the nine ports at once: about 9 s of search, where port after port
    # took about 29 s, so fewer questions fit in it; each must still be answered in time.
    check_answered_throughout(s, asker, least_samples=70)
    check_progress_shown(s, caption_follower)
    lines = s.report_lines()
    speeds = ", ".join(str(baud) for baud in s.civ.line_speeds.search)
    check(
        lines[1:10] == [f"COM{n}: opened, echo; nothing answered at {speeds} baud" for n in range(1, 10)],
        f"the report has a line for each of the nine ports: {lines[1:10]}",
    )
    for port_no in range(1, 10):
        check(
            s.bytes_sent_to(port_no) == all_probes(s),
            f"COM{port_no} got the probes of both passes, the ID requests and the radios without the ID command",
        )
    s.driver("uncover-main")
    s.screenshot()
    confirm_and_expect_end(s, "OK on the TestComP box")
    check_only_program_left(s, "the files are deleted, the search's report kept", report=True)
