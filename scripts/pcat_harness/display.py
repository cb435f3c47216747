"""The X display: a private Xvfb, and what the harness asks of X through its
one X client (xclient.py): the pointer parked, windows seen mapped."""

import os
import subprocess
import time
from pathlib import Path

from .budgets import SCREENSHOT_S, X_CLIENT_S
from .checks import wait_until
from .processes import LineCollector, StageError, stop_process
from .signals import die_with_parent

# Debian's interpreter, which Debian's python3-xlib is installed for, runs the X client.
X_CLIENT = ["/usr/bin/python3", "-m", f"{__package__}.xclient"]
SCRIPTS = Path(__file__).resolve().parents[1]


def start_xvfb(width, height, preexec_fn=die_with_parent):
    """A private Xvfb on a free display; returns (process, display name)."""
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{width}x{height}x24", "-nolisten", "tcp"],
        pass_fds=[write_end],
        stdout=subprocess.DEVNULL,
        stderr=subprocess.DEVNULL,
        preexec_fn=preexec_fn,
    )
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

    Through X itself: Wine's own SetCursorPos wants a pointer grab and may
    refuse. Call it once the display has been in use for a while: a warp
    right after Xvfb's start may be undone when the server centres its
    pointer, so screenshot() parks it again. Returns whether the pointer had
    to be moved."""
    try:
        result = subprocess.run(
            [*X_CLIENT, "park", display], cwd=SCRIPTS, capture_output=True, text=True, timeout=X_CLIENT_S
        )
    except (OSError, subprocess.SubprocessError) as failure:
        raise StageError(f"cannot park the pointer of display {display}: {failure}")
    if result.returncode != 0:
        raise StageError(f"cannot park the pointer of display {display}: {result.stderr.strip()}")
    return result.stdout.strip() == "moved"


def cover_and_uncover(display, rect, ms):
    """Covers rect (left, top, width, height) with a window of the X client's
    own for ms, then uncovers it; "same" when the screen there shows what it
    showed before once its owner has had half a second to draw it, else
    "differs <pixels>"."""
    cover_s = ms / 1000 + X_CLIENT_S
    try:
        result = subprocess.run(
            [*X_CLIENT, "cover", display, *map(str, rect), str(ms)],
            cwd=SCRIPTS,
            capture_output=True,
            text=True,
            timeout=cover_s,
        )
    except (OSError, subprocess.SubprocessError) as failure:
        raise StageError(f"cannot cover part of display {display}: {failure}")
    if result.returncode != 0:
        raise StageError(f"cannot cover part of display {display}: {result.stderr.strip()}")
    return result.stdout.strip()


def screenshot(display, target, pointer=False):
    """The whole screen as a PNG; the file is replaced in one step, so a
    viewer never finds it half written. The pointer is parked first; with
    `pointer` it stays where it is and is drawn in, as a user sees it (X
    leaves it out of what it gives of the screen)."""
    target = Path(target)
    partial = target.with_name(target.name + ".part")
    if not pointer and park_pointer(display):
        time.sleep(0.5)  # a tool tip the pointer had called up goes once the pointer has left
    subprocess.run(
        ["import", "-display", display, "-window", "root", f"png:{partial}"],
        check=True,
        timeout=SCREENSHOT_S,
        stdout=subprocess.DEVNULL,
        stderr=subprocess.DEVNULL,
    )
    if pointer:
        draw_pointer(display, partial)
    os.replace(partial, target)


def draw_pointer(display, shot):
    """Draws the pointer, as the X server shows it now, into the PNG `shot`."""
    image = shot.with_name(shot.name + ".pointer.pam")
    try:
        result = subprocess.run(
            [*X_CLIENT, "pointer", display, str(image)],
            cwd=SCRIPTS,
            capture_output=True,
            text=True,
            timeout=X_CLIENT_S,
        )
        if result.returncode != 0:
            raise StageError(f"cannot read the pointer of display {display}: {result.stderr.strip()}")
        left, top = result.stdout.split()
        subprocess.run(
            [
                "convert",
                f"png:{shot}",
                f"pam:{image}",
                "-geometry",
                f"{int(left):+d}{int(top):+d}",
                "-composite",
                f"png:{shot}",
            ],
            check=True,
            timeout=SCREENSHOT_S,
            stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL,
        )
    except (OSError, subprocess.SubprocessError, ValueError) as failure:
        raise StageError(f"cannot draw the pointer into {shot}: {failure}")
    finally:
        image.unlink(missing_ok=True)


class WindowMapWatch:
    """The times (monotonic ms) and names at which top-level windows are
    mapped on the display: the moment a window appears on screen."""

    def __init__(self, display):
        self.process = subprocess.Popen(
            [*X_CLIENT, "maps", display],
            cwd=SCRIPTS,
            stdout=subprocess.PIPE,
            stderr=subprocess.PIPE,
            text=True,
            preexec_fn=die_with_parent,
        )
        if self.process.stdout.readline().strip() != "ready":
            stop_process(self.process, "X client")
            raise StageError(f"cannot watch display {display}: {self.process.stderr.read().strip()}")
        self.maps = LineCollector(self.process, self.parse)

    @staticmethod
    def parse(line):
        at, _, name = line.partition(" ")
        return float(at), name

    def first_map(self, name_prefix, since_ms, timeout_s):
        """When the first window whose name starts with name_prefix was mapped, since since_ms."""
        return wait_until(
            lambda: next(
                (at for at, name in list(self.maps.items) if at >= since_ms and name.startswith(name_prefix)), None
            ),
            f"a window named {name_prefix!r} on screen",
            timeout_s,
            period_s=0.01,
        )

    def running(self):
        return [(self.process, "X client")]

    def close(self):
        stop_process(self.process, "X client")
        self.maps.join(5)
