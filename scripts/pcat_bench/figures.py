"""Figures from what the bench watched: percentiles, CPU time, cycle periods."""

import math
import os
import time
from pathlib import Path


def percentile(values, fraction):
    """The nearest-rank percentile."""
    ordered = sorted(values)
    return ordered[max(0, math.ceil(fraction * len(ordered)) - 1)]


def cpu_seconds(pid):
    """User plus system time of a process so far, from /proc/<pid>/stat."""
    fields = Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


class CpuMeter:
    """Percent of one core that each process used between start and stop."""

    def __init__(self, pids):
        self.pids = pids
        self.started = None
        self.before = None
        self.percent = None

    def start(self):
        self.before = {name: cpu_seconds(pid) for name, pid in self.pids.items()}
        self.started = time.monotonic()

    def stop(self):
        elapsed = time.monotonic() - self.started
        self.percent = {name: 100 * (cpu_seconds(pid) - self.before[name]) / elapsed for name, pid in self.pids.items()}
        return self.percent


def periods_between(times, start_ms=None, end_ms=None):
    chosen = [t for t in times if (start_ms is None or t >= start_ms) and (end_ms is None or t <= end_ms)]
    return [b - a for a, b in zip(chosen, chosen[1:])]
