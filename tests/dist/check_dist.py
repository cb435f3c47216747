#!/usr/bin/env python3
"""Checks of the release zip (ctest label "dist").

  check_dist.py package --zip PCat-<version>-win64.zip --exe build/windows/PCat.exe
      what the zip holds: exactly PCat.exe (the build's, with the version of
      the zip's name in its version resource and manifest) and README.txt (as
      Notepad needs it, quoting the program's own error texts, opening with a
      quick start of one screen that leads to the search's report and to the
      Linux steps), at one fixed time
  check_dist.py rebuild --zip ... --exe ...
      the same sources give the same bytes: a copy of the tree at another path,
      built again, gives the same PCat.exe and zip; the copy is removed after

Ends with exit code 1 and the reason on the first failed check.
"""

import argparse
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import zipfile
from pathlib import Path

REPO = Path(__file__).resolve().parents[2]
ZIP_NAME = re.compile(r"PCat-(\d+)\.(\d+)\.(\d+)-win64\.zip")
FIXED_TIME = (1980, 1, 1, 0, 0, 0)
# The error boxes a user meets at start, by the routine named at their end.
START_ERRORS = ("TestComP", "WriteReadCom")
RT_VERSION, RT_MANIFEST = 16, 24
# README.txt's first part, from its first line to the heading after "Quick start":
# what fits on Notepad's first screen.
QUICK_START_MOST_LINES = 36
# The part the quick start sends a Linux user to, and the steps it must hold.
LINUX_PART = "On Linux under Wine"
LINUX_STEPS = ("usermod -aG dialout", "wine reg add 'HKLM\\Software\\Wine\\Ports'", "wineserver -k", "wine PCat.exe")
BUILD_LIMIT_S = 500  # per build command; ctest allows 1200 s for both


class CheckFailed(Exception):
    pass


def check(condition, what):
    if not condition:
        raise CheckFailed(what)
    print(f"  ok: {what}", flush=True)


# Resources of a PE file.


def resources(exe):
    """{(type id, name id): data} of every resource of the PE image `exe` (bytes)."""
    pe = struct.unpack_from("<I", exe, 0x3C)[0]
    check(exe[pe : pe + 4] == b"PE\0\0", "PCat.exe is a PE image")
    section_count, optional_size = struct.unpack_from("<H12xH", exe, pe + 6)
    sections = pe + 24 + optional_size
    for index in range(section_count):
        name, _, rva, _, raw = struct.unpack_from("<8sIIII", exe, sections + 40 * index)
        if name.rstrip(b"\0") == b".rsrc":
            break
    else:
        raise CheckFailed("PCat.exe has no resource section")

    def entries(offset):
        named, numbered = struct.unpack_from("<HH", exe, raw + offset + 12)
        for entry in range(named + numbered):
            ident, target = struct.unpack_from("<II", exe, raw + offset + 16 + 8 * entry)
            yield ident, target & 0x7FFFFFFF

    found = {}
    for type_id, names in entries(0):
        for name_id, languages in entries(names):
            for _, data_entry in entries(languages):
                data_rva, size = struct.unpack_from("<II", exe, raw + data_entry)
                start = raw + data_rva - rva
                found[(type_id, name_id)] = exe[start : start + size]
    return found


def version_info(block):
    """The fixed part (file and product version as four numbers each) and the
    strings of a VS_VERSIONINFO resource."""

    def node(offset):
        length, value_length, kind = struct.unpack_from("<HHH", block, offset)
        key_end = block.index(b"\0\0", offset + 6)
        key_end += (key_end - offset) % 2  # the terminator of a UTF-16 text starts on an even byte
        key = block[offset + 6 : key_end].decode("utf-16-le")
        value_start = (key_end + 2 + 3) & ~3
        value_size = value_length * 2 if kind == 1 else value_length
        value = block[value_start : value_start + value_size]
        children, child = [], (value_start + value_size + 3) & ~3
        while child < offset + length:
            children.append(node(child))
            child = (child + children[-1][3] + 3) & ~3
        return key, value, children, length

    key, fixed, children, _ = node(0)
    check(key == "VS_VERSION_INFO", "the version resource is a VS_VERSION_INFO")
    signature, _, file_ms, file_ls, product_ms, product_ls = struct.unpack_from("<6I", fixed)
    check(signature == 0xFEEF04BD, "the version resource carries its fixed part")
    strings = {}
    for child_key, _, tables, _ in children:
        if child_key == "StringFileInfo":
            for _, _, entries, _ in tables:
                for name, value, _, _ in entries:
                    strings[name] = value.decode("utf-16-le").rstrip("\0")
    return four_numbers(file_ms, file_ls), four_numbers(product_ms, product_ls), strings


def four_numbers(most, least):
    """A version's two 32-bit halves as its four numbers."""
    return most >> 16, most & 0xFFFF, least >> 16, least & 0xFFFF


# The checks.


def check_package(zip_path, built_exe):
    name = ZIP_NAME.fullmatch(zip_path.name)
    check(name is not None, f"the zip is named PCat-<version>-win64.zip ({zip_path.name})")
    version = ".".join(name.groups())
    with zipfile.ZipFile(zip_path) as package:
        entries = package.infolist()
        check(
            [entry.filename for entry in entries] == ["PCat.exe", "README.txt"],
            f"the zip holds PCat.exe and README.txt, nothing else: {[entry.filename for entry in entries]}",
        )
        check(package.testzip() is None, "every entry's checksum holds")
        times = {entry.filename: entry.date_time for entry in entries}
        check(set(times.values()) == {FIXED_TIME}, f"every entry carries the same fixed time: {times}")
        exe, readme = package.read("PCat.exe"), package.read("README.txt")

    check(exe == built_exe.read_bytes(), f"the zip's PCat.exe is the build's {built_exe}")
    found = resources(exe)
    file_version, product_version, strings = version_info(found[(RT_VERSION, 1)])
    numbers = tuple(int(part) for part in name.groups()) + (0,)
    check(
        file_version == numbers and product_version == numbers,
        f"the exe's file and product version are {version} ({file_version}, {product_version})",
    )
    check(
        strings.get("FileVersion") == version and strings.get("ProductVersion") == version,
        f"the exe's version texts are {version} ({strings.get('FileVersion')!r}, {strings.get('ProductVersion')!r})",
    )
    manifest = found[(RT_MANIFEST, 1)].decode("utf-8")
    identity = re.search(r'<assemblyIdentity type="win32" name="PCat" version="([^"]*)"', manifest)
    check(
        identity is not None and identity.group(1) == f"{version}.0",
        f"the manifest names the program's version {version}.0 ({identity and identity.group(1)!r})",
    )

    check(readme.startswith(b"\xef\xbb\xbf"), "README.txt starts with the UTF-8 byte-order mark Notepad looks for")
    check(re.search(rb"(?<!\r)\n", readme) is None and b"\r\n" in readme, "README.txt has CRLF line ends only")
    text = readme[3:].decode("utf-8")
    check(text.startswith(f"PCat {version} for Windows"), f"README.txt names the version: {text.splitlines()[0]!r}")
    for routine in START_ERRORS:
        quoted = re.findall(rf'^"(.*\({routine}\))"\r$', text, re.MULTILINE)
        check(len(quoted) == 1, f"README.txt quotes the {routine} error text")
        check(quoted[0].encode("utf-8") in exe, f"the {routine} text in README.txt is the program's, letter for letter")
    check_readme_pages(text)


def readme_parts(lines):
    """{heading: its lines} of README.txt, in order; a heading is a line
    underlined by as many dashes. The text before the first heading is
    under the empty heading."""
    parts, heading = {"": []}, ""
    for index, line in enumerate(lines):
        underline = lines[index + 1] if index + 1 < len(lines) else ""
        if line and underline == "-" * len(line):
            heading = line
            parts[heading] = []
        elif line != "-" * len(line) or not line:
            parts[heading].append(line)
    return parts


def check_readme_pages(text):
    """The quick start fits the first screen and takes every reader on: to
    the search's report, to the Linux steps; every part it or the rest
    names ("see ...") is there."""
    lines = text.split("\r\n")
    parts = readme_parts(lines)
    headings = list(parts)
    check(
        len(headings) > 2 and headings[1] == "Quick start",
        f"README.txt's first part is the quick start: {headings[:3]}",
    )
    first_page = lines[: lines.index(headings[2])]
    check(
        len(first_page) <= QUICK_START_MOST_LINES,
        f"README.txt's quick start fits the first screen: {len(first_page)} lines, at most {QUICK_START_MOST_LINES}",
    )
    flowing = " ".join(" ".join(first_page).split())
    check("pcat-search.txt" in flowing, "the quick start sends a search that found nothing to pcat-search.txt")
    check(f'"{LINUX_PART}"' in flowing, f'the quick start sends a Linux user to "{LINUX_PART}"')
    linux = "\n".join(parts.get(LINUX_PART, []))
    missing = [step for step in LINUX_STEPS if step not in linux]
    check(
        LINUX_PART in parts and not missing,
        f'"{LINUX_PART}" is a part of README.txt with every step: missing {missing}',
    )
    whole = " ".join(text.split())
    named = set(re.findall(r'see "([^"]+)"', whole)) | set(re.findall(r'"([^"]+)" (?:below|says)', whole))
    unknown = sorted(name for name in named if name not in parts)
    check(not unknown, f"every part README.txt names is one of its parts: {unknown or sorted(named)}")


def run_in_group(command, cwd):
    """(exit code, output) of a build command run in a process group of its own,
    which is killed whole (ninja and the compilers too) should it take too long."""
    build = subprocess.Popen(
        command, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, start_new_session=True
    )
    try:
        output, _ = build.communicate(timeout=BUILD_LIMIT_S)
    except subprocess.TimeoutExpired:
        os.killpg(build.pid, signal.SIGKILL)
        output, _ = build.communicate()
        return None, f"{output}\nstopped after {BUILD_LIMIT_S} s"
    return build.returncode, output


def check_rebuild(zip_path, built_exe):
    """The tree copied as a fresh clone would have it, at another path, and built
    there: its exe and zip must equal the build's."""
    copy = Path(tempfile.mkdtemp(prefix="dist-check-", dir=REPO / "build"))
    try:
        ignore = shutil.ignore_patterns(".git", "__pycache__")
        for item in REPO.iterdir():
            if item.name in ("build", ".git"):
                continue
            if item.is_dir():
                shutil.copytree(item, copy / item.name, symlinks=True, ignore=ignore)
            else:
                shutil.copy2(item, copy / item.name)
        print(f"tree copied to {copy}; building the windows preset there", flush=True)
        for command in (
            ["cmake", "--preset", "windows"],
            ["cmake", "--build", "--preset", "windows", "--target", "dist"],
        ):
            code, output = run_in_group(command, copy)
            check(code == 0, f"{' '.join(command)} in the copy" + ("" if code == 0 else f": {output[-2000:]}"))
        again_exe = copy / "build" / "windows" / "PCat.exe"
        again_zip = copy / "build" / "dist" / zip_path.name
        check(
            again_exe.read_bytes() == built_exe.read_bytes(),
            f"PCat.exe built at {copy} equals {built_exe}, byte for byte",
        )
        check(again_zip.read_bytes() == zip_path.read_bytes(), f"the zip made there equals {zip_path}, byte for byte")
    finally:
        shutil.rmtree(copy, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("command", choices=["package", "rebuild"])
    parser.add_argument("--zip", type=Path, required=True)
    parser.add_argument("--exe", type=Path, required=True)
    options = parser.parse_args()
    for path in (options.zip, options.exe):
        if not path.is_file():
            print(f"{path} is missing: build the windows preset first (make build or make dist)", file=sys.stderr)
            return 1
    try:
        (check_package if options.command == "package" else check_rebuild)(options.zip, options.exe)
    except CheckFailed as failure:
        print(f"FAILED: {failure}", flush=True)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
