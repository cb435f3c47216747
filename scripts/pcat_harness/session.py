"""One end-to-end scenario's session: a copy of PCat.exe in a temporary
folder, a copy of the booted Wine prefix with no COM port in it, a private
Xvfb display, civsim radios linked as COM ports, and the serving UI driver.
Everything a session starts is stopped by its process id (Wine by its
prefix's wineserver), also when a check fails, and its folder is deleted."""

import os
import shutil
import subprocess
import tempfile
import zipfile
from pathlib import Path

from .budgets import BOX_S, DRIVER_LIMIT_S, PROCESS_END_S, UNFREEZE_S, WINDOW_START_S
from .checks import CheckFailed, check
from .display import cover_and_uncover, park_pointer, screenshot
from .driver import READING_COMMANDS, DriverHung, DriverLost, ServingDriver, start_driver_command, watched_labels
from .fixtures import read_hex_fixture
from .portwatch import PortOpenWatch
from .processes import Staged, run_bounded
from .stage import WineStage
from .tables import load_tables
from .texts import frequency_text
from .wine import check_wineserver, com_links, set_prefix_dpi

SCREEN = (1024, 768)
DESIGN_DPI = 96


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
        self.civ = load_tables(options.civsim)
        self.work = Path(tempfile.mkdtemp(prefix=f"pcat-e2e-{name}-"))
        self.prefix = self.work / "prefix"
        self.app_dir = self.work / "app"
        self.exe = self.app_dir / "PCat.exe"
        self.stage = WineStage(self.prefix)
        self.pcat = None
        self.open_watches = []
        self.ui = None  # the serving driver
        self.immutable = []  # files given the immutable flag, freed at clean-up

    # The stage's parts, as the scenarios name them.

    @property
    def env(self):
        return self.stage.env

    @property
    def display(self):
        return self.stage.display

    @property
    def wineserver(self):
        return self.stage.wineserver

    @property
    def radios(self):
        """Port number -> the Radio linked as that COM port."""
        return self.stage.radios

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
        self.stage.start(screen=SCREEN)
        print(
            f"Xvfb pid {self.stage.xvfb.pid} on display {self.display}; wineserver pid {self.wineserver.pid}, "
            "services up, COM links removed",
            flush=True,
        )
        # Started now, the driver comes up while the scenario sets up its radios and program.
        self.ui = ServingDriver(self.options.driver, self.env, self.work / "ui_driver.err")
        self.stage.helpers.append(self.ui)
        self.ui.start()

    def clean_up(self):
        """Within budgets.CLEANUP_LIMIT_S, however many processes the scenario started."""
        print("cleaning up", flush=True)
        for watch in self.open_watches:
            watch.close()
        # The prefix goes with the session's folder.
        self.stage.stop(remove_prefix=False)
        if self.ui:
            self.ui.forget()
        if self.immutable:
            run_bounded(["chattr", "-i", *self.immutable], timeout_s=UNFREEZE_S)
        shutil.rmtree(self.work, ignore_errors=True)
        if self.work.exists():
            print(f"  {self.work} could not be removed", flush=True)

    # The files beside the program.

    def file(self, name):
        return self.app_dir / name

    @property
    def config_file(self):
        return self.file(self.civ.files.config)

    @property
    def export_file(self):
        return self.file(self.civ.files.export)

    @property
    def report_file(self):
        """The last search's report."""
        return self.file(self.civ.files.search_report)

    def report_lines(self):
        """The lines of the last search's report, which ends each in CR LF."""
        text = self.report_file.read_bytes().decode("ascii")
        lines = text.split("\r\n")
        if lines[-1] != "" or any("\n" in line or "\r" in line for line in lines):
            raise CheckFailed(f"{self.report_file.name} is not in CR LF lines: {text!r}")
        return lines[:-1]

    def files_beside_program(self):
        return sorted(p.name for p in self.app_dir.iterdir())

    def file_holds(self, path, expected):
        """Whether the file is there holding exactly `expected`."""
        return path.is_file() and path.read_bytes() == expected

    def windows_path(self, path):
        """The path as a Windows program of the prefix names it (drive Z: is /)."""
        return "Z:" + str(path).replace("/", "\\")

    def second_drive_path(self, path):
        """The path through the second drive letter, which leads to the session's folder."""
        return f"{self.second_drive.upper()}:\\" + str(Path(path).relative_to(self.work)).replace("/", "\\")

    def saved_config(self, entries=None):
        """The bytes of the configuration file an IC-7600 on COM3 leaves;
        `entries` ({index: text}) replaces records of it."""
        data = read_hex_fixture()
        for index, text in (entries or {}).items():
            data = self.civ.with_config_record(data, index, self.civ.config_record(text))
        return data

    def install_config(self, entries=None):
        """The saved configuration file beside the program (see saved_config)."""
        self.config_file.write_bytes(self.saved_config(entries))

    # Radios.

    def start_radio(self, port_no, *civsim_args, link=None, files=None):
        """A civsim transceiver linked as COM<port_no> of the prefix, with a control
        FIFO for tell_radio and a log of every byte on its line for radio_log.
        With `link`, its pty is linked there instead (a device path, as a user
        names the interface in Wine's registry), and COM<port_no> is left to Wine.
        Its FIFO and log are <files>.ctl and <files>.log in the session's folder,
        radio-com<port_no> unless named otherwise; a radio that follows another
        on the port under the same name starts its log afresh."""
        radio = self.stage.start_radio(
            port_no, self.options.civsim, self.work / (files or f"radio-com{port_no}"), *civsim_args, link=link
        )
        print(f"  civsim (pid {radio.process.pid}) is COM{port_no} on {radio.pty}", flush=True)
        return radio

    def tell_radio(self, port_no, line):
        """One control line to the radio on COM<port_no> (freq HZ, mode N F, off, on, fault ...)."""
        self.radios[port_no].tell(line)

    def radio_log(self, port_no):
        """The log of COM<port_no>'s line (radios.RadioLog)."""
        return self.radios[port_no].log

    def bytes_sent_to(self, port_no):
        """Everything the program has written to COM<port_no> so far."""
        return self.radio_log(port_no).sent()

    def watch_port_opens(self):
        """Records, in the order they happen, the opens of the radios' ptys from
        now on (see PortOpenWatch)."""
        watch = PortOpenWatch({port_no: radio.pty for port_no, radio in self.radios.items()})
        self.open_watches.append(watch)
        return watch

    def port_files(self, port_no):
        """The open files of COM<port_no>'s pty, as {pid: how many}, in every
        process but the radios' civsims. Under Wine each handle of the port is
        one open file of the pty in the wineserver, and another in the program
        once it has used the handle."""
        pty = self.radios[port_no].pty
        radios = {radio.process.pid for radio in self.radios.values()}
        files = {}
        for fd_dir in Path("/proc").glob("[0-9]*/fd"):
            if int(fd_dir.parent.name) in radios:
                continue
            try:
                count = sum(1 for fd in fd_dir.iterdir() if os.readlink(fd) == pty)
            except OSError:  # a process that ended, or one of another user
                continue
            if count:
                files[int(fd_dir.parent.name)] = count
        return files

    def port_held(self, port_no):
        """Whether the program holds COM<port_no> open: a process other than the
        radio's civsim has its pty open."""
        return bool(self.port_files(port_no))

    def held_ports(self):
        return [port_no for port_no in sorted(self.radios) if self.port_held(port_no)]

    # Wine's session.

    def restart_wine_session(self):
        """Ends the prefix's Wine session (wineserver -k) and starts the next, as a
        user's next `wine` does; its mount manager makes the COM links from the
        registry, and they are left as it makes them. The serving driver, a
        Wine program too, comes back with the next command."""
        self.ui.stop()
        self.stage.restart_wine_session()
        print(f"  a new Wine session, wineserver pid {self.wineserver.pid}", flush=True)

    # The program.

    def start_polling(self, named_as=None):
        """The usual start: the saved file of an IC-7600 on COM3, that radio as
        civsim starts it, and the program polling it (started under the path
        `named_as` if given)."""
        self.install_config()
        self.start_radio(3)
        self.start_pcat(named_as)
        self.wait("frequency", "text", frequency_text(self.civ.start_radio.hz))
        self.wait("mode", "text", self.civ.mode_label(self.civ.start_radio.mode))

    def start_pcat(self, named_as=None):
        self.check_com_links("the prefix's COM ports are the scenario's own")
        self.pcat = self.stage.start_program(named_as or self.exe, cwd=self.app_dir, name="PCat.exe")
        print(f"PCat.exe started, pid {self.pcat.pid}", flush=True)
        caption = self.driver_value("wait-window", "TFCat", str(WINDOW_START_S * 1000), key="caption")
        print(f"  main window up, caption {caption!r}", flush=True)
        check_wineserver(self.wineserver)
        self.check_com_links("with the program up, the COM ports are still the scenario's own")

    def start_pcat_again(self):
        """The user's next start of PCat.exe from its folder, right after a
        close, while the closed copy's process may still be ending (it stays
        among the processes stopped at clean-up); returns the closed copy."""
        closed = self.pcat
        self.pcat = self.stage.start_program(self.exe, cwd=self.app_dir, name="PCat.exe")
        print(f"PCat.exe started again, pid {self.pcat.pid}", flush=True)
        return closed

    def check_com_links(self, what):
        links = com_links(self.prefix)
        check(links == [f"com{n}" for n in sorted(self.radios)], f"{what}: {links}")

    def start_copy(self, exe, named_as=None):
        """A further copy of PCat.exe, started from its own folder (the first
        copy's, or another), under the path `named_as` if given (a Windows
        path through another drive letter, say); returns its process, stopped
        at clean-up."""
        process = self.stage.start_program(named_as or exe, cwd=exe.parent, name=f"PCat.exe in {exe.parent.name}")
        print(f"PCat.exe started in {exe.parent}, pid {process.pid}", flush=True)
        return process

    def wait_for_exit(self, what, timeout_s=PROCESS_END_S):
        try:
            code = self.pcat.wait(timeout=timeout_s)
        except subprocess.TimeoutExpired:
            raise CheckFailed(f"{what}: PCat.exe still running after {timeout_s} s")
        print(f"  ok: {what}: PCat.exe ended (exit code {code})", flush=True)

    def hold_file(self, path, writing=False):
        """Another program opens the file and holds it until release_file:
        a reader letting others read it but not write it, or (writing) a
        writer letting others read and write it."""
        how = ("writing",) if writing else ()
        holder = self.start_driver("hold-file", self.windows_path(path), *how)
        answer = holder.stdout.readline().strip()
        what = "open for writing, others free to read and write" if writing else "open, writers shut out"
        check(answer == "held=1", f"another program holds {Path(path).name} {what} ({answer!r})")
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
        subprocess.run(["chattr", "+i", str(path)], check=True, timeout=UNFREEZE_S)
        self.immutable.append(path)

    # The UI driver.

    def start_driver(self, *args):
        """A driver command that runs alongside the scenario (watch, hold-file).
        Stopped at clean-up."""
        process = start_driver_command(self.options.driver, self.env, *args)
        return self.stage.track(process, f"ui_driver {args[0]}")

    def watch_labels(self, ms):
        """Starts sampling frequency and mode for ms milliseconds; labels_seen()
        of the returned process gives every pair the window showed."""
        return self.start_driver("watch", str(ms))

    @staticmethod
    def labels_seen(watch, timeout_s=DRIVER_LIMIT_S):
        """Every (frequency, mode) the watch saw, in order; ends the watch if it still runs."""
        if watch.poll() is None:
            watch.terminate()
        out, _ = watch.communicate(timeout=timeout_s)
        return [labels for labels in map(watched_labels, out.splitlines()) if labels]

    def driver(self, *args, limit_s=DRIVER_LIMIT_S):
        """Runs one command on the session's serving driver; returns its lines
        as (key, value) pairs.

        A driver command that fails says why in an "error=" line. A driver
        that ends before its answer is complete is replaced by a fresh one
        for the next command; a reading command is run once more on it, as it
        changes nothing; any other fails the check, since it may or may not
        have acted. A driver that gives no full answer within limit_s is
        stopped and the check fails."""
        command = " ".join(args)
        attempts = (1, 2) if args and args[0] in READING_COMMANDS else (2,)
        for attempt in attempts:
            try:
                code, lines = self.ui.ask(args, limit_s)
                break
            except DriverLost as lost:
                self.ui.stop()
                if attempt == 2 or isinstance(lost, DriverHung):
                    raise CheckFailed(f"ui_driver {command}: {lost}")
                print(f"  ui_driver {command}: {lost}; once more on a fresh driver", flush=True)
        pairs = [tuple(line.split("=", 1)) if "=" in line else (line, "") for line in lines]
        if code != 0:
            errors = self.ui.errors()
            raise CheckFailed(
                f"ui_driver {command} ended with code {code}: {lines}"
                + (f", stderr: {errors}" if errors and code == 2 else "")
            )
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

    def error_box(self, timeout_s=BOX_S):
        """Waits for an error box; returns (title, text). The driver writes a
        line break of the text as a backslash and an n, turned back here."""
        box = dict(self.driver("error-box", str(timeout_s * 1000)))
        text = box.get("text")
        return box.get("title"), text.replace("\\n", "\n") if text is not None else None

    def labels(self):
        """(frequency, mode) as the main window shows them."""
        texts = dict(self.driver("main"))
        return texts.get("frequency"), texts.get("mode")

    def geometry(self, name):
        """(left, top, width, height) of a window and (width, height) of its client area."""
        lines = dict(self.driver("geometry", name))
        outer = tuple(int(v) for v in lines["window"].split(","))
        client = tuple(int(v) for v in lines["client"].split(","))
        return outer, client

    # The screen.

    def screenshot(self, part=None, pointer=False):
        """The screen as <artifacts>/<scenario>.png, or <scenario>-<part>.png;
        with `pointer`, the pointer where it is, drawn in."""
        artifacts = Path(self.options.artifacts)
        artifacts.mkdir(parents=True, exist_ok=True)
        target = artifacts / (f"{self.name}-{part}.png" if part else f"{self.name}.png")
        screenshot(self.display, target, pointer)
        print(f"  screenshot {target}", flush=True)

    def cover_and_uncover(self, name, ms, client_only=False):
        """Covers the window `name` for ms, uncovers it; "same" when it is
        drawn as before within half a second, else "differs <pixels>". With
        client_only, the part below the title bar and menu: the caption may
        change meanwhile (the search's progress)."""
        outer, client = self.geometry(name)
        if client_only:
            left, top, width, height = outer
            outer = (left, top + height - client[1], width, client[1])
        return cover_and_uncover(self.display, outer, ms)

    def park_pointer(self):
        """The pointer off every window, where no hint comes up."""
        park_pointer(self.display)


def centre(rect):
    return (rect[0] + rect[2] / 2, rect[1] + rect[3] / 2)
