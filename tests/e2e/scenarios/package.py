"""The release zip as a user meets it: unpacked into a folder of its own, its
PCat.exe started there for the first time. Run with --exe naming the zip
(the session unpacks it); ctest runs it as dist.unpacked_package."""

from e2e_session import CONFIG_FILE, check

from .user_flows import CAPTION

PACKAGE_FILES = ["PCat.exe", "README.txt"]


def folder(s):
    return sorted(p.name for p in s.app_dir.iterdir())


def scenario_unpacked_package(s):
    check(folder(s) == PACKAGE_FILES, f"the folder holds what the zip held: {folder(s)}")
    s.start_radio(3, "--model", "IC7600", "--freq", "14150000", "--mode", "1", "--filter", "1")
    s.start_pcat()
    s.wait("TFCat", "text", CAPTION)  # the first start's search found the radio
    s.wait("LF", "text", "014.150,000")
    s.wait("LReadMode", "text", "USB")
    s.screenshot()
    s.driver("close", "TFCat")
    s.wait_for_exit("the close box")
    left = folder(s)
    check(left == sorted(PACKAGE_FILES + [CONFIG_FILE]), f"beside the zip's files only {CONFIG_FILE} is left: {left}")


SCENARIOS = {
    "unpacked_package": scenario_unpacked_package,
}
