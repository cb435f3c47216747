"""Checks, and the one wait every script polls with."""

import time


class CheckFailed(Exception):
    """A check that did not hold, or a figure that could not be taken."""


class TimedOut(CheckFailed):
    """A wait whose condition did not come true in time."""


def check(condition, what):
    if not condition:
        raise CheckFailed(what)
    print(f"  ok: {what}", flush=True)


def wait_until(condition, what, timeout_s, period_s=0.1):
    """Calls condition every period_s until it gives a true value, and returns
    that value; raises TimedOut, naming `what`, after timeout_s."""
    deadline = time.monotonic() + timeout_s
    while not (value := condition()):
        if time.monotonic() > deadline:
            raise TimedOut(f"{what}: not within {timeout_s} s")
        time.sleep(period_s)
    return value


def check_within(condition, what, timeout_s=30):
    """A check of something that comes true soon: waits for it, then says ok."""
    wait_until(condition, what, timeout_s)
    print(f"  ok: {what}", flush=True)
