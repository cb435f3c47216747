"""The configuration dialog, opened through the hidden Config command: a
fresh discovery, then the dialog showing the link selection; OK reopens the
ports with the PTT port the user picked or typed, the close box changes
nothing, Exit ends the program. COM1 and COM2 carry interface units with the
radio off, an IC-7600 answers on COM3."""

from pcat_harness.budgets import CONFIG_DIALOG_S
from pcat_harness.checks import check, check_within
from pcat_harness.session import centre
from pcat_harness.texts import frequency_text, not_an_integer

from .common import check_still_sent
from .design import CONFIG_DESIGN, DESIGN_OUTER, font_name

PORTS = ["COM" + str(n) for n in range(1, 10)]


def model_items(s):
    """The dialog's list of models, as the program's tables give it."""
    return list(s.civ.dialog_models)


# What the dialog shows in each control of its design: text, enabled, and
# the items of a selector (None: not a selector; a function: of the session).
SHOWN = {
    "model-caption": ("TX", "1", None),
    "model": ("IC7600", "0", model_items),
    "cat-port-caption": ("CAT", "1", None),
    "cat-port": ("COM3", "0", PORTS),
    "ptt-port-caption": ("PTT", "1", None),
    "ptt-port": ("CAT", "1", ["CAT"] + PORTS),
    "found-ports-caption": ("Set COMs", "1", None),
    "found-ports": ("", "1", ["COM1", "COM2", "COM3"]),
    "ok": ("OK", "1", None),
    "exit-button": ("Exit", "1", None),
}
# The CW and FSK selectors: there, hidden, read by nothing.
HIDDEN_CONTROLS = [
    ("cw-port-caption", "CW", None),
    ("cw-port", "No", PORTS),
    ("fsk-port-caption", "FSK", None),
    ("fsk-port", "No", PORTS),
]
TAB_ORDER = "model,cat-port,ok,ptt-port,found-ports,exit-button"


def start(s):
    s.install_config()
    s.start_radio(1, "--off")
    s.start_radio(2, "--off")
    s.start_radio(3)
    s.start_pcat()
    s.wait("frequency", "text", frequency_text(s.civ.start_radio.hz))


def open_config(s):
    """The hidden command; the dialog comes up once discovery is through."""
    s.driver("command", "config")
    s.driver("wait-window", "TFConfig", str(CONFIG_DIALOG_S * 1000))
    check(s.get("TFCat", "enabled") == "0", "the main window takes no input while the dialog is up")


def check_polling_resumes(s, hz, shown):
    s.tell_radio(3, f"freq {hz}")
    s.wait("frequency", "text", shown)


def check_layout(s):
    outer, _ = s.geometry("TFConfig")
    main_outer, _ = s.geometry("TFCat")
    check(s.get("TFConfig", "text") == "Config", "captioned 'Config'")
    check(outer[2:] == DESIGN_OUTER["TFConfig"], f"outer size {DESIGN_OUTER['TFConfig']} ({outer})")
    check(s.get("TFConfig", "sizeable") == "1", "a sizeable frame")
    (x, y), (main_x, main_y) = centre(outer), centre(main_outer)
    check(abs(x - main_x) <= 1 and abs(y - main_y) <= 1, f"centred on the main window ({outer} over {main_outer})")
    for name, design in CONFIG_DESIGN.items():
        text, enabled, items = SHOWN[name]
        place, size = (design.left, design.top), None if design.sized_by_text else (design.width, design.height)
        font = font_name(design)
        items = items(s) if callable(items) else items
        lines = dict(s.driver("geometry", name))
        got_place = tuple(int(v) for v in lines["place"].split(","))
        got_size = tuple(int(v) for v in lines["window"].split(","))[2:]
        check(
            got_place == place and (size is None or got_size == size),
            f"{name} at {place}, {size or 'sized by its text'} ({got_place}, {got_size})",
        )
        got = {prop: s.get(name, prop) for prop in ("text", "enabled", "visible", "font")}
        check(
            got == {"text": text, "enabled": enabled, "visible": "1", "font": font},
            f"{name}: text {text!r}, enabled {enabled}, shown, font {font} ({got})",
        )
        if items is not None:
            check(s.get(name, "items") == ",".join(items), f"{name} lists {','.join(items)}")
    for name in ("model", "cat-port", "ptt-port"):
        check(s.get(name, "editable") == "1", f"{name} is a selector with editable text")
    check(s.get("ok", "default") == "1" and s.get("exit-button", "default") == "0", "OK is the default button")
    check(s.driver_value("tab-order", "TFConfig", key="tab-order") == TAB_ORDER, f"tab order {TAB_ORDER}")
    for name, text, items in HIDDEN_CONTROLS:
        check(s.get(name, "exists") == "1" and s.get(name, "visible") == "0", f"{name} is there, hidden")
        check(s.get(name, "text") == text, f"{name} reads {text!r}")
        if items is not None:
            check(s.get(name, "items") == ",".join(items), f"{name} lists COM1 to COM9")


def test_config_dialog(s):
    start(s)
    # The mouse rests on the frequency, its hint up, as the dialog opens: the
    # dialog must still come up above the main window.
    tip = s.driver_value("hover", "frequency", key="tip")
    check(tip == "Wheel Mouse", f"the frequency's hint is up ({tip!r})")
    open_config(s)
    check_layout(s)
    check_still_sent(s, 3, len(s.bytes_sent_to(3)), "no frame goes to the radio while the dialog is up")
    check(s.held_ports() == [3], f"discovery holds the CAT port alone: {s.held_ports()}")
    check(s.get("TFConfig", "ontop") == "1", "the dialog stays above the main window")
    s.screenshot()
    tip = s.driver_value("hover", "ptt-port", key="tip")
    check(tip == "Only from list SetCOMs", f"the PTT selector's hint ({tip!r})")
    s.park_pointer()
    # The close box: no port changes, and polling resumes on discovery's handle.
    s.driver("close", "TFConfig")
    s.wait("TFConfig", "visible", "0")
    s.wait("TFCat", "enabled", "1")
    check_polling_resumes(s, 7074000, "007.074,000")
    check(s.held_ports() == [3], f"the ports stay as discovery left them: {s.held_ports()}")
    check(s.pcat.poll() is None, "the program runs on")


def test_config_ok_opens_ptt(s):
    start(s)
    open_config(s)
    written = s.config_file.read_bytes()
    s.driver("pick", "ptt-port", "COM2")
    s.wait("ptt-port", "text", "COM2")
    s.screenshot()
    s.driver("key", "ptt-port", "enter")  # OK is the default button
    s.wait("TFConfig", "visible", "0")
    # Every port was closed; COM2 opened as PTT port and COM3 as CAT port.
    check_within(lambda: s.held_ports() == [2, 3], "COM1 let go, COM2 and COM3 held")
    check_polling_resumes(s, 7074000, "007.074,000")
    check(s.config_file.read_bytes() == written, f"{s.config_file.name} is as discovery wrote it")
    # The next showing names the chosen PTT port again.
    open_config(s)
    s.wait("ptt-port", "text", "COM2")
    s.driver("close", "TFConfig")
    s.wait("TFConfig", "visible", "0")
    check_polling_resumes(s, 3573000, "003.573,000")


def test_config_ptt_without_digit(s):
    start(s)
    open_config(s)
    s.driver("type", "ptt-port", "COMX")
    s.wait("ptt-port", "text", "COMX")
    s.driver("click", "ok")
    box = dict(s.driver("error-box"))
    check(box.get("text") == not_an_integer("X"), f"the conversion error is reported: {box}")
    s.screenshot()
    check(s.get("TFConfig", "visible") == "1", "the dialog stays open")
    check_within(lambda: s.held_ports() == [], "every port closed, the CAT port not reopened")
    s.driver("confirm-error")
    s.wait("TFConfig", "enabled", "1")
    check(s.get("TFConfig", "visible") == "1", "the dialog is still open after the report")
    # Typed text goes to the open unchanged: "com2" names COM2.
    s.driver("type", "ptt-port", "com2")
    s.wait("ptt-port", "text", "com2")
    s.driver("click", "ok")
    s.wait("TFConfig", "visible", "0")
    check_within(lambda: s.held_ports() == [2, 3], "COM2 and COM3 held")
    check_polling_resumes(s, 7074000, "007.074,000")


def test_config_exit(s):
    start(s)
    export = s.export_file
    check(export.exists(), f"{export.name} written at start")
    open_config(s)
    written = s.config_file.read_bytes()
    s.screenshot()
    # From OK, the first to take the focus, Tab goes on through the PTT
    # selector and the list to Exit; Enter then presses Exit, not OK.
    for _ in range(3):
        s.driver("key", "TFConfig", "tab")
    s.driver("key", "TFConfig", "enter")
    s.wait_for_exit("the dialog's Exit, by the keyboard")
    check(export.exists(), f"{export.name} stays: the close handling did not run")
    check(s.config_file.read_bytes() == written, f"{s.config_file.name} is as discovery wrote it")
