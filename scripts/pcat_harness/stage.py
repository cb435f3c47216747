"""The stage a run of PCat.exe plays on: a private Xvfb and the Wine session
of a booted prefix on it (wine.py, display.py); radios come on through
radios.py."""

from .display import park_pointer, start_xvfb
from .processes import stop_process
from .signals import die_with_parent
from .wine import start_wine_session, wine_environment


def start_session_on_xvfb(prefix, screen, preexec_fn=die_with_parent):
    """A private Xvfb of `screen` (width, height), the prefix's Wine session on
    it, and the pointer parked off the windows to come, so that no tool tip
    shows in a screenshot; returns (Xvfb process, display, Wine environment,
    wineserver process). What was started is stopped again when a later part
    fails."""
    xvfb, display = start_xvfb(*screen, preexec_fn=preexec_fn)
    wineserver = None
    try:
        env = wine_environment(prefix, display)
        wineserver = start_wine_session(prefix, env, preexec_fn=preexec_fn)
        park_pointer(display)
    except BaseException:
        stop_process(wineserver, "wineserver")
        stop_process(xvfb, "Xvfb")
        raise
    return xvfb, display, env, wineserver
