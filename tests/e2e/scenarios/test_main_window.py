"""The main window as a user meets it with the radio polling: its look, the
CAT and Fox switches, the About box and the ways to close it."""

from pcat_harness.budgets import EFFECT_S
from pcat_harness.checks import check, check_within
from pcat_harness.session import SCREEN, centre

from .common import CAPTION
from .design import DESIGN_CLIENT, DESIGN_OUTER

# The menu bar as the user sees it: Config is hidden, so the "Menu" menu
# holds only the separator and Exit.
EXPECTED_MENU = [
    ("menu", "Menu"),
    ("item", "Menu/-"),
    ("item", "Menu/Exit"),
    ("menu", "Help"),
    ("item", "Help/About"),
]


def test_window_comes_up(s):
    s.start_polling()
    texts = dict(s.driver("main"))
    check(texts.get("caption") == CAPTION, f"caption names model and port ({texts.get('caption')!r})")
    mode = s.civ.mode_label(s.civ.start_radio.mode)
    check(texts.get("mode") == mode, f"the mode label shows {mode} ({texts.get('mode')!r})")
    menu = s.driver("menu")
    check(menu == EXPECTED_MENU, f"menu bar is Menu (-, Exit) and Help (About), no Config: {menu}")
    outer, client = s.geometry("TFCat")
    check(client == DESIGN_CLIENT["TFCat"], f"client area is {DESIGN_CLIENT['TFCat']} ({client})")
    x, y = centre(outer)
    check(abs(x - SCREEN[0] / 2) <= 1 and abs(y - SCREEN[1] / 2) <= 1, f"window centred on the desktop ({outer})")
    for control, prop, value in [
        ("cat-on", "checked", "1"),
        ("cat-off", "checked", "0"),
        ("export-on", "checked", "1"),
        ("export-off", "checked", "0"),
        ("cat-group", "text", "CAT"),
        ("export-group", "text", "Fox"),
        ("mode-caption", "text", "Mode:"),
        ("cat-on", "text", "ON"),
        ("cat-off", "text", "OFF"),
        ("export-group", "enabled", "1"),
    ]:
        check(s.get(control, prop) == value, f"{control} {prop} is {value!r}")
    for window_class, caption in [("TFConfig", "Config"), ("TFAbout", "About")]:
        check(
            s.get(window_class, "exists") == "1" and s.get(window_class, "visible") == "0",
            f"{window_class} exists, hidden",
        )
        check(s.get(window_class, "text") == caption, f"{window_class} is captioned {caption!r}")
    s.screenshot()


def test_cat_switch_fox_group(s):
    s.start_polling()
    s.driver("click", "cat-off")
    s.wait("cat-off", "checked", "1")
    for control in ("export-group", "export-on", "export-off"):
        s.wait(control, "enabled", "0")
    s.screenshot()
    s.driver("click", "cat-on")
    s.wait("cat-on", "checked", "1")
    for control in ("export-group", "export-on", "export-off"):
        s.wait(control, "enabled", "1")
    check(s.get("export-on", "checked") == "1", "Fox stays ON")


def test_fox_off_deletes_export(s):
    export = s.export_file
    s.start_polling()
    check(export.exists(), f"{export.name} is there while Fox is ON")
    s.driver("click", "export-off")
    s.wait("export-off", "checked", "1")
    check_within(lambda: not export.exists(), f"Fox OFF deleted {export.name}", timeout_s=EFFECT_S)
    s.screenshot()
    check(s.pcat.poll() is None, "the program runs on")
    left = s.files_beside_program()
    check(left == sorted([s.config_file.name, "PCat.exe"]), f"no other file beside the program: {left}")


def test_about_box(s):
    s.start_polling()
    s.driver("command", "about")
    about = dict(s.driver("about"))
    check(about.get("title") == "About", f"About box titled 'About' ({about.get('title')!r})")
    check(
        about.get("version") == "D-M V 1.0.0.0 ",
        f"the version label shows entry 0 of the table ({about.get('version')!r})",
    )
    check(about.get("call-sign") == "N0CALL", f"the call sign is N0CALL ({about.get('call-sign')!r})")
    check(
        about.get("authors") == "PCat developers", f"the authors label is 'PCat developers' ({about.get('authors')!r})"
    )
    outer, _ = s.geometry("TFAbout")
    main_outer, _ = s.geometry("TFCat")
    check(outer[2:] == DESIGN_OUTER["TFAbout"], f"About box is {DESIGN_OUTER['TFAbout']} ({outer})")
    (x, y), (main_x, main_y) = centre(outer), centre(main_outer)
    check(
        abs(x - main_x) <= 1 and abs(y - main_y) <= 1,
        f"About box centred over the main window ({outer} over {main_outer})",
    )
    check(s.get("TFCat", "enabled") == "0", "the main window takes no input meanwhile")
    # Polling goes on behind the box.
    s.tell_radio(3, "freq 7074000")
    s.wait("frequency", "text", "007.074,000")
    first = s.get("TFAbout", "handle")
    s.screenshot()
    s.driver("close", "TFAbout")
    s.wait("TFAbout", "visible", "0")
    s.wait("TFCat", "enabled", "1")
    s.driver("command", "about")
    s.driver("about")
    check(s.get("TFAbout", "handle") == first, "the same window opens the second time")
    s.driver("close", "TFAbout")
    s.wait("TFAbout", "visible", "0")
    check(s.pcat.poll() is None, "the program runs on")


def closing_deletes_the_export(s, what, close):
    """The program closed by `close` deletes the export file (written at start)
    on its way out and leaves the configuration file."""
    export, config = s.export_file, s.config_file
    check(export.exists(), f"{export.name} written at start")
    s.screenshot()
    close()
    s.wait_for_exit(what)
    check(not export.exists(), f"{export.name} deleted on the way out")
    check(config.exists(), f"{config.name} stays")


def test_menu_exit(s):
    s.start_polling()
    s.driver("click", "cat-off")  # Exit while CAT is OFF takes the same road
    s.wait("export-group", "enabled", "0")
    closing_deletes_the_export(s, "Menu, Exit", lambda: s.driver("command", "exit"))


def test_close_box(s):
    s.start_polling()
    closing_deletes_the_export(s, "the close box", lambda: s.driver("close", "TFCat"))


def test_close_box_without_export(s):
    s.start_polling()
    s.export_file.unlink()  # another program took it
    s.screenshot()
    s.driver("close", "TFCat")
    s.wait_for_exit("the close box")
    left = s.files_beside_program()
    check(
        left == sorted([s.config_file.name, "PCat.exe"]),
        f"nothing left beside the program but its configuration: {left}",
    )
