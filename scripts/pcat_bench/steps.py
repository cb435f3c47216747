"""Every measurement of the bench, in the order it runs, by group."""

from .discovery import (
    measure_discovery,
    measure_floor_probes,
    measure_later_passes,
    measure_search,
    probe_counts,
    search_exchanges,
)
from .polling import measure_floor_poll, measure_pcat_poll
from .search_cases import SEARCH_CASES, measure_search_case
from .stage import EXE_TITLES, RADIO

# What --only can choose; the default runs them all.
GROUPS = ("poll", "discovery", "search")


def bench_steps(bench, figures, exes):
    """(group, what, step) of every measurement, in the order they run."""
    civ = bench.civ
    nine, com3 = figures["probes"] = probe_counts(civ)
    exchanges = figures["exchanges"] = search_exchanges(civ)
    figures["search speeds"], figures["speed without ID"] = civ.line_speeds.search, civ.line_speeds.without_id
    first_address = civ.probe_addresses()[0]
    steps = [
        ("poll", "floor: poll cycles", lambda: measure_floor_poll(bench, figures, "floor")),
        (
            "poll",
            "floor: poll cycles on a 100 ms timer",
            lambda: measure_floor_poll(bench, figures, "timer_floor", "timer"),
        ),
        ("poll", "PCat.exe: polling, CPU, display", lambda: measure_pcat_poll(bench, figures)),
        (
            "discovery",
            f"floor: {exchanges} probes",
            lambda: measure_floor_probes(bench, figures, "nine", 1, exchanges, first_address, "--off"),
        ),
        (
            "discovery",
            "PCat.exe: discovery on nine ports",
            lambda: measure_discovery(bench, figures, "nine", range(1, 10), None, nine),
        ),
        (
            "discovery",
            f"floor: {com3} probes",
            lambda: measure_floor_probes(bench, figures, "com3", 3, com3, bench.radio_address, "--model", RADIO),
        ),
        (
            "discovery",
            "PCat.exe: discovery of a radio on COM3",
            lambda: measure_discovery(bench, figures, "com3", [1, 2], 3, com3),
        ),
        (
            "discovery",
            "PCat.exe: later passes, nothing behind the port",
            lambda: measure_later_passes(bench, figures, "silent", False, "--off", "--no-echo"),
        ),
        (
            "discovery",
            "PCat.exe: later passes, radio switched off",
            lambda: measure_later_passes(bench, figures, "off", True, "--off"),
        ),
        (
            "discovery",
            "PCat.exe: IC-7300 on USB factory settings",
            lambda: measure_search(bench, figures, "usb", "--usb"),
        ),
        ("discovery", "PCat.exe: IC-7300 with echo, Transceive off", lambda: measure_search(bench, figures, "echo")),
    ]
    # Case by case, the two exes one after the other, so that both meet the same load.
    for case in SEARCH_CASES:
        for exe in exes:
            steps.append(
                (
                    "search",
                    f"{EXE_TITLES[exe]}: {case.what}",
                    lambda exe=exe, case=case: measure_search_case(bench, figures, exe, case),
                )
            )
    return steps
