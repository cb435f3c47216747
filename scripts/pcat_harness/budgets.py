"""Every time bound of the harness, in seconds, stated once. A runner's worst
case is summed here from the bounds of its steps; the runner refuses to start
when the caller (ctest) would kill it before that worst case is over, since a
killed run leaves its processes and its Wine prefix behind."""

# Stopping processes: SIGTERM, TERM_GRACE_S for them to end, then SIGKILL and as long again.
TERM_GRACE_S = 5
PROCESS_STOP_S = 2 * TERM_GRACE_S
# wine-env's own bounds (summed in scripts/wine-env) with room: its kill, and its destroy (the
# kill, then the prefix's removal).
WINE_KILL_S = 30
WINE_DESTROY_S = WINE_KILL_S + 15
WINE_BOOT_S = 250
# Single Wine and set-up commands.
WINE_REG_S = 30
WINE_STRIP_S = 10
WINE_SESSION_START_S = 60
SCREENSHOT_S = 30
X_CLIENT_S = 10  # the X client's pointer parking (2 s at most) and its start
UNFREEZE_S = 10  # chattr -i on the files a scenario made immutable
RADIO_CONTROL_S = 5  # a radio's control FIFO has a reader within this
# The program's own bounds, as the scenarios wait on them. A copy started while another copy
# holds its folder and shows no window waits HOLDER_WAIT_S for that copy to end, then tells the
# user in a box (kHolderWaitLimitMs, src/app/SingleCopy.h). Under Wine a closed copy's process
# lives WINE_EXIT_S after its window has gone (WINE-NOTES: 1.9 to 2.0 s, measured).
HOLDER_WAIT_S = 5
WINE_EXIT_S = 2
# Harness bounds on a loaded machine: Wine's start of a process up to its window (the first start
# boots the prefix's services as well), and the end of a process once nothing holds it.
WINDOW_START_S = 40
PROCESS_END_S = 15
# A start right after a close: the new copy may wait out the closing one, then starts.
RESTART_WINDOW_S = HOLDER_WAIT_S + WINDOW_START_S
# The closed copy ends with Wine's exit, given the time any process may take to end.
CLOSED_COPY_END_S = WINE_EXIT_S + PROCESS_END_S

# What the scenarios wait for from the program, under Wine on a loaded machine.
# A poll cycle's (a tick every 100 ms), a click's or a command's effect: the driver's own wait (kDefaultTimeoutMs).
EFFECT_S = 10
# An error box: the slowest but the nine-port search's, a two-port search that finds nothing, takes seconds.
BOX_S = 30
# A search of nine radio-off ports with every pass, to its box: about 9 s under Wine (29 s port after port).
SEARCH_END_S = 45
# The Config dialog, shown once the command's fresh search of up to three ports is through.
CONFIG_DIALOG_S = 30
# A second copy: Wine starts it, it hands over to the first copy's window and ends, showing none of its own.
SECOND_COPY_END_S = 30
# A driver watching alongside (labels, caption, answers) stops by itself after this, past any steps it watches.
WATCH_S = 90
# A pause in which a program that would still send, write or delete has done so: fifteen 100 ms ticks.
QUIET_S = 1.5

# The longest a driver command may take to answer: the longest wait a scenario asks for under it
# (SEARCH_END_S), and room.
DRIVER_LIMIT_S = 50

# A scenario stops itself after SCENARIO_LIMIT_S, then cleans up within CLEANUP_LIMIT_S whatever
# hangs: Wine's kill, the processes' stop, the files' unfreezing, Wine's kill once more.
SCENARIO_LIMIT_S = 100
CLEANUP_LIMIT_S = WINE_KILL_S + PROCESS_STOP_S + UNFREEZE_S + WINE_KILL_S
# What a run needs beyond its steps' bounds: the interpreter's start and the removal of a
# scenario's folder, a few seconds, with room.
ROOM_S = 15

# The booted prefix every scenario copies: a destroy of what was there, the boot, the registry
# entry for Wine's title bars, the kill that writes the registry out, and the COM links' removal.
BOOT_WORST_S = WINE_DESTROY_S + WINE_BOOT_S + WINE_REG_S + WINE_KILL_S + WINE_STRIP_S + ROOM_S
CLEAN_WORST_S = WINE_DESTROY_S + ROOM_S


def scenario_worst_s(limit_s=SCENARIO_LIMIT_S):
    """The longest a scenario run with that limit may take, clean-up included."""
    return limit_s + CLEANUP_LIMIT_S + ROOM_S


def refusal(worst_s, killed_after, what):
    """Why a run must not start, or None: it may take worst_s but is killed after killed_after."""
    if killed_after is None or worst_s <= killed_after:
        return None
    return (
        f"{what} may take {worst_s} s, but is killed after {killed_after} s, leaving its processes "
        f"and folder: raise the caller's time-out"
    )
