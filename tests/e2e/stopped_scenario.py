"""The scenario test_harness_faults.py runs in a pytest of its own and has
stopped by its time limit once everything is up. No test module by its name:
only a run that names it collects it."""

import os
import signal

import pytest

from pcat_harness.checks import CheckFailed, check
from pcat_harness.texts import caption

BACKSTOP_S = 60  # the scenario's limit, should the stop below never come
STOP_AFTER_S = 2  # once everything is up: the limit expires, as after a long hang
HUNG_DRIVER_LIMIT_S = 2  # the limit of the command a driver that hangs is given
NEVER_MS = 600_000  # a wait past every limit above: only a stop ends it


def fails_its_check(command):
    try:
        command()
    except CheckFailed as failure:
        return str(failure)
    return None


@pytest.mark.timeout(BACKSTOP_S)
def test_harness_faults(s):
    s.start_polling()
    os.kill(s.ui.process.pid, signal.SIGKILL)
    check(s.get("TFCat", "text") == caption("IC7600", 3), "a reading command runs again on a fresh driver")
    os.kill(s.ui.process.pid, signal.SIGKILL)
    s.ui.process.wait()  # gone before the command is written, this time
    failure = fails_its_check(lambda: s.driver("click", "cat-off"))
    check(failure and "ended" in failure, f"a click the dead driver may or may not have made fails: {failure}")
    check(s.get("cat-on", "checked") == "1", "and the next command has a driver again")
    failure = fails_its_check(
        lambda: s.driver("wait", "frequency", "text", "never shown", str(NEVER_MS), limit_s=HUNG_DRIVER_LIMIT_S)
    )
    check(
        failure and "no full answer" in failure and s.ui.process is None,
        f"a driver that does not answer in time is stopped, failing the check: {failure}",
    )
    s.watch_labels(NEVER_MS)
    signal.alarm(STOP_AFTER_S)  # pytest-timeout's alarm, brought forward
    s.driver("wait", "frequency", "text", "never shown", str(NEVER_MS), limit_s=BACKSTOP_S)
