#!/usr/bin/env python3
"""Packs the release zip a Windows user downloads: PCat.exe and README.txt,
nothing else.

  make_dist.py --exe PCat.exe --readme package/README.txt --version 1.0.0 --out PCat-1.0.0-win64.zip

The same inputs give the same zip bytes: the entries go in a fixed order with
one fixed time and fixed attributes, compressed at a fixed level, and the zip
is written whole to a temporary name first, so a failed run leaves no half zip
under the final one.

README.txt is kept in the tree as plain UTF-8 with LF line ends; the zip gets
it with CRLF line ends and a UTF-8 byte-order mark, which every Notepad
(also those before Windows 10) needs to show the Russian texts and the lines
as written. "@VERSION@" in it becomes the version.
"""

import argparse
import os
import zipfile
from pathlib import Path

# The earliest time a zip entry can carry; a Windows user unpacking the zip
# sees it as the files' date.
ENTRY_TIME = (1980, 1, 1, 0, 0, 0)
MADE_ON_WINDOWS_FILE_SYSTEM = 0  # create_system of a zip entry: MS-DOS/FAT, as Windows' own zips say
ARCHIVE_ATTRIBUTE = 0x20  # FILE_ATTRIBUTE_ARCHIVE, a plain file's attributes as Windows' own zips carry them
COMPRESS_LEVEL = 9
BYTE_ORDER_MARK = "\ufeff"


def readme_for_windows(text, version):
    lines = text.lstrip(BYTE_ORDER_MARK).replace("\r\n", "\n").replace("@VERSION@", version)
    return (BYTE_ORDER_MARK + lines.replace("\n", "\r\n")).encode("utf-8")


def entry(name):
    info = zipfile.ZipInfo(name, date_time=ENTRY_TIME)
    info.create_system = MADE_ON_WINDOWS_FILE_SYSTEM
    info.external_attr = ARCHIVE_ATTRIBUTE
    info.compress_type = zipfile.ZIP_DEFLATED
    return info


def make_zip(out, members):
    """members: (name in the zip, bytes), in the order they go in."""
    partial = out.with_name(out.name + ".part")
    with zipfile.ZipFile(partial, "w") as archive:
        for name, data in members:
            archive.writestr(entry(name), data, compresslevel=COMPRESS_LEVEL)
    os.replace(partial, out)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--exe", type=Path, required=True)
    parser.add_argument("--readme", type=Path, required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--out", type=Path, required=True)
    options = parser.parse_args()
    options.out.parent.mkdir(parents=True, exist_ok=True)
    make_zip(
        options.out,
        [
            ("PCat.exe", options.exe.read_bytes()),
            ("README.txt", readme_for_windows(options.readme.read_text(encoding="utf-8"), options.version)),
        ],
    )
    print(f"{options.out}: PCat.exe and README.txt, version {options.version}")


if __name__ == "__main__":
    main()
