"""The end-to-end harness: one scenario's session (a copy of PCat.exe in a
temporary folder, a copy of the booted Wine prefix with no COM port in it, a
private Xvfb display, civsim radios linked as COM ports) and the checks the
scenarios use. Everything a session starts is stopped by its process id
(Wine by its prefix's wineserver), also when a check fails, and its folder is
deleted.
"""

import ctypes
import os
import shutil
import signal
import subprocess
import tempfile
import time
from pathlib import Path

REPO = Path(__file__).resolve().parents[2]
WINE_ENV = REPO / "scripts" / "wine-env"
WINE_FONTS = Path("/usr/share/wine/fonts")  # from the fonts-wine package
EXPORT_FILE = "zuzavo.mem"
CONFIG_FILE = "dunmir.ini"
CONFIG_FIXTURES = REPO / "tests" / "config"
SCREEN = (1024, 768)
SCENARIO_LIMIT_S = 100  # the run stops itself, cleaning up, well before ctest's time-out (180 s)
DRIVER_LIMIT_S = 50
STOP_SIGNALS = (signal.SIGTERM, signal.SIGINT, signal.SIGHUP)

class CheckFailed(Exception):
    pass


class Stop(Exception):
    """A signal or the scenario's own time limit."""


def check(condition, what):
    if not condition:
        raise CheckFailed(what)
    print(f"  ok: {what}", flush=True)


def wine_environment(prefix, display=None):
    env = dict(os.environ)
    env.update(WINEPREFIX=str(prefix), WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=")
    if display is not None:
        env["DISPLAY"] = display
    return env


def die_with_parent():
    """Children get SIGTERM should this runner itself be killed."""
    PR_SET_PDEATHSIG = 1
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGTERM)


def default_signals():
    """Clean-up runs with the stop signals ignored; its children get them back."""
    for signum in STOP_SIGNALS:
        signal.signal(signum, signal.SIG_DFL)


def hold_signals():
    """Cancels the time limit and ignores the stop signals, so that nothing cuts
    a clean-up short; returns the handlers to put back afterwards."""
    signal.alarm(0)
    return {signum: signal.signal(signum, signal.SIG_IGN) for signum in STOP_SIGNALS}


def restore_signals(held):
    for signum, handler in held.items():
        signal.signal(signum, handler)


def run_bounded(args, timeout_s):
    """One clean-up command: a hang or failure is reported, and clean-up goes on."""
    try:
        subprocess.run(args, check=False, timeout=timeout_s, preexec_fn=default_signals)
    except (OSError, subprocess.SubprocessError) as failure:
        print(f"  {Path(args[0]).name} {args[1]}: {failure}", flush=True)


def stop_process(process, name):
    if process is None or process.poll() is not None:
        return
    print(f"  stopping {name} (pid {process.pid})", flush=True)
    process.terminate()
    try:
        process.wait(timeout=5)
    except subprocess.TimeoutExpired:
        process.kill()
        try:
            process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            print(f"  {name} (pid {process.pid}) outlived SIGKILL", flush=True)


class Session:
    """One scenario's folder, prefix, display and processes."""

    def __init__(self, name, options):
        self.name = name
        self.options = options
        self.work = Path(tempfile.mkdtemp(prefix=f"pcat-e2e-{name}-"))
        self.prefix = self.work / "prefix"
        self.app_dir = self.work / "app"
        self.exe = self.app_dir / "PCat.exe"
        self.display = None
        self.xvfb = None
        self.wineserver = None
        self.pcat = None
        self.civsims = []
        self.others = []  # (process, name) of further copies and driver runs
        self.immutable = []  # files given the immutable flag, freed at clean-up
        self.radio_links = []  # the COM links this scenario made
        self.env = None

    # Set-up and clean-up.

    def __enter__(self):
        try:
            self.app_dir.mkdir()
            shutil.copy2(self.options.exe, self.exe)
            shutil.copytree(self.options.prefix_template, self.prefix, symlinks=True)
            self.start_display()
            self.env = wine_environment(self.prefix, self.display)
            self.start_wine_session()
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

    def clean_up(self):
        print("cleaning up", flush=True)
        # Wine first: its wineserver ends PCat.exe and the driver of this prefix only.
        run_bounded([WINE_ENV, "kill", self.prefix], timeout_s=40)
        stop_process(self.pcat, "PCat.exe")
        for process, name in self.others:
            stop_process(process, name)
        stop_process(self.wineserver, "wineserver")
        for civsim in self.civsims:
            stop_process(civsim, "civsim")
        stop_process(self.xvfb, "Xvfb")
        for path in self.immutable:
            run_bounded(["chattr", "-i", path], timeout_s=10)
        run_bounded([WINE_ENV, "destroy", self.prefix], timeout_s=60)
        shutil.rmtree(self.work, ignore_errors=True)

    def start_display(self):
        read_end, write_end = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{SCREEN[0]}x{SCREEN[1]}x24", "-nolisten", "tcp"],
            pass_fds=[write_end], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, preexec_fn=die_with_parent)
        os.close(write_end)
        with os.fdopen(read_end) as numbers:
            number = numbers.readline().strip()
        if not number:
            raise CheckFailed("Xvfb did not start")
        self.display = f":{number}"
        print(f"Xvfb pid {self.xvfb.pid} on display {self.display}", flush=True)

    def start_wine_session(self):
        """Starts the prefix's wineserver and services ahead of the program.

        Wine's mount manager links COM1 to the host's first serial device each
        time a prefix's services start; it runs once per session. So the
        session is started first, kept alive (-p), and its COM links removed:
        from then on only the links a scenario makes exist.
        """
        self.wineserver = subprocess.Popen(["wineserver", "-f", "-p"], env=self.env, stdout=subprocess.DEVNULL,
                                           stderr=subprocess.DEVNULL, preexec_fn=die_with_parent)
        subprocess.run(["wine", "cmd", "/c", "exit"], env=self.env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=60, check=True)
        # Had wine started a wineserver of its own first, ours has ended, and the
        # next session start would link COM1 to the host's port again.
        self.check_wineserver()
        subprocess.run([WINE_ENV, "strip-com", self.prefix], check=True, timeout=30)
        print(f"wineserver pid {self.wineserver.pid}, services up, COM links removed", flush=True)

    def check_wineserver(self):
        code = self.wineserver.poll()
        if code is not None:
            raise CheckFailed(f"the prefix's persistent wineserver (pid {self.wineserver.pid}) ended "
                              f"with code {code}; the session's COM links are not under control")

    # What scenarios use.

    def file(self, name):
        return self.app_dir / name

    def start_radio(self, port_no, *civsim_args):
        """A civsim transceiver linked as COM<port_no> of the prefix, with a control
        FIFO for tell_radio and a log of every byte on its line for radio_log."""
        link = self.prefix / "dosdevices" / f"com{port_no}"
        control = self.work / f"radio-com{port_no}.ctl"
        log = open(self.work / f"radio-com{port_no}.log", "w")
        civsim = subprocess.Popen([self.options.civsim, "--link", str(link), "--control", str(control), "--verbose",
                                   *civsim_args],
                                  stdout=subprocess.PIPE, stderr=log, text=True, preexec_fn=die_with_parent)
        log.close()
        self.civsims.append(civsim)
        self.radio_links.append(link.name)
        pty = civsim.stdout.readline().strip()
        check(pty and link.is_symlink(), f"civsim (pid {civsim.pid}) is COM{port_no} on {pty}")
        return civsim

    def tell_radio(self, port_no, line, timeout_s=5):
        """One control line to the radio on COM<port_no> (freq HZ, mode N F, off, on, fault ...)."""
        path = self.work / f"radio-com{port_no}.ctl"
        deadline = time.monotonic() + timeout_s
        while True:
            try:
                fd = os.open(path, os.O_WRONLY | os.O_NONBLOCK)
                break
            except OSError:  # no reader yet
                if time.monotonic() > deadline:
                    raise CheckFailed(f"the radio on COM{port_no} takes no control lines")
                time.sleep(0.05)
        try:
            os.write(fd, (line + "\n").encode())
        finally:
            os.close(fd)

    def radio_log(self, port_no):
        """(milliseconds, direction, bytes) of every chunk on COM<port_no>'s line:
        "<-" what the program sent, "->" what the radio side put on the line."""
        chunks = []
        for line in (self.work / f"radio-com{port_no}.log").read_text(errors="replace").splitlines():
            parts = line.split()
            if len(parts) >= 4 and parts[0] == "civsim" and parts[2] == "ms" and parts[3] in ("<-", "->"):
                chunks.append((float(parts[1]), parts[3], bytes(int(b, 16) for b in parts[4:])))
        return chunks

    def bytes_sent_to(self, port_no):
        """Everything the program has written to COM<port_no> so far."""
        return b"".join(data for _, direction, data in self.radio_log(port_no) if direction == "<-")

    def install_config(self, fixture="dunmir-ic7600-on-com3.hex"):
        """dunmir.ini beside the program, from a hex fixture of tests/config."""
        self.file(CONFIG_FILE).write_bytes(read_hex_fixture(CONFIG_FIXTURES / fixture))

    def start_polling(self):
        """The usual start: the saved file of an IC-7600 on COM3, that radio at
        14.150 000 MHz USB, and the program polling it."""
        self.install_config()
        self.start_radio(3)
        self.start_pcat()
        self.wait("LF", "text", "014.150,000")

    def start_pcat(self):
        links = self.com_links()
        check(links == sorted(self.radio_links), f"the prefix's COM ports are the scenario's own: {links}")
        self.pcat = subprocess.Popen(["wine", str(self.exe)], cwd=self.app_dir, env=self.env,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, preexec_fn=die_with_parent)
        print(f"PCat.exe started, pid {self.pcat.pid}", flush=True)
        caption = self.driver_value("wait-window", "TFCat", "40000", key="caption")
        print(f"  main window up, caption {caption!r}", flush=True)
        self.check_wineserver()
        links = self.com_links()
        check(links == sorted(self.radio_links),
              f"with the program up, the COM ports are still the scenario's own: {links}")

    def make_read_only(self, path):
        """The file as Windows treats one marked read-only: it cannot be opened
        for writing nor deleted. Wine keeps the mark as the lack of write
        permission, which does not stop root; the file system's immutable flag
        stops root too."""
        path.chmod(0o444)
        subprocess.run(["chattr", "+i", str(path)], check=True, timeout=10)
        self.immutable.append(path)

    def start_copy(self, exe):
        """A further copy of PCat.exe, started from its own folder (the first
        copy's, or another); returns its process, stopped at clean-up."""
        process = subprocess.Popen(["wine", str(exe)], cwd=exe.parent, env=self.env, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL, preexec_fn=die_with_parent)
        self.others.append((process, f"PCat.exe in {exe.parent.name}"))
        print(f"PCat.exe started in {exe.parent}, pid {process.pid}", flush=True)
        return process

    def start_driver(self, *args):
        """A driver command that runs alongside the scenario (watch, hold); its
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

    def hold_file(self, path):
        """Another program holds the file open for reading and lets others only
        read it; let_go(holder) closes it."""
        holder = self.start_driver("hold", windows_path(path))
        check(holder.stdout.readline().strip() == "held", f"another program holds {path.name}, sharing reads only")
        return holder

    @staticmethod
    def let_go(holder):
        holder.stdin.close()
        holder.wait(timeout=DRIVER_LIMIT_S)

    def driver(self, *args):
        """Runs one driver command; returns its lines as (key, value) pairs."""
        result = subprocess.run(["wine", str(self.options.driver), *args], env=self.env, capture_output=True,
                                timeout=DRIVER_LIMIT_S)
        lines = result.stdout.decode("utf-8").splitlines()
        pairs = [tuple(line.split("=", 1)) if "=" in line else (line, "") for line in lines]
        if result.returncode != 0:
            raise CheckFailed(f"ui_driver {' '.join(args)} exited {result.returncode}: {lines}")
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

    def com_links(self):
        return sorted(p.name for p in (self.prefix / "dosdevices").iterdir() if p.name.startswith("com"))

    def screenshot(self):
        self.driver("park-mouse")  # no tool tip over the shot
        time.sleep(0.3)
        artifacts = Path(self.options.artifacts)
        artifacts.mkdir(parents=True, exist_ok=True)
        target = artifacts / f"{self.name}.png"
        subprocess.run(["import", "-display", self.display, "-window", "root", str(target)], check=True,
                       timeout=30)
        print(f"  screenshot {target}", flush=True)


def watched_labels(line):
    """(LF, LReadMode) from a line of the driver's watch, or None."""
    fields = dict(part.split("=", 1) for part in line.split()[1:] if "=" in part)
    return (fields["LF"], fields.get("LReadMode", "")) if "LF" in fields else None


def windows_path(path):
    """A host path as Wine's drive Z: shows it."""
    return "Z:" + str(path).replace("/", "\\")


def read_hex_fixture(path):
    """The bytes of a hex fixture: the hex pairs before '#' on each line."""
    data = bytearray()
    for line in Path(path).read_text().splitlines():
        data.extend(int(pair, 16) for pair in line.split("#", 1)[0].split())
    return bytes(data)


def geometry(session, name):
    """(left, top, width, height) of a window and (width, height) of its client area."""
    lines = dict(session.driver("geometry", name))
    outer = tuple(int(v) for v in lines["window"].split(","))
    client = tuple(int(v) for v in lines["client"].split(","))
    return outer, client


def centre(rect):
    return (rect[0] + rect[2] / 2, rect[1] + rect[3] / 2)
