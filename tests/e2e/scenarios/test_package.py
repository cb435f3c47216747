"""The release zip as a user meets it: unpacked into a folder of its own, its
PCat.exe started there for the first time. Run with --exe naming the zip
(the session unpacks it), and skipped otherwise; ctest runs it as
dist.unpacked_package."""

import pytest

from pcat_harness.checks import check

from .common import CAPTION, RADIO, RADIO_PORT

PACKAGE_FILES = ["PCat.exe", "README.txt"]


@pytest.mark.release_zip
def test_unpacked_package(s):
    check(s.files_beside_program() == PACKAGE_FILES, f"the folder holds what the zip held: {s.files_beside_program()}")
    s.start_radio(RADIO_PORT, "--model", RADIO, "--freq", "14150000", "--mode", "1", "--filter", "1")
    s.start_pcat()
    s.wait("TFCat", "text", CAPTION)  # the first start's search found the radio
    s.wait("frequency", "text", "014.150,000")
    s.wait("mode", "text", s.civ.mode_label(1))
    s.screenshot()
    s.driver("close", "TFCat")
    s.wait_for_exit("the close box")
    left = s.files_beside_program()
    config, report = s.config_file.name, s.report_file.name
    check(
        left == sorted(PACKAGE_FILES + [config, report]),
        f"beside the zip's files only {config} and the search's {report} are left: {left}",
    )
