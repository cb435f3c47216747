"""What the program shows, as the scenarios compare it: its error texts, word
for word, and the way its labels write values."""

# The error boxes, by the routine named at their end.
NO_REPLY_BOX = "Проверьте подключение интерфейсного блока!  Возможно выключен трансивер! (WriteReadCom)"
NO_TRANSCEIVER_BOX = (
    "Проверьте подключение интерфейсного блока!!!  Возможно выключен трансивер или не включен "
    "в список подключаемых!!! (TestComP)"
)
CONFIG_READ_BOX = "Ошибка ввода/вывода!  Перезагрузите программу! (ReadCatFile)"
ERROR_TITLE = "Error"
# The toolkit's standard error box, titled with the program's name.
TOOLKIT_TITLE = "PCat"


def file_access_denied(name):
    return f"File access denied: {name}"


def not_an_integer(text):
    return f"'{text}' is not a valid integer value"


def still_ending_box(process_id):
    """The box of a copy started while the copy that ran from its folder is still ending;
    `process_id` is that copy's Windows process ID."""
    return (
        f"PCat cannot start yet: the copy of PCat that ran from this folder is still ending (process ID {process_id})."
        f"\n\nWait a few seconds, then choose Retry. If it does not end, end process {process_id} in Task Manager "
        "(Details tab), then choose Retry.\n\nCancel closes this copy."
    )


# The frequency and mode labels before the first reply is decoded: their design texts.
INITIAL_LABELS = ("000.000,000", "Mode")
NO_RADIO_CAPTION = "CAT  No  No"


def caption(model, port_no):
    """The main window's caption while it polls `model` on COM<port_no>."""
    return f"CAT  {model}  COM{port_no}"


def frequency_text(hz):
    """The frequency as the main window's frequency label shows it: 14150000 shows 014.150,000;
    from 1 GHz every MHz digit, 1296500000 shows 1296.500,000."""
    return f"{hz // 1_000_000:03d}.{hz // 1000 % 1000:03d},{hz % 1000:03d}"
