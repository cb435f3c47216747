"""PCat.exe's search, beside its floor: the span of its probes over nine
ports and to a radio on COM3, the exchanges of each pass on one port, an
IC-7300's search; and the search's frames told by pass."""

import bisect
import math

from pcat_harness.checks import CheckFailed

from .stage import PCAT_LIMIT_S, RADIO, first_request


def measure_floor_probes(bench, figures, key, port_no, tries, last_address, *civsim_args):
    bench.start_radios(f"floor-{key}", [port_no], *civsim_args)
    first_address = bench.civ.probe_addresses()[0]
    bench.run_floor("probe", f"COM{port_no}", str(tries), f"{first_address:02X}", f"{last_address:02X}")
    probes = bench.probes(port_no)
    if len(probes) != tries:
        raise CheckFailed(f"the floor sent {len(probes)} probes, not {tries}")
    figures[f"floor {key}"] = probes[-1] - probes[0]
    bench.stop_radios()


def measure_discovery(bench, figures, key, ports_off, radio_port, expected_probes):
    """PCat.exe without its configuration file: the span from the first probe
    frame to the last, over every port."""
    if ports_off:
        bench.start_radios(f"pcat-{key}", ports_off, "--off")
    if radio_port:
        bench.start_radios(f"pcat-{key}", [radio_port], "--model", RADIO)
    bench.start_pcat()
    if radio_port:
        first_request(bench, radio_port, "the radio found", PCAT_LIMIT_S)
    else:
        bench.driver("error-box", str(PCAT_LIMIT_S * 1000))
    probes = sorted(t for port_no in bench.radios for t in bench.probes(port_no))
    if len(probes) != expected_probes:
        raise CheckFailed(f"discovery sent {len(probes)} probes, not {expected_probes}")
    figures[f"pcat {key}"] = probes[-1] - probes[0]
    bench.end_pcat(error_box=not radio_port)
    bench.stop_radios()


def measure_later_passes(bench, figures, key, echoes, *civsim_args):
    """A search over COM1 alone, `civsim_args` behind it, that finds nothing:
    the first pass's probes, the transceiver-ID request at each speed, the
    later models' addresses, and where the interface echoes, the radios
    without the ID command; the time of each exchange, by pass."""
    bench.start_radios(f"pass-{key}", [1], *civsim_args)
    started = bench.start_pcat()
    ended = bench.error_box_shown(started)
    probes, asked = len(bench.probes(1)), len(bench.id_requests(1))
    expected = (probes_per_port(bench.civ, echoes), len(bench.civ.line_speeds.search))
    if (probes, asked) != expected:
        raise CheckFailed(f"COM1 got {probes} probes and {asked} ID requests, not {expected[0]} and {expected[1]}")
    figures[f"passes {key}"] = search_phases(bench, bench.search_frames(ended), ended)
    bench.end_pcat(error_box=True)
    bench.stop_radios()


def measure_search(bench, figures, key, *civsim_args):
    """An IC-7300 on COM3, `civsim_args` set, behind a radio-off COM1: from the
    search's first probe to the first poll of the radio found."""
    bench.start_radios(f"search-{key}", [1], "--off")
    bench.start_radios(f"search-{key}", [3], "--model", "IC7300", *civsim_args)
    bench.start_pcat()
    polled = first_request(bench, 3, "the IC-7300 found", PCAT_LIMIT_S)
    first_probe = min(t for port_no in (1, 3) for t in bench.probes(port_no))
    figures[f"search {key}"] = polled - first_probe
    figures[f"search {key} asked ID"] = len(bench.id_requests(1)) + len(bench.id_requests(3))
    bench.end_pcat()
    bench.stop_radios()


def search_phases(bench, frames, end_ms):
    """(pass, ms) of each of the search's frames (Bench.search_frames): the
    pass told by the frame's place among its port's frames (probes before
    the port's first ID request, ID requests, the later models' addresses,
    then the radios without the ID command) and named with the line speed
    the port was set to; the time from it to the next frame on any port, or
    to end_ms for the last: its exchange, and whatever the program did
    before the next (a speed set, other ports opened)."""
    later_count = len(bench.civ.probe_addresses(2))
    id_size = len(bench.civ.id_request())
    speeds = {port_no: PortSpeeds(bench, port_no) for _, port_no, _ in frames}
    asked, later_sent = set(), {}
    phases = []
    for (ms, port_no, data), next_ms in zip(frames, [ms for ms, _, _ in frames[1:]] + [end_ms]):
        if len(data) == id_size:
            kind = "ID request"
            asked.add(port_no)
        elif port_no not in asked:
            kind = "first pass"
        elif later_sent.get(port_no, 0) < later_count:
            kind = "later addresses"
            later_sent[port_no] = later_sent.get(port_no, 0) + 1
        else:
            kind = "without ID"
        phases.append((f"{kind} at {speeds[port_no].of_frame(ms)}", next_ms - ms))
    return phases


class PortSpeeds:
    """The line speeds the program set on one port, from its radio's log."""

    def __init__(self, bench, port_no):
        log = bench.radio_log(port_no)
        self.changes = log.line_speeds()
        self.sent = [ms for ms, _ in log.frames_sent()]
        self.start = bench.civ.line_speeds.start

    def of_frame(self, ms):
        """The speed of the frame sent at ms. civsim notices a change with
        the first bytes that come at the new speed and logs it after them:
        the last change logged before the port's next frame is this one's."""
        following = bisect.bisect_right(self.sent, ms)
        until = self.sent[following] if following < len(self.sent) else math.inf
        return next((baud for at, baud in reversed(self.changes) if at < until), self.start)


def by_pass(phases):
    """Pass -> the times of its exchanges (ms), in the order the passes began."""
    grouped = {}
    for name, ms in phases:
        grouped.setdefault(name, []).append(ms)
    return grouped


def first_pass_end(phases):
    """(first frame to the first frame after the first pass, last probe of
    the first pass to that frame), in ms: what the ports the first pass
    opens, absent or present, cost."""
    first = [ms for name, ms in phases if name.startswith("first pass")]
    return sum(first), first[-1]


def probes_per_port(civ, echoes=True):
    """The probes of the search on one port that took its settings where no
    radio answers: the addresses of both passes, and where the interface
    echoes, those of the radios without the ID command."""
    return len(civ.probe_addresses()) + (len(civ.models_without_id) if echoes else 0)


def probe_counts(civ):
    """The probes of a search over nine ports where no radio answers, and of
    one that finds the radio on COM3 behind two such ports in the first pass."""
    first_pass = civ.probe_addresses(1)
    return 9 * probes_per_port(civ), 2 * len(first_pass) + first_pass.index(civ.model(RADIO).address) + 1


def search_exchanges(civ):
    """Probes and ID requests (one at each speed) of the nine-port search: the floor makes as many."""
    return 9 * (probes_per_port(civ) + len(civ.line_speeds.search))
