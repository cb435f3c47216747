"""Files the runs lay beside the program, kept in the tree as hex fixtures."""

from pathlib import Path

from .paths import CONFIG_FIXTURES

# The configuration file the program writes after finding an IC-7600 on COM3.
IC7600_ON_COM3 = CONFIG_FIXTURES / "dunmir-ic7600-on-com3.hex"


def read_hex_fixture(path=IC7600_ON_COM3):
    """The bytes of a hex fixture: the hex pairs before '#' on each line."""
    data = bytearray()
    for line in Path(path).read_text().splitlines():
        data.extend(int(pair, 16) for pair in line.split("#", 1)[0].split())
    return bytes(data)
