"""The three windows as designed at 96 DPI: where each control sits, how big
it is and the height of its font. One home for the scenarios that check the
windows (test_main_window, test_config_dialog, test_dpi)."""

from collections import namedtuple

FONT_FACE = "MS Sans Serif"

# A control of the design: its place and size in the client area, its font's character
# height, and whether it is a label sized by its text (which takes the width of its text;
# the width given is the design's).
Control = namedtuple("Control", "left top width height font sized_by_text")

MAIN_DESIGN = {
    "frequency": Control(72, 8, 154, 27, 24, False),
    "mode-caption": Control(76, 40, 45, 17, 15, False),
    "mode": Control(124, 40, 36, 17, 15, True),  # the width of the mode shown
    "cat-group": Control(4, 0, 65, 57, 11, False),
    "cat-on": Control(12, 16, 49, 17, 11, False),
    "cat-off": Control(12, 32, 49, 17, 11, False),
    "export-group": Control(232, 0, 65, 57, 11, False),
    "export-on": Control(240, 16, 49, 17, 11, False),
    "export-off": Control(240, 32, 49, 17, 11, False),
}
ABOUT_DESIGN = {
    "version": Control(16, 16, 49, 13, 11, True),
    "call-sign": Control(16, 32, 33, 13, 11, True),
    "authors": Control(16, 48, 91, 13, 11, True),
    "picture": Control(128, 8, 81, 57, 11, False),
}
CONFIG_DESIGN = {
    "model-caption": Control(8, 8, 24, 20, 16, True),
    "model": Control(40, 8, 81, 21, 11, False),
    "cat-port-caption": Control(8, 32, 32, 20, 16, True),
    "cat-port": Control(48, 32, 73, 21, 11, False),
    "ptt-port-caption": Control(8, 56, 32, 20, 16, True),
    "ptt-port": Control(48, 56, 73, 21, 11, False),
    "found-ports-caption": Control(128, 8, 56, 16, 13, True),
    "found-ports": Control(128, 24, 65, 49, 11, False),
    "ok": Control(40, 88, 57, 25, 11, False),
    "exit-button": Control(112, 88, 57, 25, 11, False),
}
# The About box and the dialog are designed by outer size; the main window by its client area.
DESIGN_OUTER = {"TFAbout": (230, 104), "TFConfig": (218, 160)}
# Client areas at 96 DPI: the main window's as designed, the others' what Wine's frames leave of
# their outer size at 96 DPI.
DESIGN_CLIENT = {"TFCat": (302, 60), "TFAbout": (224, 79), "TFConfig": (210, 133)}
PICTURE = (77, 50)  # the About picture's natural size


def font_name(control):
    """A control's font as the driver names it: face/character height."""
    return f"{FONT_FACE}/{control.font}"
