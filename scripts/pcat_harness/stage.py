"""The stage every run of PCat.exe plays on, one for the end-to-end sessions,
the bench, the demo and the Wine checks: a prefix's Wine session (wine.py),
on a private Xvfb, the user's display or none (display.py), civsim radios as
its COM ports (radios.py), and the list of every process started on it, all
stopped by their ids in one clean-up."""

from pathlib import Path

from .display import park_pointer, start_xvfb
from .processes import stop_processes
from .radios import start_radio
from .signals import die_with_parent
from .wine import (
    boot_prefix,
    com_link,
    destroy_prefix,
    kill_prefix,
    start_wine_program,
    start_wine_session,
    wine_environment,
)


class WineStage:
    """One prefix's Wine session and everything started on it.

    preexec_fn runs in every child the stage starts: die_with_parent, or
    own_group_dying_with_parent where a Ctrl-C at the terminal must reach the
    runner alone."""

    def __init__(self, prefix, preexec_fn=die_with_parent):
        self.prefix = Path(prefix)
        self.preexec_fn = preexec_fn
        self.xvfb = None
        self.display = None
        self.env = None
        self.wineserver = None
        self.radios = {}  # port number -> the Radio linked as that COM port
        self.processes = []  # (process, name) of the programs started on the stage
        # Helpers whose running() names the processes they run now (a serving
        # driver replaced after a loss, an X client).
        self.helpers = []

    # Starting.

    def boot(self, wine_draws_frames):
        """A fresh prefix (see wine.boot_prefix)."""
        boot_prefix(self.prefix, wine_draws_frames)

    def start(self, screen=None, display=None):
        """The prefix's Wine session: on a private Xvfb of `screen` (width,
        height), with the pointer parked off the windows to come so that no
        tool tip shows in a screenshot; else on `display`, or with no display
        of its own (console programs)."""
        if screen:
            self.xvfb, self.display = start_xvfb(*screen, preexec_fn=self.preexec_fn)
        else:
            self.display = display
        self.env = wine_environment(self.prefix, self.display)
        self.wineserver = start_wine_session(self.prefix, self.env, preexec_fn=self.preexec_fn)
        if self.xvfb:
            park_pointer(self.display)

    def restart_wine_session(self):
        """Ends the prefix's Wine session (wineserver -k) and starts the next, as
        a user's next `wine` does; its mount manager makes the COM links from
        the registry, and they are left as it makes them."""
        kill_prefix(self.prefix)
        stop_processes([(self.wineserver, "wineserver")])
        self.wineserver = start_wine_session(self.prefix, self.env, preexec_fn=self.preexec_fn, strip_com=False)

    def track(self, process, name):
        """A process started elsewhere that the clean-up stops too; returns it."""
        self.processes.append((process, name))
        return process

    def start_program(self, exe, *args, name=None, **options):
        """A Windows program started under the stage's Wine (wine.start_wine_program's
        options), stopped at clean-up."""
        process = start_wine_program(exe, self.env, *args, preexec_fn=self.preexec_fn, **options)
        return self.track(process, name or Path(exe).name)

    # Radios.

    def start_radio(self, port_no, civsim, files, *civsim_args, link=None, verbose=True):
        """A civsim transceiver linked as COM<port_no> of the prefix, or at
        `link` (a device path, leaving COM<port_no> to Wine), reading control
        lines from <files>.ctl and logging to <files>.log."""
        radio = start_radio(
            civsim,
            link or com_link(self.prefix, port_no),
            Path(f"{files}.ctl"),
            Path(f"{files}.log"),
            *civsim_args,
            verbose=verbose,
            preexec_fn=self.preexec_fn,
        )
        self.radios[port_no] = radio
        return radio

    def stop_radios(self, *port_nos):
        """Stops the radios on those ports, or all; each removes its link as it ends."""
        ports = sorted(port_nos or self.radios)
        stop_processes([(self.radios[port_no].process, f"civsim COM{port_no}") for port_no in ports])
        for port_no in ports:
            del self.radios[port_no]

    # Clean-up.

    def stop(self, remove_prefix=True):
        """Wine first: the prefix's wineserver ends its programs, and only those.
        Then every process started here, by its id, within one bound however
        many there are. Then the prefix's Wine once more, since a launcher
        stopped half-way may have started a wineserver of its own; with
        remove_prefix, the prefix's removal too. Never fails."""
        kill_prefix(self.prefix)
        stop_processes(
            [
                *self.processes,
                *(named for helper in self.helpers for named in helper.running()),
                (self.wineserver, "wineserver"),
                *((radio.process, f"civsim COM{port_no}") for port_no, radio in self.radios.items()),
                (self.xvfb, "Xvfb"),
            ]
        )
        if remove_prefix:
            destroy_prefix(self.prefix)
        else:
            kill_prefix(self.prefix)
