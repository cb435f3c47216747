"""The end-to-end harness: one scenario's session (a copy of PCat.exe in a
temporary folder, a copy of the booted Wine prefix with no COM port in it, a
private Xvfb display, civsim radios linked as COM ports) and the checks the
scenarios use. Everything a session starts is stopped by its process id
(Wine by its prefix's wineserver), also when a check fails, and its folder is
deleted.
"""

import ctypes
import os
import select
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import zipfile
from pathlib import Path

REPO = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(REPO / "scripts"))

# The runner takes STOP_SIGNALS, StageError, boot_prefix, run_bounded and WINE_DESTROY_S from here
# too, the scenarios read_hex_fixture and lf_text.
from wine_stage import (PROCESS_STOP_S, STOP_SIGNALS, WINE_DESTROY_S, WINE_ENV, WINE_KILL_S,  # noqa: E402,F401
                        Staged, StageError, boot_prefix, check_wineserver, com_links, die_with_parent, hold_signals,
                        lf_text, park_pointer, read_hex_fixture, read_radio_log, run_bounded, screenshot, set_prefix_dpi, start_radio,
                        start_session_on_xvfb, stop_processes, tell_radio)

EXPORT_FILE = "zuzavo.mem"
CONFIG_FILE = "dunmir.ini"
CONFIG_FIXTURES = REPO / "tests" / "config"
SCREEN = (1024, 768)
# A scenario's worst case under ctest, in seconds: the run stops itself after SCENARIO_LIMIT_S and
# then cleans up within CLEANUP_LIMIT_S, whatever hangs:
#   SCENARIO_LIMIT_S 100 + CLEANUP_LIMIT_S (WINE_KILL_S 30 + PROCESS_STOP_S 10 + UNFREEZE_S 10
#   + WINE_KILL_S 30 = 80) = 180, then the folder's removal (a second or two);
# ctest's TIMEOUT (tests/e2e/CMakeLists.txt) is 240, so ctest never has to kill the runner.
SCENARIO_LIMIT_S = 100
UNFREEZE_S = 10
CLEANUP_LIMIT_S = WINE_KILL_S + PROCESS_STOP_S + UNFREEZE_S + WINE_KILL_S
# The longest a driver command may take to answer: the longest wait a scenario asks for (40 s) and room.
DRIVER_LIMIT_S = 50
# Driver commands that change nothing in the program, so running one twice is harmless.
READING_COMMANDS = {"wait-window", "wait-gone", "main", "menu", "get", "wait", "error-box", "about", "geometry",
                    "tab-order", "layout", "error-boxes", "windows"}
DESIGN_DPI = 96


class CheckFailed(Exception):
    pass


class Stop(Exception):
    """A signal or the scenario's own time limit."""


class DriverLost(Exception):
    """The serving driver ended, or gave no full answer in time."""


class DriverEnded(DriverLost):
    pass


class DriverHung(DriverLost):
    pass


class ServingDriver:
    """One ui_driver.exe for a whole session, answering commands from its
    standard input (ui_driver serve): Wine starts once, not once a query."""

    END = "@end="

    def __init__(self, exe, env, log_path):
        self.exe = exe
        self.env = env
        self.log_path = log_path
        self.process = None
        self.pending = b""

    def start(self):
        with open(self.log_path, "ab") as log:
            self.process = subprocess.Popen(["wine", str(self.exe), "serve"], env=self.env, stdin=subprocess.PIPE,
                                            stdout=subprocess.PIPE, stderr=log, preexec_fn=die_with_parent)
        self.pending = b""
        print(f"ui_driver serving, pid {self.process.pid}", flush=True)

    def ask(self, args, timeout_s):
        """Runs one command; (exit code, lines) as a run of its own would give.
        Starts the driver first if none runs."""
        if any("\t" in arg or "\n" in arg for arg in args):
            raise ValueError(f"a driver argument holds a tab or line end: {args}")
        if self.process is None:
            self.start()
        deadline = time.monotonic() + timeout_s
        try:
            self.process.stdin.write(("\t".join(args) + "\n").encode("utf-8"))
            self.process.stdin.flush()
        except OSError as failure:
            raise DriverEnded(f"the driver (pid {self.process.pid}) ended, taking no more commands: {failure}")
        lines = []
        while not (line := self.read_line(deadline, timeout_s)).startswith(self.END):
            lines.append(line)
        return int(line[len(self.END):]), lines

    def read_line(self, deadline, timeout_s):
        stdout = self.process.stdout.fileno()
        while b"\n" not in self.pending:
            left = deadline - time.monotonic()
            if left <= 0:
                raise DriverHung(f"no full answer from the driver (pid {self.process.pid}) within {timeout_s} s")
            if select.select([stdout], [], [], left)[0]:
                chunk = os.read(stdout, 65536)
                if not chunk:
                    code = self.process.poll()
                    raise DriverEnded(f"the driver (pid {self.process.pid}) ended"
                                      + (f", code {code}" if code is not None else ""))
                self.pending += chunk
        line, self.pending = self.pending.split(b"\n", 1)
        return line.decode("utf-8").rstrip("\r")

    def running(self):
        return [(self.process, "ui_driver serve")] if self.process else []

    def stop(self):
        stop_processes(self.running())
        self.forget()

    def forget(self):
        if self.process:
            for pipe in (self.process.stdin, self.process.stdout):
                try:
                    pipe.close()
                except OSError:  # what a dead driver was not given
                    pass
        self.process = None

    def errors(self):
        """The end of what the driver wrote to its standard error (usage texts)."""
        try:
            return self.log_path.read_text(errors="replace").strip()[-500:]
        except OSError:
            return ""


def check(condition, what):
    if not condition:
        raise CheckFailed(what)
    print(f"  ok: {what}", flush=True)


def wait_until(condition, what, timeout_s=30):
    """Checks `condition` every 0.1 s until it holds; fails after timeout_s."""
    deadline = time.monotonic() + timeout_s
    while not condition():
        if time.monotonic() > deadline:
            raise CheckFailed(f"{what}: not within {timeout_s} s")
        time.sleep(0.1)
    print(f"  ok: {what}", flush=True)


class Session(Staged):
    """One scenario's folder, prefix, display and processes."""

    def __init__(self, name, options, dpi=DESIGN_DPI, second_drive=None):
        self.name = name
        self.options = options
        self.dpi = dpi  # the display's, as the prefix tells its programs
        # A drive letter ("x") that leads to the session's folder, as a subst
        # drive does on Windows; made before Wine's session starts, so that
        # Wine gives it the volume serial of the folder's device.
        self.second_drive = second_drive
        self.work = Path(tempfile.mkdtemp(prefix=f"pcat-e2e-{name}-"))
        self.prefix = self.work / "prefix"
        self.app_dir = self.work / "app"
        self.exe = self.app_dir / "PCat.exe"
        self.display = None
        self.xvfb = None
        self.wineserver = None
        self.pcat = None
        self.civsims = []
        self.radio_ptys = {}  # port number -> the pty of the radio linked as that COM port
        self.open_watches = []
        self.others = []  # (process, name) of further copies and driver runs
        self.ui = None  # the serving driver
        self.immutable = []  # files given the immutable flag, freed at clean-up
        self.env = None

    # Set-up and clean-up.

    def set_up(self):
        self.app_dir.mkdir()
        if self.options.exe.suffix == ".zip":  # the release zip, unpacked as a user does
            with zipfile.ZipFile(self.options.exe) as package:
                package.extractall(self.app_dir)
        else:
            shutil.copy2(self.options.exe, self.exe)
        shutil.copytree(self.options.prefix_template, self.prefix, symlinks=True)
        if self.dpi != DESIGN_DPI:
            set_prefix_dpi(self.prefix, self.dpi)
        if self.second_drive:
            (self.prefix / "dosdevices" / f"{self.second_drive}:").symlink_to(self.work)
        # The pointer parked off the windows to come: no tool tip in a screenshot.
        self.xvfb, self.display, self.env, self.wineserver = start_session_on_xvfb(self.prefix, SCREEN)
        print(f"Xvfb pid {self.xvfb.pid} on display {self.display}; wineserver pid {self.wineserver.pid}, "
              "services up, COM links removed", flush=True)
        # Started now, the driver comes up while the scenario sets up its radios and program.
        self.ui = ServingDriver(self.options.driver, self.env, self.work / "ui_driver.err")
        self.ui.start()

    def clean_up(self):
        """Within CLEANUP_LIMIT_S, however many processes the scenario started."""
        print("cleaning up", flush=True)
        for watch in self.open_watches:
            watch.close()
        # Wine first: its wineserver ends PCat.exe and the drivers of this prefix only.
        run_bounded([WINE_ENV, "kill", self.prefix], timeout_s=WINE_KILL_S)
        stop_processes([(self.pcat, "PCat.exe"), *(self.ui.running() if self.ui else []), *self.others,
                        (self.wineserver, "wineserver"), *((civsim, "civsim") for civsim in self.civsims),
                        (self.xvfb, "Xvfb")])
        if self.ui:
            self.ui.forget()
        if self.immutable:
            run_bounded(["chattr", "-i", *self.immutable], timeout_s=UNFREEZE_S)
        # Once more: a Wine launcher stopped half-way may have started a wineserver of its own.
        run_bounded([WINE_ENV, "kill", self.prefix], timeout_s=WINE_KILL_S)
        shutil.rmtree(self.work, ignore_errors=True)
        if self.work.exists():
            print(f"  {self.work} could not be removed", flush=True)

    # What scenarios use.

    def file(self, name):
        return self.app_dir / name

    def windows_path(self, path):
        """The path as a Windows program of the prefix names it (drive Z: is /)."""
        return "Z:" + str(path).replace("/", "\\")

    def second_drive_path(self, path):
        """The path through the second drive letter, which leads to the session's folder."""
        return f"{self.second_drive.upper()}:\\" + str(Path(path).relative_to(self.work)).replace("/", "\\")

    def start_radio(self, port_no, *civsim_args):
        """A civsim transceiver linked as COM<port_no> of the prefix, with a control
        FIFO for tell_radio and a log of every byte on its line for radio_log."""
        link = self.prefix / "dosdevices" / f"com{port_no}"
        with open(self.work / f"radio-com{port_no}.log", "w") as log:
            civsim, pty = start_radio(self.options.civsim, link, self.radio_control(port_no), "--verbose",
                                      *civsim_args, stderr=log)
        self.civsims.append(civsim)
        self.radio_ptys[port_no] = pty
        print(f"  civsim (pid {civsim.pid}) is COM{port_no} on {pty}", flush=True)
        return civsim

    def radio_control(self, port_no):
        return self.work / f"radio-com{port_no}.ctl"

    def tell_radio(self, port_no, line):
        """One control line to the radio on COM<port_no> (freq HZ, mode N F, off, on, fault ...)."""
        tell_radio(self.radio_control(port_no), line)

    def radio_log(self, port_no):
        """(milliseconds, direction, bytes) of every chunk on COM<port_no>'s line:
        "<-" what the program sent, "->" what the radio side put on the line."""
        return read_radio_log(self.work / f"radio-com{port_no}.log")

    def bytes_sent_to(self, port_no):
        """Everything the program has written to COM<port_no> so far."""
        return b"".join(data for _, direction, data in self.radio_log(port_no) if direction == "<-")

    def watch_port_opens(self):
        """Records, in the order they happen, the opens of the radios' ptys from
        now on (see PortOpenWatch)."""
        watch = PortOpenWatch(self.radio_ptys)
        self.open_watches.append(watch)
        return watch

    def install_config(self, fixture="dunmir-ic7600-on-com3.hex", entries=None):
        """dunmir.ini beside the program, from a hex fixture of tests/config;
        `entries` ({index: text}) replaces records of the fixture."""
        data = bytearray(read_hex_fixture(CONFIG_FIXTURES / fixture))
        for index, text in (entries or {}).items():
            record = bytes([len(text)]) + text.encode("cp1251")
            data[index * 20:(index + 1) * 20] = record.ljust(20, b"\0")
        self.file(CONFIG_FILE).write_bytes(bytes(data))

    def port_held(self, port_no):
        """Whether the program holds COM<port_no> open: a process other than the
        radio's civsim has its pty open (under Wine, an open handle of the port
        is an open file of the pty, in the program or its wineserver)."""
        pty = self.radio_ptys[port_no]
        radios = {civsim.pid for civsim in self.civsims}
        for fd_dir in Path("/proc").glob("[0-9]*/fd"):
            if int(fd_dir.parent.name) in radios:
                continue
            try:
                if any(os.readlink(fd) == pty for fd in fd_dir.iterdir()):
                    return True
            except OSError:  # a process that ended, or one of another user
                continue
        return False

    def start_polling(self, named_as=None):
        """The usual start: the saved file of an IC-7600 on COM3, that radio at
        14.150 000 MHz USB, and the program polling it (started under the path
        `named_as` if given)."""
        self.install_config()
        self.start_radio(3)
        self.start_pcat(named_as)
        self.wait("LF", "text", "014.150,000")
        self.wait("LReadMode", "text", "USB")

    def start_pcat(self, named_as=None):
        self.check_com_links("the prefix's COM ports are the scenario's own")
        self.pcat = subprocess.Popen(["wine", named_as or str(self.exe)], cwd=self.app_dir, env=self.env,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, preexec_fn=die_with_parent)
        print(f"PCat.exe started, pid {self.pcat.pid}", flush=True)
        caption = self.driver_value("wait-window", "TFCat", "40000", key="caption")
        print(f"  main window up, caption {caption!r}", flush=True)
        check_wineserver(self.wineserver)
        self.check_com_links("with the program up, the COM ports are still the scenario's own")

    def check_com_links(self, what):
        links = com_links(self.prefix)
        check(links == sorted(f"com{n}" for n in self.radio_ptys), f"{what}: {links}")

    def hold_file(self, path):
        """Another program opens the file and holds it, letting others read it
        but not write it, until release_file."""
        holder = self.start_driver("hold-file", self.windows_path(path))
        answer = holder.stdout.readline().strip()
        check(answer == "held=1", f"another program holds {Path(path).name} open, writers shut out ({answer!r})")
        return holder

    def release_file(self, holder):
        holder.stdin.close()  # the holder's cue to close the file and end
        try:
            code = holder.wait(timeout=DRIVER_LIMIT_S)
        except subprocess.TimeoutExpired:
            raise CheckFailed("the file holder did not end when told to")
        check(code == 0, f"the other program let go of the file (exit code {code})")

    def make_read_only(self, path):
        """The file as Windows treats one marked read-only: it cannot be opened
        for writing nor deleted. Wine keeps the mark as the lack of write
        permission, which does not stop root; the file system's immutable flag
        stops root too."""
        path.chmod(0o444)
        subprocess.run(["chattr", "+i", str(path)], check=True, timeout=10)
        self.immutable.append(path)

    def start_copy(self, exe, named_as=None):
        """A further copy of PCat.exe, started from its own folder (the first
        copy's, or another), under the path `named_as` if given (a Windows
        path through another drive letter, say); returns its process, stopped
        at clean-up."""
        process = subprocess.Popen(["wine", named_as or str(exe)], cwd=exe.parent, env=self.env,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, preexec_fn=die_with_parent)
        self.others.append((process, f"PCat.exe in {exe.parent.name}"))
        print(f"PCat.exe started in {exe.parent}, pid {process.pid}", flush=True)
        return process

    def start_driver(self, *args):
        """A driver command that runs alongside the scenario (watch, hold-file); its
        standard input and output are pipes. Stopped at clean-up."""
        process = subprocess.Popen(["wine", str(self.options.driver), *args], env=self.env, stdin=subprocess.PIPE,
                                   stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                                   preexec_fn=die_with_parent)
        self.others.append((process, f"ui_driver {args[0]}"))
        return process

    def watch_labels(self, ms):
        """Starts sampling LF and LReadMode for ms milliseconds; labels_seen()
        of the returned process gives every pair the window showed."""
        return self.start_driver("watch", str(ms))

    @staticmethod
    def labels_seen(watch, timeout_s=DRIVER_LIMIT_S):
        """Every (LF, LReadMode) the watch saw, in order; ends the watch if it still runs."""
        if watch.poll() is None:
            watch.terminate()
        out, _ = watch.communicate(timeout=timeout_s)
        return [labels for labels in map(watched_labels, out.splitlines()) if labels]

    def driver(self, *args):
        """Runs one command on the session's serving driver; returns its lines
        as (key, value) pairs.

        A driver command that fails says why in an "error=" line. A driver
        that ends before its answer is complete is replaced by a fresh one
        for the next command; a reading command is run once more on it, as it
        changes nothing; any other fails the check, since it may or may not
        have acted. A driver that gives no full answer within DRIVER_LIMIT_S
        is stopped and the check fails."""
        command = " ".join(args)
        attempts = (1, 2) if args and args[0] in READING_COMMANDS else (2,)
        for attempt in attempts:
            try:
                code, lines = self.ui.ask(args, DRIVER_LIMIT_S)
                break
            except DriverLost as lost:
                self.ui.stop()
                if attempt == 2 or isinstance(lost, DriverHung):
                    raise CheckFailed(f"ui_driver {command}: {lost}")
                print(f"  ui_driver {command}: {lost}; once more on a fresh driver", flush=True)
        pairs = [tuple(line.split("=", 1)) if "=" in line else (line, "") for line in lines]
        if code != 0:
            errors = self.ui.errors()
            raise CheckFailed(f"ui_driver {command} ended with code {code}: {lines}"
                              + (f", stderr: {errors}" if errors and code == 2 else ""))
        return pairs

    def driver_value(self, *args, key):
        values = [value for k, value in self.driver(*args) if k == key]
        if len(values) != 1:
            raise CheckFailed(f"ui_driver {' '.join(args)} gave no single {key}")
        return values[0]

    def get(self, control, prop):
        return self.driver_value("get", control, prop, key=prop)

    def wait(self, control, prop, value):
        self.driver("wait", control, prop, value)
        print(f"  ok: {control} {prop} is {value!r}", flush=True)

    def error_box(self):
        """Waits for an error box; returns (title, text)."""
        box = dict(self.driver("error-box", "20000"))
        return box.get("title"), box.get("text")

    def wait_for_exit(self, what, timeout_s=15):
        try:
            code = self.pcat.wait(timeout=timeout_s)
        except subprocess.TimeoutExpired:
            raise CheckFailed(f"{what}: PCat.exe still running after {timeout_s} s")
        print(f"  ok: {what}: PCat.exe ended (exit code {code})", flush=True)

    def wait_until_gone(self, path, timeout_s=10):
        deadline = time.monotonic() + timeout_s
        while path.exists() and time.monotonic() < deadline:
            time.sleep(0.1)
        return not path.exists()

    def wait_for_bytes(self, name, expected, timeout_s=10):
        """True once the file beside the program holds exactly `expected`."""
        path = self.file(name)
        deadline = time.monotonic() + timeout_s
        while time.monotonic() < deadline:
            if path.is_file() and path.read_bytes() == expected:
                return True
            time.sleep(0.1)
        return False

    def screenshot(self, part=None):
        """The screen as <artifacts>/<scenario>.png, or <scenario>-<part>.png."""
        artifacts = Path(self.options.artifacts)
        artifacts.mkdir(parents=True, exist_ok=True)
        target = artifacts / (f"{self.name}-{part}.png" if part else f"{self.name}.png")
        screenshot(self.display, target)
        print(f"  screenshot {target}", flush=True)

    def park_pointer(self):
        """The pointer off every window, where no hint comes up."""
        park_pointer(self.display)


class PortOpenWatch:
    """The opens of the radios' ptys, in the order they happen, through one
    inotify instance: an open of COMn under Wine is an open of the pty that
    COMn links to. opens() gives the port numbers, one per open seen so far."""

    IN_OPEN = 0x20
    EVENT_HEAD = struct.Struct("iIII")  # watch descriptor, mask, cookie, name length

    def __init__(self, ptys):
        self.libc = ctypes.CDLL(None, use_errno=True)
        self.fd = self.libc.inotify_init1(os.O_NONBLOCK | os.O_CLOEXEC)
        if self.fd < 0:
            raise CheckFailed(f"inotify_init1 failed: {os.strerror(ctypes.get_errno())}")
        self.ports = {}
        for port_no, pty in ptys.items():
            watch = self.libc.inotify_add_watch(self.fd, pty.encode(), self.IN_OPEN)
            if watch < 0:
                raise CheckFailed(f"cannot watch {pty}: {os.strerror(ctypes.get_errno())}")
            self.ports[watch] = port_no
        self.seen = []

    def opens(self):
        while True:
            try:
                data = os.read(self.fd, 4096)
            except BlockingIOError:
                return list(self.seen)
            offset = 0
            while offset < len(data):
                watch, mask, _, name_length = self.EVENT_HEAD.unpack_from(data, offset)
                offset += self.EVENT_HEAD.size + name_length
                if mask & self.IN_OPEN and watch in self.ports:
                    self.seen.append(self.ports[watch])

    def close(self):
        if self.fd >= 0:
            os.close(self.fd)
            self.fd = -1


def watched_labels(line):
    """(LF, LReadMode) from a line of the driver's watch, or None."""
    fields = dict(part.split("=", 1) for part in line.split()[1:] if "=" in part)
    return (fields["LF"], fields.get("LReadMode", "")) if "LF" in fields else None


def geometry(session, name):
    """(left, top, width, height) of a window and (width, height) of its client area."""
    lines = dict(session.driver("geometry", name))
    outer = tuple(int(v) for v in lines["window"].split(","))
    client = tuple(int(v) for v in lines["client"].split(","))
    return outer, client


def centre(rect):
    return (rect[0] + rect[2] / 2, rect[1] + rect[3] / 2)
