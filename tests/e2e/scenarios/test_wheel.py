"""Tuning from the frequency display: the mouse wheel over a digit of the
frequency label moves the radio by one unit of that digit and the label follows; what the radio
does not take it refuses, with no box; with CAT OFF nothing reaches the
radio, and a notch made then is not kept for CAT ON. At 150 % and on 23 cm,
where the label draws thirteen narrowed cells, the pointer finds its digit too,
and digits carry. Wheel messages sent to the label itself, as Windows sends them
to the window under the pointer, in parts of a notch as a high-resolution
wheel sends them, add up to notches."""

import time

from pcat_harness.budgets import EFFECT_S
from pcat_harness.checks import check, check_within
from pcat_harness.texts import frequency_text

from .common import RADIO_PORT, check_still_sent, expect_no_box, frequency_request, radio_address

# Character cells of "014.150,000": the 100 MHz digit, the kHz digit, and
# the 100 Hz digit after the comma.
HUNDRED_MHZ_CELL = 0
KHZ_CELL = 6
HUNDRED_HZ_CELL = 8
# Some poll cycles: the label painted, and its tool tip up.
PAINTED_S = 1.0


def set_frequency_frames(s, sent):
    """The set-frequency frames in the bytes the program sent, in order."""
    p = s.civ.protocol
    head = s.civ.frame_head(radio_address(s), p.controller_address, p.set_frequency)
    frames = []
    at = sent.find(head)
    while at >= 0:
        end = sent.find(bytes([p.end_of_message]), at)
        frames.append(sent[at : end + 1])
        at = sent.find(head, end)
    return frames


def turn_wheel(s, cell, notches):
    """The wheel turned `notches` notches (up positive) over character cell `cell` of the frequency label."""
    lines = dict(s.driver("wheel", "frequency", str(cell), str(notches)))
    print(f"  {notches:+d} notches over cell {cell} of the frequency label, at {lines['x']},{lines['y']}", flush=True)


def post_wheel(s, cell, delta, count):
    """`count` wheel messages of `delta` (120 a notch) posted to the frequency label
    itself, the pointer over cell `cell`."""
    s.driver("wheel-to", "frequency", str(cell), str(delta), str(count))
    print(f"  {count} x {delta:+d} to the frequency label over cell {cell}", flush=True)


def tuned(s, cell, notches, hz, turn=turn_wheel):
    """Turns the wheel (turn(s, cell, notches)) and checks that the program
    told the radio hz, that the radio took it and that the frequency label shows it. The
    notches of one turn add up into one frame, unless a poll cycle starts
    between two of them: then each frame is a step on the way."""
    log = s.radio_log(RADIO_PORT)
    sent_before = len(log.sent())
    turn(s, cell, notches)
    s.wait("frequency", "text", frequency_text(hz))
    frames = set_frequency_frames(s, log.sent()[sent_before:])
    check(
        frames and frames[-1] == s.civ.set_frequency_frame(radio_address(s), hz) and len(frames) <= abs(notches),
        f"{len(frames)} set-frequency frame(s) for {abs(notches)} notch(es), the last for {hz} Hz: "
        f"{[frame.hex(' ') for frame in frames]}",
    )
    # The label shows the frequency on the radio's OK; the frequency read follows.
    check_within(
        lambda: s.civ.frequency_reply(radio_address(s), hz) in log.received(),
        f"the radio reads back {hz} Hz",
        timeout_s=EFFECT_S,
    )


def test_wheel_tunes_the_radio(s):
    s.start_polling()
    address = radio_address(s)
    log = s.radio_log(RADIO_PORT)

    tuned(s, KHZ_CELL, 3, s.civ.start_radio.hz + 3000)
    # The label is painted once the poll cycle that set its text has ended.
    time.sleep(PAINTED_S)
    s.screenshot("up", pointer=True)  # the README's picture: the pointer over the kHz digit
    tuned(s, HUNDRED_HZ_CELL, -1, s.civ.start_radio.hz + 2900)
    check(
        log.received().count(s.civ.ok_reply(address)) == len(set_frequency_frames(s, log.sent())),
        "the radio answered each set-frequency frame with OK (FB)",
    )

    # 114.152 900 MHz: beyond an HF radio, which refuses it and stays.
    sent_before = len(log.sent())
    turn_wheel(s, HUNDRED_MHZ_CELL, 1)
    refused = s.civ.frame(s.civ.protocol.controller_address, address, s.civ.protocol.nak)
    check_within(lambda: refused in log.received(), "the radio refuses 114.152 900 MHz (FA)", timeout_s=EFFECT_S)
    frames = set_frequency_frames(s, log.sent()[sent_before:])
    check(
        frames == [s.civ.set_frequency_frame(address, s.civ.start_radio.hz + 2900 + 100_000_000)], "asked for it once"
    )
    # Two reads after the refusal, the label still shows where the radio is.
    sent_now = len(log.sent())
    check_within(lambda: log.sent()[sent_now:].count(frequency_request(s)) >= 2, "polling goes on", timeout_s=EFFECT_S)
    check(
        s.get("frequency", "text") == frequency_text(s.civ.start_radio.hz + 2900),
        "the frequency label stays where the radio is",
    )
    expect_no_box(s)

    # CAT OFF: nothing is sent, a notch included, and the notch is not kept for CAT ON.
    s.driver("click", "cat-off")
    s.wait("cat-off", "checked", "1")
    check_still_sent(s, RADIO_PORT, len(log.sent()), "with CAT OFF the polls stop")
    off = len(log.sent())
    turn_wheel(s, KHZ_CELL, 1)
    check_still_sent(s, RADIO_PORT, off, "a notch with CAT OFF sends nothing to the radio")
    check(s.get("frequency", "text") == frequency_text(s.civ.start_radio.hz + 2900), "the frequency label stays")
    s.driver("click", "cat-on")
    s.wait("cat-on", "checked", "1")
    check_within(lambda: log.sent()[off:].count(frequency_request(s)) >= 3, "CAT ON: polling again", timeout_s=EFFECT_S)
    check(set_frequency_frames(s, log.sent()[off:]) == [], "no set-frequency frame after CAT ON: the notch was dropped")
    check(s.get("frequency", "text") == frequency_text(s.civ.start_radio.hz + 2900), "the frequency label stays")
    expect_no_box(s)
    s.screenshot()


def test_wheel_at_150_percent_on_23cm(s):
    """An IC-9700 on 1296.5 MHz, answering at the IC-7600's 7A that the saved
    file names: the frequency label shows "1296.500,000" in its narrowed cells."""
    s.install_config()
    s.start_radio(RADIO_PORT, "--id", f"{s.civ.model('IC9700').address:02X}", "--freq", "1296500000")
    s.start_pcat()
    s.wait("frequency", "text", "1296.500,000")
    tuned(s, 5, 1, 1_296_600_000)  # the 100 kHz digit
    tuned(s, 11, -1, 1_296_599_999)  # the 1 Hz digit: every digit down to it carries
    tuned(s, 4, -2, 1_296_399_999)  # over the point: the digit to its right
    time.sleep(PAINTED_S)
    s.screenshot(pointer=True)


test_wheel_at_150_percent_on_23cm.dpi = 144


def test_wheel_parts_of_a_notch_to_the_label(s):
    s.start_polling()
    log = s.radio_log(RADIO_PORT)

    def quarters(s, cell, notches):
        post_wheel(s, cell, 30 if notches > 0 else -30, 4 * abs(notches))

    tuned(s, KHZ_CELL, 1, s.civ.start_radio.hz + 1000, turn=quarters)
    tuned(s, KHZ_CELL, -2, s.civ.start_radio.hz - 1000, turn=quarters)
    # Three quarters are not yet a notch; the fourth, later, completes it.
    sent_before = len(log.sent())
    post_wheel(s, KHZ_CELL, 30, 3)
    check_within(
        lambda: log.sent()[sent_before:].count(frequency_request(s)) >= 3, "three polls go by", timeout_s=EFFECT_S
    )
    check(set_frequency_frames(s, log.sent()[sent_before:]) == [], "three quarters of a notch send nothing")
    check(s.get("frequency", "text") == frequency_text(s.civ.start_radio.hz - 1000), "the frequency label stays")
    tuned(s, KHZ_CELL, 1, s.civ.start_radio.hz, turn=lambda s, cell, _: post_wheel(s, cell, 30, 1))
    s.screenshot()
