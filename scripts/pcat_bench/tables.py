"""The bench's tables: each figure beside its floor and its goal, and the
search cases of the two exes beside their budgets."""

import statistics

from .discovery import by_pass, first_pass_end
from .figures import percentile
from .polling import CPU_INTERVAL_S
from .search_cases import BEHIND_EIGHT, NOTHING_FOUND, SEARCH_CASES, THREE_PORTS
from .stage import BEFORE, BEFORE_VARIABLE, EXE_TITLES, NEW


def distance(value, floor):
    return f"{100 * (value - floor) / floor:+.1f} %"


def taken(what, cells, width):
    """A row: `what` and the cells that cells() makes, or "missed" where a
    figure they need was not taken."""
    try:
        return (what, *cells())
    except (KeyError, ValueError):  # statistics of no values raise a ValueError
        return (what, "missed", *([""] * (width - 2)))


def print_rows(header, rows):
    widths = [max(len(row[i]) for row in [header, *rows]) for i in range(len(header))]
    print()
    for row in [header, tuple("-" * w for w in widths), *rows]:
        print("  ".join(cell.ljust(width) for cell, width in zip(row, widths)).rstrip())
    print()


def passes_text(phases):
    return "; ".join(f"{name} {len(ms)} x {statistics.mean(ms):.1f} ms" for name, ms in by_pass(phases).items())


def print_table(figures, groups):
    """One row a figure: PCat.exe, its floor and the distance, the floor whose
    cycles start on a 100 ms timer where that matters, and the goal."""
    header = ("figure", "PCat.exe", "floor", "distance", "floor on a timer", "goal")
    width = len(header)

    def periods(who):
        return figures[f"{who} periods"]

    def median(who):
        return statistics.median(periods(who))

    def p95(who):
        return percentile(periods(who), 0.95)

    def cycle():
        return median("pcat")

    def cpu(who, part):
        return f"{figures[f'{who} cpu'][part]:.2f} %"

    def spread(key, scale=1.0, unit="ms"):
        values = figures[key]
        return f"{statistics.median(values) / scale:.2f} / {max(values) / scale:.2f} {unit}"

    def ms_spread(key):
        values = figures[key]
        return f"{statistics.median(values):.0f} / {max(values):.0f} ms"

    def with_floor(read, unit, goal):
        return lambda: (
            f"{read('pcat'):.1f} {unit}",
            f"{read('floor'):.1f} {unit}",
            distance(read("pcat"), read("floor")),
            f"{read('timer_floor'):.1f} {unit}",
            goal,
        )

    def wheel_goal():
        return f"within 1 cycle + 1 exchange ({cycle() + statistics.median(figures['set-frequency exchanges']):.0f} ms)"

    def discovery(key):
        return lambda: (
            f"{figures[f'pcat {key}']:.0f} ms",
            f"{figures[f'floor {key}']:.0f} ms",
            distance(figures[f"pcat {key}"], figures[f"floor {key}"]),
            "",
            "within 5 %",
        )

    def one_port(key):
        phases = figures[f"passes {key}"]
        return (f"{sum(ms for _, ms in phases):.0f} ms", "", "", "", f"{len(phases)} exchanges")

    rows = []
    if "poll" in groups:
        rows += [
            taken("poll cycle period, median", with_floor(median, "ms", "within 3 %"), width),
            taken("poll cycle period, 95th percentile", with_floor(p95, "ms", "within 3 %"), width),
            taken(
                "display latency, median / longest",
                lambda: (spread("latencies", cycle(), "cycles"), "", "", "", "within 1 cycle"),
                width,
            ),
            taken("  the same in ms", lambda: (ms_spread("latencies"), "", "", "", ""), width),
            taken(
                "  read-frequency requests until shown",
                lambda: (f"at most {max(figures['requests until shown'])}", "1", "", "", ""),
                width,
            ),
            taken(
                "  reply on the wire to the text shown", lambda: (ms_spread("reply to shown"), "", "", "", ""), width
            ),
            taken(
                "wheel latency, median / longest",
                lambda: (spread("wheel latencies", cycle(), "cycles"), "", "", "", wheel_goal()),
                width,
            ),
            taken("  the same in ms", lambda: (ms_spread("wheel latencies"), "", "", "", ""), width),
            taken(
                "  notch to set-frequency frame on the wire",
                lambda: (ms_spread("wheel to wire"), "", "", "", ""),
                width,
            ),
            taken(
                "  frame on the wire to the text shown",
                lambda: (ms_spread("wheel wire to shown"), "", "", "", ""),
                width,
            ),
            *(
                taken(
                    f"CPU while polling, {part}",
                    lambda part=part: (
                        cpu("pcat", part),
                        cpu("floor", part),
                        "",
                        cpu("timer_floor", part),
                        "below 1 %",
                    ),
                    width,
                )
                for part in ("program", "wineserver")
            ),
            taken(
                "window shown to first frame",
                lambda: (f"{figures['start to first frame']:.0f} ms", "", "", "", "within 200 ms"),
                width,
            ),
        ]
    if "discovery" in groups:
        rows += [
            taken("discovery, 9 ports without a radio", discovery("nine"), width),
            taken("discovery, radio on COM3", discovery("com3"), width),
            *(
                taken(f"search of one port, {what}", lambda key=key: one_port(key), width)
                for key, what in (("silent", "nothing behind it"), ("off", "radio switched off"))
            ),
            *(
                taken(
                    f"IC-7300 behind a radio-off COM1, {what}",
                    lambda key=key: (
                        f"{figures[f'search {key}']:.0f} ms",
                        "",
                        "",
                        "",
                        f"{figures[f'search {key} asked ID']} ID requests",
                    ),
                    width,
                )
                for key, what in (("usb", "USB factory settings"), ("echo", "echo on, Transceive off"))
            ),
        ]
    size = figures["exe size"]
    rows.append(("exe size", f"{size / 1000:.0f} KB ({size} bytes)", "", "", "", "under 800 KB"))
    print_rows(header, rows)
    if "poll" in groups:
        counted = {who: len(figures.get(f"{who} periods", [])) for who in ("pcat", "floor", "timer_floor")}
        print(
            f"cycle periods: {counted['pcat']} of PCat.exe, {counted['floor']} of the floor and "
            f"{counted['timer_floor']} of the floor on a timer, over {CPU_INTERVAL_S:.0f} s each"
        )
        if "latencies" in figures and "reply to shown" in figures:
            print(
                f"display latencies (ms): {', '.join(f'{v:.0f}' for v in figures['latencies'])}; of which after the "
                f"reply: {', '.join(f'{v:.0f}' for v in figures['reply to shown'])}"
            )
        if "wheel latencies" in figures:
            print(
                f"wheel latencies (ms): {', '.join(f'{v:.0f}' for v in figures['wheel latencies'])}; the "
                f"set-frequency exchange {statistics.median(figures['set-frequency exchanges']):.0f} ms (median); "
                f"the driver answered {max(figures['wheel answer spans']):.0f} ms after it was asked, at most"
            )
    if "discovery" in groups:
        exchanges, (_, com3), speeds = figures["exchanges"], figures["probes"], figures["search speeds"]
        print(
            f"discovery: first to last probe frame on the wire ({exchanges - 1} of {exchanges}, {com3 - 1} of {com3} "
            f"exchanges); the floor makes as many exchanges on one port, all probes at "
            f"{speeds[0]}, where the program's nine-port search asks the transceiver ID at {len(speeds)} speeds "
            f"({', '.join(map(str, speeds))}) and the radios without it at {figures['speed without ID']}"
        )
        for key, what in (("silent", "nothing behind it"), ("off", "radio switched off")):
            if f"passes {key}" in figures:
                print(f"one port, {what}: {passes_text(figures[f'passes {key}'])}")
        print(
            "  (each exchange from its frame to the next frame on the wire, the last one to the error box; "
            "search: first probe to first poll)"
        )


def search_cell(case, figure):
    """One exe's figures for one case: from the start / from the first frame."""
    if figure is None:
        return "missed"
    span = f"{figure.from_start / 1000:.2f} / {figure.from_first_frame / 1000:.2f} s, {figure.exchanges} exchanges"
    return f"not found ({span})" if case.found and not figure.found else span


def print_search_table(figures, exes):
    """The search cases, today's exe beside this one, with their budgets."""

    def figure(exe, key):
        return figures.get(("search", exe, key))

    def first_pass_row(what, key, span):
        def cell(exe):
            found = figure(exe, key)
            return "missed" if found is None else f"{span(found):.0f} ms"

        return (what, *(cell(exe) for exe in exes), "")

    header = ("search case", *(EXE_TITLES[exe] for exe in exes), "budget")
    rows = [
        (case.what, *(search_cell(case, figure(exe, case.key)) for exe in exes), case.budget) for case in SEARCH_CASES
    ]
    rows += [
        first_pass_row(
            "  three ports: first probe to the first frame after the first pass",
            THREE_PORTS,
            lambda found: first_pass_end(found.phases)[0],
        ),
        first_pass_row(
            "  three ports: last probe of the first pass to the next frame",
            THREE_PORTS,
            lambda found: first_pass_end(found.phases)[1],
        ),
        first_pass_row(
            "  COM9: the first pass (first probe to the first frame after it)",
            BEHIND_EIGHT,
            lambda found: first_pass_end(found.phases)[0],
        ),
        first_pass_row(
            "  COM9: after the first pass, to the caption (budget: 1000 ms)",
            BEHIND_EIGHT,
            lambda found: found.from_first_frame - first_pass_end(found.phases)[0],
        ),
    ]
    print("search cases: the program's start / its first frame on the wire, to the caption naming the radio")
    print("(to the error box where nothing is found); the exchanges are the probes and ID requests until then")
    print_rows(header, rows)
    spans = {exe: figure(exe, THREE_PORTS) for exe in exes}
    if BEFORE in exes and all(spans.values()):
        absent_ports = 255 - 9
        cost = first_pass_end(spans[NEW].phases)[0] - first_pass_end(spans[BEFORE].phases)[0]
        print(
            f"three ports: both exes open the {absent_ports} absent ports COM10..COM255 in the first pass; "
            f"this exe's first pass took {cost:+.0f} ms more than today's, {cost / absent_ports:+.2f} ms "
            "an absent port"
        )
    for exe in exes:
        found = figure(exe, NOTHING_FOUND)
        if found is None:
            continue
        print(
            f"{EXE_TITLES[exe]}, nothing found: {found.exchanges} exchanges in {found.from_first_frame / 1000:.2f} s "
            f"from the first probe to the error box, {found.from_first_frame / found.exchanges:.1f} ms an exchange"
        )
        for name, ms in by_pass(found.phases).items():
            print(
                f"  {name:26} {len(ms):4} x {statistics.mean(ms):6.1f} ms (median {statistics.median(ms):.1f}, "
                f"longest {max(ms):.1f}) = {sum(ms) / 1000:.2f} s"
            )
    print(
        "  (each exchange from its frame to the next frame on any port, the last one to the error box: "
        "speed changes and port changes count with the exchange before them)"
    )
    if BEFORE not in exes:
        print(f"today's exe left out: give --before PATH or set {BEFORE_VARIABLE}")
