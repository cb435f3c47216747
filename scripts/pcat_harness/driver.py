"""The UI driver's client: one ui_driver.exe per run, serving commands on its
standard input (ui_driver serve), so that Wine starts once, not once a query;
and driver commands that run alongside (watch, follow, hold-file)."""

import os
import select
import subprocess

from .checks import TimedOut, wait_until
from .processes import stop_processes
from .wine import start_wine_program

# Driver commands that change nothing in the program, so running one twice is harmless.
READING_COMMANDS = {
    "wait-window",
    "wait-gone",
    "wait-hidden",
    "main",
    "menu",
    "get",
    "wait",
    "error-box",
    "about",
    "geometry",
    "tab-order",
    "layout",
    "error-boxes",
    "windows",
}


class DriverLost(Exception):
    """The serving driver ended, or gave no full answer in time."""


class DriverEnded(DriverLost):
    pass


class DriverHung(DriverLost):
    pass


class ServingDriver:
    END = b"@end="

    def __init__(self, exe, env, log_path):
        self.exe = exe
        self.env = env
        self.log_path = log_path
        self.process = None
        self.pending = b""

    def start(self):
        with open(self.log_path, "ab") as log:
            self.process = start_wine_program(
                self.exe, self.env, "serve", stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=log
            )
        self.pending = b""
        print(f"ui_driver serving, pid {self.process.pid}", flush=True)

    def ask(self, args, timeout_s):
        """Runs one command; (exit code, lines) as a run of its own would give.
        Starts the driver first if none runs."""
        if any("\t" in arg or "\n" in arg for arg in args):
            raise ValueError(f"a driver argument holds a tab or line end: {args}")
        if self.process is None:
            self.start()
        try:
            self.process.stdin.write(("\t".join(args) + "\n").encode("utf-8"))
            self.process.stdin.flush()
        except OSError as failure:
            raise DriverEnded(f"the driver (pid {self.process.pid}) ended, taking no more commands: {failure}")
        try:
            return wait_until(
                self.answer, f"no full answer from the driver (pid {self.process.pid})", timeout_s, period_s=0
            )
        except TimedOut as late:
            raise DriverHung(str(late))

    def answer(self):
        """(exit code, lines) once the answer is whole, else None after waiting a little for more."""
        whole = self.take_answer()
        if whole is None:
            stdout = self.process.stdout.fileno()
            if select.select([stdout], [], [], 0.05)[0]:
                chunk = os.read(stdout, 65536)
                if not chunk:
                    code = self.process.poll()
                    raise DriverEnded(
                        f"the driver (pid {self.process.pid}) ended" + (f", code {code}" if code is not None else "")
                    )
                self.pending += chunk
                whole = self.take_answer()
        return whole

    def take_answer(self):
        """The first whole answer in what was read, taken out of it, or None."""
        lines = self.pending.split(b"\n")[:-1]  # the last one is not whole yet
        for index, line in enumerate(lines):
            if line.startswith(self.END):
                self.pending = b"\n".join(self.pending.split(b"\n")[index + 1 :])
                text = [done.decode("utf-8").rstrip("\r") for done in lines[:index]]
                return int(line[len(self.END) :]), text
        return None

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


def start_driver_command(exe, env, *args):
    """A driver command that runs alongside the scenario (watch, follow,
    hold-file), its standard input and output pipes of text."""
    return start_wine_program(exe, env, *args, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)


def watched_labels(line):
    """(frequency, mode) from a line of the driver's watch, or None."""
    fields = dict(part.split("=", 1) for part in line.split()[1:] if "=" in part)
    return (fields["frequency"], fields.get("mode", "")) if "frequency" in fields else None
