"""The three windows on a high-DPI display (120, 144 and 192 DPI: 125 %,
150 % and 200 %): every control where the 96-DPI design puts it, scaled; inside its
window; overlapping only where the design overlaps (a group box and its
buttons); its fonts made at the scaled height, so text is drawn at full
resolution; and its text within its rectangle, also a frequency label of 1 GHz
and more. At 96 DPI the other scenarios
check the design itself; here it is checked again at 96 DPI, to the pixel.
Wine gives every monitor the one DPI of its prefix and never tells a window
that its DPI changed: the driver hands the windows that change, as Windows
does when a window moves to a monitor of another DPI, and back."""

import pytest

from pcat_harness.budgets import CONFIG_DIALOG_S
from pcat_harness.checks import CheckFailed, check
from pcat_harness.session import SCREEN

from .design import ABOUT_DESIGN, CONFIG_DESIGN, DESIGN_CLIENT, MAIN_DESIGN, PICTURE

# Room a button keeps beside its text at 96 DPI: a radio button's circle and
# the gap after it; a group box's caption stands in from the box's corner;
# a push button's frame.
BUTTON_ROOM = {"radio": 16, "group": 16, "push": 6}


def scaled(pixels, dpi):
    """As the program scales: MulDiv, rounding a half away from zero."""
    return (pixels * dpi + 48) // 96


def read_layout(s, window_class):
    """(client (w, h), {name: control}) of a window, from the driver's layout command."""
    client = None
    controls = {}
    for key, value in s.driver("layout", window_class):
        if key == "client":
            client = tuple(int(v) for v in value.split(","))
        elif key == "control":
            name, kind, visible, rect, room, face, asked, em, extent, text = value.split("|", 9)
            controls[name] = {
                "kind": kind.lower(),
                "visible": visible == "1",
                "rect": tuple(int(v) for v in rect.split(",")),
                "room": tuple(int(v) for v in room.split(",")),
                "face": face,
                "asked": int(asked),
                "em": int(em),
                "extent": tuple(int(v) for v in extent.split(",")),
                "text": text,
            }
    if client is None:
        raise CheckFailed(f"no layout of {window_class}")
    return client, controls


def near(got, wanted, dpi):
    """Scaled pixels may be one off by rounding; at 96 DPI none may move."""
    return abs(got - wanted) <= (0 if dpi == 96 else 1)


def design_rect(design, dpi):
    """A design row's rectangle at dpi as the program places it: both edges scaled."""
    left, top, width, height = design.left, design.top, design.width, design.height
    return (
        scaled(left, dpi),
        scaled(top, dpi),
        scaled(left + width, dpi) - scaled(left, dpi),
        scaled(top + height, dpi) - scaled(top, dpi),
    )


def overlaps(a, b):
    return a[0] < b[0] + b[2] and b[0] < a[0] + a[2] and a[1] < b[1] + b[3] and b[1] < a[1] + a[3]


def overlapping_pairs(rects):
    names = sorted(rects)
    return {(a, b) for i, a in enumerate(names) for b in names[i + 1 :] if overlaps(rects[a], rects[b])}


def button_room(control, dpi):
    """What a button needs beside its text, at dpi."""
    if control["kind"] != "button":
        return 0
    name = control["name"]
    key = "group" if name.endswith("-group") else "radio" if name.endswith(("-on", "-off")) else "push"
    return scaled(BUTTON_ROOM[key], dpi)


def check_window(s, window_class, design, dpi, sized_by_design=True):
    """The checks of the module's docstring for one window; returns its
    layout. sized_by_design: the client area is the design's, scaled (a
    window that took another size keeps its controls in place)."""
    client, controls = read_layout(s, window_class)
    wanted_client = tuple(scaled(v, dpi) for v in DESIGN_CLIENT[window_class])
    if sized_by_design:
        check(
            all(near(g, w, dpi) for g, w in zip(client, wanted_client)),
            f"{window_class}: client area {client}, the design's {DESIGN_CLIENT[window_class]} at {dpi} DPI",
        )
    missing = sorted(set(design) - {name for name, c in controls.items() if c["visible"]})
    check(not missing, f"{window_class}: every control of the design is shown (missing: {missing})")
    placed = {}
    for name, row in design.items():
        control = dict(controls[name], name=name)
        left, top, width, height = control["rect"]
        wanted = design_rect(row, dpi)
        sized_by_text = row.sized_by_text
        check(
            near(left, wanted[0], dpi)
            and near(top, wanted[1], dpi)
            and near(height, wanted[3], dpi)
            and (sized_by_text or near(width, wanted[2], dpi)),
            f"{name} at {control['rect']}, the design's {tuple(row[:4])} at {dpi} DPI is {wanted}"
            + (" (width: its text's)" if sized_by_text else ""),
        )
        check(
            left >= 0 and top >= 0 and left + width <= client[0] and top + height <= client[1],
            f"{name} lies inside the client area {client}",
        )
        font_height = row.font * dpi // 96  # rounded down, so that it never outgrows its box
        check(
            control["asked"] == font_height and abs(control["em"] - font_height) <= 1,
            f"{name}: font {control['face']} made {control['em']} pixels high (asked {control['asked']}), "
            f"the design's {row.font} at {dpi} DPI is {font_height}",
        )
        if name != "picture":
            room_w, room_h = control["room"]
            extent_w, extent_h = control["extent"]
            need = extent_w + button_room(control, dpi)
            check(
                need <= room_w and extent_h <= room_h,
                f"{name}: {control['text']!r} needs {need} x {extent_h} (text {extent_w}), has {room_w} x {room_h}",
            )
        placed[name] = control["rect"]
    # Labels sized by their text count with the width they took.
    design_rects = {
        name: design_rect(row, 96)[:2] + (placed[name][2] * 96 // dpi if row.sized_by_text else row.width, row.height)
        for name, row in design.items()
    }
    by_design = overlapping_pairs(design_rects)
    check(
        overlapping_pairs(placed) == by_design,
        f"{window_class}: controls overlap only as in the design {sorted(by_design)}",
    )
    return controls


def check_picture_scale(s, controls, dpi):
    """The picture's frame holds the picture grown by the whole factor."""
    factor = max(1, dpi // 96)
    _, _, width, height = controls["picture"]["rect"]
    check(
        PICTURE[0] * factor <= width and PICTURE[1] * factor <= height,
        f"the picture at {factor}x ({PICTURE[0] * factor} x {PICTURE[1] * factor}) fits its frame {width} x {height}",
    )


def check_on_screen(s, window_class):
    left, top, width, height = s.geometry(window_class)[0]
    check(
        left >= 0 and top >= 0 and left + width <= SCREEN[0] and top + height <= SCREEN[1],
        f"{window_class} ({left}, {top}, {width} x {height}) is on the {SCREEN[0]} x {SCREEN[1]} screen",
    )


# Frequencies whose label is longer than the design's eleven characters: an
# IC-9700 on 23 cm, an IC-905 on 3 cm.
LONG_FREQUENCIES = [(1_296_500_000, "1296.500,000"), (10_368_100_000, "10368.100,000")]


def check_long_frequencies(s, dpi):
    """From 1 GHz the display shows every MHz digit, and the text still fits
    the label, which stays in its place beside the Fox group."""
    for hz, text in LONG_FREQUENCIES:
        s.tell_radio(3, f"freq {hz}")
        s.wait("frequency", "text", text)
        check_window(s, "TFCat", MAIN_DESIGN, dpi)
        s.screenshot(f"main-{hz // 1_000_000}-mhz")


def windows_at_dpi(s):
    dpi = s.dpi
    s.start_polling()
    check_window(s, "TFCat", MAIN_DESIGN, dpi)
    check_on_screen(s, "TFCat")
    s.screenshot("main")
    check_long_frequencies(s, dpi)

    s.driver("command", "about")
    s.driver("about")
    about = check_window(s, "TFAbout", ABOUT_DESIGN, dpi)
    check_picture_scale(s, about, dpi)
    check_on_screen(s, "TFAbout")
    s.screenshot("about")
    s.driver("close", "TFAbout")
    s.wait("TFAbout", "visible", "0")

    s.driver("command", "config")
    s.driver("wait-window", "TFConfig", str(CONFIG_DIALOG_S * 1000))
    check_window(s, "TFConfig", CONFIG_DESIGN, dpi)
    check_on_screen(s, "TFConfig")
    s.screenshot("config")
    s.driver("close", "TFConfig")
    s.wait("TFConfig", "visible", "0")
    s.wait("TFCat", "enabled", "1")
    check(s.pcat.poll() is None, "the program runs on")


def outer_size(s, window_class):
    return s.geometry(window_class)[0][2:]


def change_dpi(s, window_class, new, old):
    s.driver("dpi-change", window_class, str(new), str(old))
    print(f"  {window_class} told its DPI changed from {old} to {new}", flush=True)


def test_dpi_changes(s):
    """Each window laid out again for 192 DPI and 144 DPI, and back at 96
    exactly as designed. The windows of fixed size size themselves; the
    sizeable dialog takes the size suggested with the change (here the
    outer size scaled, frame and all, while Wine's frame stays as it is at
    96 DPI, so its client area is not the design's at 192 and 144 DPI)."""
    s.start_polling()
    for window_class, design, open_window, close_window in [
        ("TFCat", MAIN_DESIGN, lambda: None, lambda: None),
        (
            "TFAbout",
            ABOUT_DESIGN,
            lambda: (s.driver("command", "about"), s.driver("about")),
            lambda: s.driver("close", "TFAbout"),
        ),
        (
            "TFConfig",
            CONFIG_DESIGN,
            lambda: (s.driver("command", "config"), s.driver("wait-window", "TFConfig", str(CONFIG_DIALOG_S * 1000))),
            lambda: s.driver("close", "TFConfig"),
        ),
    ]:
        open_window()
        old = 96
        for dpi in (192, 144, 96):
            before = outer_size(s, window_class)
            change_dpi(s, window_class, dpi, old)
            takes_suggestion = window_class == "TFConfig"
            if takes_suggestion:
                suggested = tuple((v * dpi + old // 2) // old for v in before)
                check(outer_size(s, window_class) == suggested, f"{window_class} took the suggested size {suggested}")
            check_window(s, window_class, design, dpi, sized_by_design=not takes_suggestion or dpi == 96)
            if dpi == 192:
                s.screenshot(f"{window_class}-192")
            old = dpi
        close_window()
        s.wait("TFCat", "enabled", "1")
    check(s.pcat.poll() is None, "the program runs on")


# Each a scenario of its own, on a display of that DPI (the session sets up the prefix so).
@pytest.mark.parametrize("dpi", [96, 120, 144, 192], ids=lambda dpi: f"dpi_{dpi}")
def test_windows_at_dpi(s):
    windows_at_dpi(s)
