"""Stop signals: the one guard every runner installs, and the holding of
signals while a clean-up runs.

Every process a runner starts dies with it (die_with_parent), so that a runner
killed outright takes its children along; a runner that ends normally stops
them itself, holding the stop signals meanwhile.
"""

import ctypes
import os
import signal

STOP_SIGNALS = (signal.SIGTERM, signal.SIGINT, signal.SIGHUP)


class Stop(Exception):
    """A stop signal, or a run's own time limit."""


def die_with_parent():
    """Children get SIGTERM should their runner itself be killed."""
    PR_SET_PDEATHSIG = 1
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGTERM)


def own_group_dying_with_parent():
    """As die_with_parent, in a process group of the child's own: a Ctrl-C at
    the terminal reaches the runner alone, which then stops everything in order."""
    os.setpgid(0, 0)
    die_with_parent()


def default_signals():
    """Clean-up runs with the stop signals ignored; its children get them back."""
    for signum in STOP_SIGNALS:
        signal.signal(signum, signal.SIG_DFL)


def hold_signals():
    """Cancels any alarm and ignores the stop signals, so that nothing cuts a
    clean-up short; returns the handlers to put back afterwards."""
    signal.alarm(0)
    return {signum: signal.signal(signum, signal.SIG_IGN) for signum in STOP_SIGNALS}


def restore_signals(held):
    for signum, handler in held.items():
        signal.signal(signum, handler)


def raise_on_stop_signals(alarm_text=None):
    """From now on a stop signal raises Stop, once: the signals are then held,
    so that the clean-up the exception leads to runs to its end. With
    alarm_text, SIGALRM (a time limit set with signal.alarm) raises Stop with
    that text too."""

    def stop(signum, _frame):
        hold_signals()
        raise Stop(alarm_text if signum == signal.SIGALRM else f"stopped by {signal.Signals(signum).name}")

    for signum in STOP_SIGNALS + ((signal.SIGALRM,) if alarm_text else ()):
        signal.signal(signum, stop)
