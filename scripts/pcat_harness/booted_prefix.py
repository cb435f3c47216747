"""The booted Wine prefix every end-to-end scenario copies: its boot and its
removal, each refusing to start when its caller would kill it first."""

import sys
import time
from pathlib import Path

from .budgets import BOOT_WORST_S, CLEAN_WORST_S, refusal
from .wine import boot_prefix, destroy_prefix


def refused(worst_s, killed_after, what):
    """Whether a run that may take worst_s must not start, because its caller
    kills it after killed_after (None: never); says why."""
    reason = refusal(worst_s, killed_after, what)
    if reason:
        print(reason, file=sys.stderr)
    return reason is not None


def boot(template, killed_after=None):
    """Boots the prefix at `template`; 0, or 2 when refused."""
    if refused(BOOT_WORST_S, killed_after, "the prefix's boot"):
        return 2
    started = time.monotonic()
    boot_prefix(Path(template), wine_draws_frames=True)  # no window manager on Xvfb
    print(f"prefix booted in {time.monotonic() - started:.1f} s: {template}")
    return 0


def remove(template, killed_after=None):
    """Removes the prefix at `template`; 0, or 2 when refused."""
    if refused(CLEAN_WORST_S, killed_after, "the prefix's removal"):
        return 2
    destroy_prefix(template)
    return 0
