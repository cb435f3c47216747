"""The stage PCat.exe plays on under Wine, shared by the end-to-end runner and
the demo: a private prefix, a display, simulated radios on COM ports, and the
means to stop all of it again by process id.

Everything started here is started with die_with_parent, so that a runner
killed outright takes its children along; a runner that ends normally stops
them itself with stop_process, holding the stop signals meanwhile.
"""

import ctypes
import os
import re
import shutil
import signal
import subprocess
import time
from pathlib import Path

REPO = Path(__file__).resolve().parents[1]
WINE_ENV = REPO / "scripts" / "wine-env"
WINE_FONTS = Path("/usr/share/wine/fonts")  # from the fonts-wine package
STOP_SIGNALS = (signal.SIGTERM, signal.SIGINT, signal.SIGHUP)

# Bounds of the clean-up steps, in seconds; a runner's own time limit adds them up.
TERM_GRACE_S = 5
PROCESS_STOP_S = 10  # stop_processes: TERM_GRACE_S after SIGTERM, the rest after SIGKILL
WINE_KILL_S = 30  # wine-env kill gives up after 25 s (wineserver -k 10 s, wineserver -w 15 s)
WINE_DESTROY_S = WINE_KILL_S + 15  # wine-env destroy: its kill, then the prefix's removal
# boot_prefix, step by step: a destroy, wine-env boot (165 s at most), reg add, kill, strip-com:
#   45 + 175 + 30 + 30 + 10 = 290 s at most (ctest allows the boot fixture 360 s).
WINE_BOOT_S = 175
WINE_REG_S = 30
WINE_STRIP_S = 10


class StageError(Exception):
    """A part of the stage that did not come up."""


# Processes and signals.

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


def raise_on_stop_signals(exception_type):
    """From now on a stop signal raises exception_type, once: the signals are
    then held, so that the clean-up the exception leads to runs to its end."""
    def stop(signum, _frame):
        hold_signals()
        raise exception_type(f"stopped by signal {signum}")

    for signum in STOP_SIGNALS:
        signal.signal(signum, stop)


def restore_signals(held):
    for signum, handler in held.items():
        signal.signal(signum, handler)


class Staged:
    """A context whose set_up starts what a run needs and whose clean_up stops
    it all again, also after a set-up that failed half-way, with the stop
    signals held meanwhile."""

    def set_up(self):
        raise NotImplementedError

    def clean_up(self):
        raise NotImplementedError

    def __enter__(self):
        try:
            self.set_up()
        except BaseException:
            self.__exit__()
            raise
        return self

    def __exit__(self, *exc):
        held = hold_signals()
        try:
            self.clean_up()
        finally:
            restore_signals(held)
        return False


def run_bounded(args, timeout_s):
    """One clean-up command: a hang or failure is reported, and clean-up goes on."""
    try:
        subprocess.run(args, check=False, timeout=timeout_s, preexec_fn=default_signals)
    except (OSError, subprocess.SubprocessError) as failure:
        print(f"  {Path(args[0]).name} {args[1]}: {failure}", flush=True)


def stop_process(process, name):
    """SIGTERM to one process by its id, SIGKILL if it does not end within 5 s."""
    stop_processes([(process, name)])


def stop_processes(named):
    """Stops several (process, name) together, each by its id, within
    PROCESS_STOP_S however many there are: SIGTERM to all, up to 5 s for them
    to end, SIGKILL to the rest, up to 5 s more."""
    running = [(process, name) for process, name in named if process is not None and process.poll() is None]
    for process, name in running:
        print(f"  stopping {name} (pid {process.pid})", flush=True)
        process.terminate()
    late = wait_for_all(running, TERM_GRACE_S)
    for process, _ in late:
        process.kill()
    for process, name in wait_for_all(late, PROCESS_STOP_S - TERM_GRACE_S):
        print(f"  {name} (pid {process.pid}) outlived SIGKILL", flush=True)


def wait_for_all(named, timeout_s):
    """Those of (process, name) still running after timeout_s in all."""
    deadline = time.monotonic() + timeout_s
    left = []
    for process, name in named:
        try:
            process.wait(timeout=max(deadline - time.monotonic(), 0))
        except subprocess.TimeoutExpired:
            left.append((process, name))
    return left


# The Wine prefix.

def wine_environment(prefix, display=None):
    env = dict(os.environ)
    env.update(WINEPREFIX=str(prefix), WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=")
    if display is not None:
        env["DISPLAY"] = display
    return env


def boot_prefix(prefix, wine_draws_frames):
    """A fresh prefix in `prefix` with Wine's fonts and no COM port.

    wine_draws_frames: on a display without a window manager (Xvfb) Wine draws
    the title bars itself, so screenshots show captions and close boxes; on a
    user's desktop the window manager does."""
    run_bounded([WINE_ENV, "destroy", prefix], timeout_s=WINE_DESTROY_S)
    subprocess.run([WINE_ENV, "boot", prefix], check=True, timeout=WINE_BOOT_S)
    if wine_draws_frames:
        subprocess.run(["wine", "reg", "add", r"HKCU\Software\Wine\X11 Driver", "/v", "Decorated", "/d", "N", "/f"],
                       env=wine_environment(prefix), check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=WINE_REG_S)
    # Debian's Wine does not load the fonts of its data folder (MS Sans Serif,
    # Marlett for the title-bar buttons); from the Windows font folder it does.
    fonts = Path(prefix) / "drive_c" / "windows" / "Fonts"
    for font in WINE_FONTS.glob("*"):
        shutil.copy2(font, fonts / font.name)
    # The registry reaches its files when the wineserver ends.
    subprocess.run([WINE_ENV, "kill", prefix], check=True, timeout=WINE_KILL_S)
    subprocess.run([WINE_ENV, "strip-com", prefix], check=True, timeout=WINE_STRIP_S)


def set_prefix_dpi(prefix, dpi):
    """The display's DPI for the programs of a prefix whose wineserver is not
    running (it reads the registry files when it starts). Wine 8 takes
    "LogPixels" from HKCU\\Control Panel\\Desktop, else from HKLM\\System\\
    CurrentControlSet\\Hardware Profiles\\Current\\Software\\Fonts; a fresh
    prefix has only the latter (96), and a copy under HKCU\\Software\\Wine\\Fonts
    that changes nothing. Every one is set."""
    value = f'"LogPixels"=dword:{dpi:08x}'
    for name in ("system.reg", "user.reg"):
        path = Path(prefix) / name
        path.write_text(re.sub(r'^"LogPixels"=dword:[0-9a-f]{8}$', value, path.read_text(), flags=re.M))
    user = Path(prefix) / "user.reg"
    keys = user.read_text().split("\n\n")
    desktop = [i for i, key in enumerate(keys) if key.lstrip("\n").startswith("[Control Panel\\\\Desktop] ")]
    if len(desktop) != 1:
        raise StageError(f"no single Control Panel\\Desktop key in {user}")
    if value not in keys[desktop[0]].split("\n"):
        keys[desktop[0]] += "\n" + value
    user.write_text("\n\n".join(keys))


def start_wine_session(prefix, env, preexec_fn=die_with_parent):
    """Starts the prefix's wineserver and services ahead of the program and
    returns the wineserver's process.

    Wine's mount manager links the host's serial devices as COM ports each
    time a prefix's services start; it runs once per session. wine-env boot
    sends them to COM10 and up; still, the session is started first, kept
    alive (-p), and its COM links removed: from then on only the links a
    caller makes exist."""
    wineserver = subprocess.Popen(["wineserver", "-f", "-p"], env=env, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL, preexec_fn=preexec_fn)
    try:
        subprocess.run(["wine", "cmd", "/c", "exit"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       timeout=60, check=True)
        check_wineserver(wineserver)
        subprocess.run([WINE_ENV, "strip-com", prefix], check=True, timeout=30)
    except BaseException:
        stop_process(wineserver, "wineserver")
        raise
    return wineserver


def start_session_on_xvfb(prefix, screen, preexec_fn=die_with_parent):
    """A private Xvfb of `screen` (width, height), the prefix's Wine session on
    it, and the pointer parked off the windows to come; returns (Xvfb process,
    display, Wine environment, wineserver process). What was started is
    stopped again when a later part fails."""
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


def check_wineserver(wineserver):
    """Had wine started a wineserver of its own first, ours has ended, and the
    next session start would link COM1 to the host's port again."""
    code = wineserver.poll()
    if code is not None:
        raise StageError(f"the prefix's persistent wineserver (pid {wineserver.pid}) ended "
                         f"with code {code}; the session's COM links are not under control")


def com_links(prefix):
    """The links COM1..COM9, the ports the program can open; the host's own
    serial devices are COM10 and up (wine-env boot)."""
    return sorted(p.name for p in (Path(prefix) / "dosdevices").iterdir() if re.fullmatch(r"com[1-9]", p.name))


def lf_text(hz):
    """The frequency as the main window's LF shows it: 14150000 shows 014.150,000."""
    digits = f"{hz:010d}"
    return f"{digits[1:4]}.{digits[4:7]},{digits[7:10]}"


def read_hex_fixture(path):
    """The bytes of a hex fixture (a saved dunmir.ini, say): the hex pairs before '#' on each line."""
    data = bytearray()
    for line in Path(path).read_text().splitlines():
        data.extend(int(pair, 16) for pair in line.split("#", 1)[0].split())
    return bytes(data)


# The display.

def start_xvfb(width, height, preexec_fn=die_with_parent):
    """A private Xvfb on a free display; returns (process, display name)."""
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{width}x{height}x24", "-nolisten", "tcp"],
        pass_fds=[write_end], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, preexec_fn=preexec_fn)
    os.close(write_end)
    with os.fdopen(read_end) as numbers:
        number = numbers.readline().strip()
    if not number:
        stop_process(xvfb, "Xvfb")
        raise StageError("Xvfb did not start")
    return xvfb, f":{number}"


def park_pointer(display):
    """Moves the X pointer to the screen's top-left corner and checks that it
    is there. Xvfb puts it in the middle of the screen, right over a centred
    window's controls, whose tool tips would then cover the screenshots.

    Through Xlib, which the screenshot tool and Wine load anyway: Wine's own
    SetCursorPos wants a pointer grab and may refuse. Call it once the
    display has been in use for a while: a warp right after Xvfb's start may
    be undone when the server centres its pointer, so screenshot() parks it
    again. Returns whether the pointer had to be moved."""
    xlib = ctypes.CDLL("libX11.so.6")
    xlib.XOpenDisplay.restype = ctypes.c_void_p
    xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    xlib.XDefaultRootWindow.restype = ctypes.c_ulong
    xlib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    xlib.XWarpPointer.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                  ctypes.c_uint, ctypes.c_uint, ctypes.c_int, ctypes.c_int]
    xlib.XQueryPointer.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + [ctypes.c_void_p] * 7
    xlib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
    connection = xlib.XOpenDisplay(display.encode())
    if not connection:
        raise StageError(f"cannot open display {display} to park the pointer")
    try:
        root = xlib.XDefaultRootWindow(connection)
        windows = [ctypes.c_ulong(), ctypes.c_ulong()]
        x, y, window_x, window_y = (ctypes.c_int() for _ in range(4))
        mask = ctypes.c_uint()
        def at_corner():
            xlib.XQueryPointer(connection, root, *(ctypes.byref(v) for v in (*windows, x, y, window_x, window_y, mask)))
            return (x.value, y.value) == (0, 0)

        if at_corner():
            return False
        for _ in range(20):
            xlib.XWarpPointer(connection, 0, root, 0, 0, 0, 0, 0, 0)
            xlib.XSync(connection, 0)
            if at_corner():
                return True
            time.sleep(0.1)
        raise StageError(f"the pointer of display {display} stays at {x.value}, {y.value}")
    finally:
        xlib.XCloseDisplay(connection)


def screenshot(display, target):
    """The whole screen as a PNG; the file is replaced in one step, so a
    viewer never finds it half written."""
    target = Path(target)
    partial = target.with_name(target.name + ".part")
    if park_pointer(display):
        time.sleep(0.5)  # a tool tip the pointer had called up goes once the pointer has left
    subprocess.run(["import", "-display", display, "-window", "root", f"png:{partial}"], check=True, timeout=30,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.replace(partial, target)


# Radios.

def start_radio(civsim, link, control, *civsim_args, stderr=None, preexec_fn=die_with_parent):
    """A civsim transceiver whose pty is linked at `link` (a prefix's
    dosdevices/comN), taking control lines from the FIFO `control`; returns
    (process, pty path)."""
    process = subprocess.Popen([str(civsim), "--link", str(link), "--control", str(control), *civsim_args],
                               stdout=subprocess.PIPE, stderr=stderr, text=True, preexec_fn=preexec_fn)
    pty = process.stdout.readline().strip()
    if not pty or not Path(link).is_symlink():
        stop_process(process, "civsim")
        raise StageError(f"civsim for {link} did not come up")
    return process, pty


def read_radio_log(path):
    """(milliseconds, direction, bytes) of every chunk in a civsim --verbose log:
    "<-" what the program sent, "->" what the radio side put on the line. The
    milliseconds count from the radio's start (radio_log_origin)."""
    chunks = []
    for line in Path(path).read_text(errors="replace").splitlines():
        parts = line.split()
        if len(parts) >= 4 and parts[0] == "civsim" and parts[2] == "ms" and parts[3] in ("<-", "->"):
            chunks.append((float(parts[1]), parts[3], bytes(int(b, 16) for b in parts[4:])))
    return chunks


def radio_log_origin(path):
    """Where the times of a civsim --verbose log start, in milliseconds of
    CLOCK_MONOTONIC (time.monotonic() * 1000 reads the same clock)."""
    with open(path, errors="replace") as log:
        for line in log:
            if line.startswith("civsim: log times count from CLOCK_MONOTONIC "):
                return float(line.split()[-2])
    raise StageError(f"{path} does not say where its times start")


def tell_radio(control, line, timeout_s=5):
    """One control line (freq HZ, mode N F, off, on, fault ...) to the radio
    reading the FIFO `control`."""
    deadline = time.monotonic() + timeout_s
    while True:
        try:
            fd = os.open(control, os.O_WRONLY | os.O_NONBLOCK)
            break
        except OSError:  # no reader yet
            if time.monotonic() > deadline:
                raise StageError(f"no radio reads control lines from {control}")
            time.sleep(0.05)
    try:
        os.write(fd, (line + "\n").encode())
    finally:
        os.close(fd)
