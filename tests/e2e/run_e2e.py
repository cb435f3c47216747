#!/usr/bin/env python3
"""End-to-end scenarios: the real PCat.exe under Wine on a private Xvfb,
driven by ui_driver.exe, checking window texts and the files beside the
program.

  run_e2e.py list                      the scenario names, one a line
  run_e2e.py boot  --prefix-template DIR
                                       boots the Wine prefix that every scenario copies
  run_e2e.py clean --prefix-template DIR
                                       deletes it again
  run_e2e.py scenario NAME --prefix-template DIR --exe PCat.exe
             --driver ui_driver.exe --artifacts DIR [--civsim PATH]
                                       runs one scenario in its own temporary folder

ctest runs them with label "e2e" (one test per scenario; the boot and clean
commands are the fixture around them), after the windows preset is built:

  ctest --preset native -L e2e                 every scenario
  ctest --preset native -R 'e2e\.about_box'    one, with the prefix fixture

A scenario gets a copy of PCat.exe in a temporary folder, a copy of the
booted prefix with no COM port in it, and its own Xvfb display. Everything it
starts is stopped by its process id (Wine by its prefix's wineserver), also
when a check fails, and the temporary folder is deleted. Each scenario saves
a screenshot of the screen as <artifacts>/<name>.png.
"""

import argparse
import ctypes
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
from pathlib import Path

REPO = Path(__file__).resolve().parents[2]
WINE_ENV = REPO / "scripts" / "wine-env"
WINE_FONTS = Path("/usr/share/wine/fonts")  # from the fonts-wine package
EXPORT_FILE = "zuzavo.mem"
SCREEN = (1024, 768)
SCENARIO_LIMIT_S = 100  # the run stops itself, cleaning up, well before ctest's time-out (180 s)
DRIVER_LIMIT_S = 50
STOP_SIGNALS = (signal.SIGTERM, signal.SIGINT, signal.SIGHUP)

# The menu bar as the user sees it: Config is hidden, so the "Menu" menu
# holds only the separator and Exit.
EXPECTED_MENU = [
    ("menu", "Menu"),
    ("item", "Menu/-"),
    ("item", "Menu/Exit"),
    ("menu", "Help"),
    ("item", "Help/About"),
]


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
        stop_process(self.wineserver, "wineserver")
        for civsim in self.civsims:
            stop_process(civsim, "civsim")
        stop_process(self.xvfb, "Xvfb")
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
        """A civsim transceiver linked as COM<port_no> of the prefix."""
        link = self.prefix / "dosdevices" / f"com{port_no}"
        civsim = subprocess.Popen([self.options.civsim, "--link", str(link), *civsim_args],
                                  stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                                  preexec_fn=die_with_parent)
        self.civsims.append(civsim)
        self.radio_links.append(link.name)
        pty = civsim.stdout.readline().strip()
        check(pty and link.is_symlink(), f"civsim (pid {civsim.pid}) is COM{port_no} on {pty}")
        return civsim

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


def geometry(session, name):
    """(left, top, width, height) of a window and (width, height) of its client area."""
    lines = dict(session.driver("geometry", name))
    outer = tuple(int(v) for v in lines["window"].split(","))
    client = tuple(int(v) for v in lines["client"].split(","))
    return outer, client


def centre(rect):
    return (rect[0] + rect[2] / 2, rect[1] + rect[3] / 2)


# The scenarios. Each gets a running session and raises CheckFailed on a fault.

def scenario_window_comes_up(s):
    s.start_pcat()
    texts = dict(s.driver("main"))
    check(texts.get("caption") == "CAT", f"caption is 'CAT' ({texts.get('caption')!r})")
    check(texts.get("LF") == "000.000,000", f"LF shows 000.000,000 ({texts.get('LF')!r})")
    check(texts.get("LReadMode") == "Mode", f"LReadMode shows Mode ({texts.get('LReadMode')!r})")
    menu = s.driver("menu")
    check(menu == EXPECTED_MENU, f"menu bar is Menu (-, Exit) and Help (About), no Config: {menu}")
    outer, client = geometry(s, "TFCat")
    check(client == (302, 60), f"client area is 302 x 60 ({client})")
    x, y = centre(outer)
    check(abs(x - SCREEN[0] / 2) <= 1 and abs(y - SCREEN[1] / 2) <= 1, f"window centred on the desktop ({outer})")
    for control, prop, value in [("RBCatStart", "checked", "1"), ("RBCatStop", "checked", "0"),
                                 ("RBFoxStart", "checked", "1"), ("RBFoxStop", "checked", "0"),
                                 ("GrBCat", "text", "CAT"), ("GrBFox", "text", "Fox"), ("LMode", "text", "Mode:"),
                                 ("RBCatStart", "text", "ON"), ("RBCatStop", "text", "OFF"),
                                 ("GrBFox", "enabled", "1")]:
        check(s.get(control, prop) == value, f"{control} {prop} is {value!r}")
    for window_class, caption in [("TFConfig", "Config"), ("TFAbout", "About")]:
        check(s.get(window_class, "exists") == "1" and s.get(window_class, "visible") == "0",
              f"{window_class} exists, hidden")
        check(s.get(window_class, "text") == caption, f"{window_class} is captioned {caption!r}")
    s.screenshot()


def scenario_cat_switch_fox_group(s):
    s.start_pcat()
    s.driver("click", "RBCatStop")
    s.wait("RBCatStop", "checked", "1")
    for control in ("GrBFox", "RBFoxStart", "RBFoxStop"):
        s.wait(control, "enabled", "0")
    s.screenshot()
    s.driver("click", "RBCatStart")
    s.wait("RBCatStart", "checked", "1")
    for control in ("GrBFox", "RBFoxStart", "RBFoxStop"):
        s.wait(control, "enabled", "1")
    check(s.get("RBFoxStart", "checked") == "1", "Fox stays ON")


def scenario_fox_off_deletes_export(s):
    export = s.file(EXPORT_FILE)
    export.write_bytes(b"left from an earlier run")
    s.start_pcat()
    check(export.exists(), f"{EXPORT_FILE} is still there while Fox is ON")
    s.driver("click", "RBFoxStop")
    s.wait("RBFoxStop", "checked", "1")
    check(s.wait_until_gone(export), f"Fox OFF deleted {EXPORT_FILE}")
    s.screenshot()
    check(s.pcat.poll() is None, "the program runs on")
    check(sorted(p.name for p in s.app_dir.iterdir()) == ["PCat.exe"], "no other file beside the program")


def scenario_about_box(s):
    s.start_pcat()
    s.driver("command", "About1")
    about = dict(s.driver("about"))
    check(about.get("title") == "About", f"About box titled 'About' ({about.get('title')!r})")
    check(about.get("LVer") == "", f"LVer shows entry 0 of the table, empty while nothing was read ({about.get('LVer')!r})")
    check(about.get("LCall") == "N0CALL", f"LCall is N0CALL ({about.get('LCall')!r})")
    check(about.get("LName") == "PCat developers", f"LName is 'PCat developers' ({about.get('LName')!r})")
    outer, _ = geometry(s, "TFAbout")
    main_outer, _ = geometry(s, "TFCat")
    check(outer[2:] == (230, 104), f"About box is 230 x 104 ({outer})")
    (x, y), (main_x, main_y) = centre(outer), centre(main_outer)
    check(abs(x - main_x) <= 1 and abs(y - main_y) <= 1,
          f"About box centred over the main window ({outer} over {main_outer})")
    check(s.get("TFCat", "enabled") == "0", "the main window takes no input meanwhile")
    first = s.get("TFAbout", "handle")
    s.screenshot()
    s.driver("close", "TFAbout")
    s.wait("TFAbout", "visible", "0")
    s.wait("TFCat", "enabled", "1")
    s.driver("command", "About1")
    s.driver("about")
    check(s.get("TFAbout", "handle") == first, "the same window opens the second time")
    s.driver("close", "TFAbout")
    s.wait("TFAbout", "visible", "0")
    check(s.pcat.poll() is None, "the program runs on")


def scenario_menu_exit(s):
    export = s.file(EXPORT_FILE)
    export.write_bytes(b"left from an earlier run")
    s.start_pcat()
    s.driver("click", "RBCatStop")  # Exit while CAT is OFF takes the same road
    s.wait("GrBFox", "enabled", "0")
    s.screenshot()
    s.driver("command", "Exit2")
    s.wait_for_exit("Menu, Exit")
    check(not export.exists(), f"{EXPORT_FILE} deleted on the way out")


def scenario_close_box(s):
    export = s.file(EXPORT_FILE)
    export.write_bytes(b"left from an earlier run")
    s.start_pcat()
    s.screenshot()
    s.driver("close", "TFCat")
    s.wait_for_exit("the close box")
    check(not export.exists(), f"{EXPORT_FILE} deleted on the way out")


def scenario_close_box_without_export(s):
    s.start_pcat()
    s.screenshot()
    s.driver("close", "TFCat")
    s.wait_for_exit("the close box")
    check(sorted(p.name for p in s.app_dir.iterdir()) == ["PCat.exe"], "nothing left beside the program")


SCENARIOS = {
    "window_comes_up": scenario_window_comes_up,
    "cat_switch_fox_group": scenario_cat_switch_fox_group,
    "fox_off_deletes_export": scenario_fox_off_deletes_export,
    "about_box": scenario_about_box,
    "menu_exit": scenario_menu_exit,
    "close_box": scenario_close_box,
    "close_box_without_export": scenario_close_box_without_export,
}


# Commands.

def boot(options):
    template = Path(options.prefix_template)
    run_bounded([WINE_ENV, "destroy", template], timeout_s=60)
    started = time.monotonic()
    subprocess.run([WINE_ENV, "boot", template], check=True, timeout=200)  # wine-env bounds wineboot to 180 s
    # Wine draws the title bars itself (there is no window manager on Xvfb),
    # so screenshots show captions and close boxes.
    subprocess.run(["wine", "reg", "add", r"HKCU\Software\Wine\X11 Driver", "/v", "Decorated", "/d", "N", "/f"],
                   env=wine_environment(template), check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=60)
    # Debian's Wine does not load the fonts of its data folder (MS Sans Serif,
    # Marlett for the title-bar buttons); from the Windows font folder it does.
    fonts = template / "drive_c" / "windows" / "Fonts"
    for font in WINE_FONTS.glob("*"):
        shutil.copy2(font, fonts / font.name)
    # The registry reaches its files when the wineserver ends.
    subprocess.run([WINE_ENV, "kill", template], check=True, timeout=40)
    subprocess.run([WINE_ENV, "strip-com", template], check=True, timeout=30)
    print(f"prefix booted in {time.monotonic() - started:.1f} s: {template}")
    return 0


def clean(options):
    run_bounded([WINE_ENV, "destroy", options.prefix_template], timeout_s=50)  # ctest allows 60 s
    return 0


def run_scenario(options):
    for path, what in [(options.exe, "PCat.exe"), (options.driver, "ui_driver.exe")]:
        if not Path(path).is_file():
            print(f"{what} is missing at {path}: build the windows preset first (make build)", file=sys.stderr)
            return 1
    if not (Path(options.prefix_template) / "system.reg").is_file():
        print(f"no booted prefix at {options.prefix_template}: run the boot command first", file=sys.stderr)
        return 1
    scenario = SCENARIOS[options.name]

    def stop(signum, _frame):
        hold_signals()  # one stop is enough: a second signal must not cut the clean-up short
        raise Stop(f"stopped by signal {signum}" if signum != signal.SIGALRM else
                   f"scenario took longer than {SCENARIO_LIMIT_S} s")

    for signum in (*STOP_SIGNALS, signal.SIGALRM):
        signal.signal(signum, stop)
    signal.alarm(SCENARIO_LIMIT_S)
    started = time.monotonic()
    try:
        with Session(options.name, options) as session:
            print(f"scenario {options.name} in {session.work}", flush=True)
            scenario(session)
    except (CheckFailed, Stop, subprocess.SubprocessError) as failure:
        print(f"FAILED: {options.name}: {failure}", flush=True)
        return 1
    finally:
        signal.alarm(0)
    print(f"passed: {options.name} in {time.monotonic() - started:.1f} s")
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("command", choices=["list", "boot", "clean", "scenario"])
    parser.add_argument("name", nargs="?", choices=list(SCENARIOS))
    parser.add_argument("--prefix-template")
    parser.add_argument("--exe")
    parser.add_argument("--driver")
    parser.add_argument("--artifacts")
    parser.add_argument("--civsim")
    options = parser.parse_args()
    # Wine takes only an absolute prefix path.
    for field in ("prefix_template", "exe", "driver", "artifacts", "civsim"):
        if getattr(options, field):
            setattr(options, field, Path(getattr(options, field)).resolve())
    if options.command == "list":
        print("\n".join(SCENARIOS))
        return 0
    if not options.prefix_template:
        parser.error("--prefix-template is needed")
    if options.command == "boot":
        return boot(options)
    if options.command == "clean":
        return clean(options)
    if not (options.name and options.exe and options.driver and options.artifacts):
        parser.error("scenario needs NAME, --exe, --driver and --artifacts")
    return run_scenario(options)


if __name__ == "__main__":
    sys.exit(main())
