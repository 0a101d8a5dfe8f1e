#!/usr/bin/env python3
"""The companion's batch timed on a real SMB share behind a delayed link, against a floor.

  share_bench.py --companion PATH [--wine WINE] --build DIR --work DIR
                 [--runs N] [--plants N] [--delay-ms MS]

Two network namespaces of their own: the server's (Samba's smbd, as in tests/share/) and
the client's (the smbnetfs mount, the companion and the floor). They are joined by
`vde_switch --hub --tap A` in the server's and `wirefilter -v SOCK:tap://B -d MS` in the
client's (fed by `sleep infinity |`): MS milliseconds each way (2 by default; this kernel
has no netem). The installation, 99 plants of 249 records by default, is laid out by
DIR/bench/bench_cli --lay-out on the server's side; the floor is DIR/bench/bench_share_floor.

Two scenarios, each run N times (3 by default) by the companion and by the floor in turn,
the order turned every round (AB BA AB ...):
  current  every plant already holds what the batch writes; the floor reads the INI and
           opens, reads and closes each plant's file
  changed  every plant laid out afresh (through the mount, untimed) before each run; the
           floor reads the INI and opens, reads, writes the new bytes in place, truncates,
           flushes and closes each plant's file
Printed for each: the median wall time of each side, the median of the rounds' ratios
companion/floor, and the SMB2 requests a plant (smbd's profile counters, all requests of a
run divided by the plants). A companion run that does not end with 0 is reported with what
it said and takes no part in the ratio.

With WINE, PATH is mod_qelt_cli.exe, run under the WINEPREFIX of the environment on
\\\\kluvasrv\\anlagen\\bench (dosdevices/unc/kluvasrv/anlagen linked to the mount), with a
Wine server kept running in the client's namespace; the floor stays the Linux one: the
least any program must do over the same mount.

Everything started is taken away on every exit, and at the start what a killed earlier run
over the same WORK left.
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import time
from pathlib import Path

# The shared modules under tests/share and tests/support, read without leaving compiled
# files in the source tree.
sys.dont_write_bytecode = True
sys.path[:0] = [str(Path(__file__).resolve().parents[2] / "tests" / folder) for folder in ("share", "support")]

import harness  # noqa: E402
import smb_share  # noqa: E402

CASE = "bench"


class Link:
    """The two namespaces and the delayed link between them."""

    def __init__(self, work, delay_ms):
        tag = smb_share.tag(work)
        self.work, self.delay_ms = work, delay_ms
        self.server = smb_share.Namespace(f"qelt-share-{tag}-srv")
        self.client = smb_share.Namespace(f"qelt-share-{tag}-cli")
        self.taps = (f"qs{tag[:6]}a", f"qs{tag[:6]}b")
        octet = int(tag[:2], 16)
        # Addresses only inside these two namespaces.
        self.addresses = (f"10.77.{octet}.1", f"10.77.{octet}.2")
        self.socket = work / "vde"

    def make(self):
        self.server.make()
        self.client.make()
        log = self.work / "link.log"
        with open(log, "ab") as out:
            subprocess.run(self.server.enter(["vde_switch", "--daemon", "--hub", "--tap", self.taps[0], "--sock",
                                              self.socket]), stdin=subprocess.DEVNULL, stdout=out, stderr=out,
                           check=True, timeout=60)
            smb_share.wait_for("the switch's socket", lambda: (self.socket / "ctl").exists())
            subprocess.run(self.client.enter(["setsid", "-f", "sh", "-c",
                                              f"sleep infinity | wirefilter -v {self.socket}:tap://{self.taps[1]} "
                                              f"-d {self.delay_ms}"]),
                           stdin=subprocess.DEVNULL, stdout=out, stderr=out, check=True, timeout=60)
        smb_share.wait_for("the wirefilter's tap", lambda: smb_share.run(
            ["ip", "-n", self.client.name, "link", "show", self.taps[1]]).returncode == 0)
        for namespace, tap, address in ((self.server, self.taps[0], self.addresses[0]),
                                        (self.client, self.taps[1], self.addresses[1])):
            smb_share.must(["ip", "-n", namespace.name, "addr", "add", f"{address}/24", "dev", tap])
            smb_share.must(["ip", "-n", namespace.name, "link", "set", tap, "up"])

    def round_trip_ms(self):
        """The median of ten TCP connects from the client to the server's port 445: one
        round trip each."""
        probe = ("import socket, statistics, time\n"
                 "times = []\n"
                 "for _ in range(10):\n"
                 "    start = time.monotonic()\n"
                 f"    socket.create_connection(('{self.addresses[0]}', 445), timeout=10).close()\n"
                 "    times.append(time.monotonic() - start)\n"
                 "print(statistics.median(times) * 1e3)\n")
        return float(smb_share.must(self.client.enter([sys.executable, "-c", probe])).stdout)


class Runner:
    def __init__(self, args, link, mount, server):
        self.link, self.mount, self.server = link, mount, server
        self.plants = args.plants
        self.companion = str(Path(args.companion).resolve())
        self.wine = args.wine
        self.floor = str(Path(args.build).resolve() / "bench" / "bench_share_floor")
        self.share_dir = mount.path / CASE
        self.server_dir = server.export / CASE

    def companion_argv(self):
        directory = smb_share.unc_path(CASE) if self.wine else str(self.share_dir)
        return smb_share.companion_argv(self.companion, self.wine, directory)

    def floor_argv(self, scenario, new_file):
        return [self.floor, scenario, self.share_dir, self.plants] + ([new_file] if scenario == "changed" else [])

    def settle(self):
        smb_share.settle(self.server, self.mount, CASE)

    def counters(self):
        """smbd's counters once they hold still: each smbd writes its own into the shared
        table a second after it last changed them, or when its connection ends."""
        last, since = self.server.profile(), time.monotonic()
        while time.monotonic() - since < 2.5:
            time.sleep(0.25)
            now = self.server.profile()
            if now != last:
                last, since = now, time.monotonic()
        return last

    def timed(self, argv):
        """(seconds, exit status, output, SMB2 requests by kind) of one run in the client's
        namespace."""
        self.settle()
        before = self.counters()
        start = time.monotonic()
        result = subprocess.run(self.link.client.enter(argv), stdin=subprocess.DEVNULL, capture_output=True,
                                cwd="/", timeout=600)
        seconds = time.monotonic() - start
        self.settle()  # the last close reaches the server after the exit
        after = self.counters()
        requests = {kind: after[kind] - before.get(kind, 0) for kind in after if after[kind] != before.get(kind, 0)}
        output = (result.stdout + result.stderr).decode("utf-8", errors="replace")
        return seconds, result.returncode, output, requests


def lay_out_changed_through_mount(runner, original):
    """Every plant's file back to the changed layout, nothing of an earlier run beside it,
    all through the mount, so that the client's caches see it as the next run will."""
    for n in range(1, runner.plants + 1):
        directory = runner.share_dir / f"@_ANL{n}"
        for name in os.listdir(directory):
            if name != "QELT32.QDX":
                os.unlink(directory / name)
        with open(directory / "QELT32.QDX", "r+b") as file:
            file.write(original)
            file.truncate(len(original))


def scenario(runner, name, runs, new_content, new_file, original):
    sides = {"companion": [], "floor": []}
    requests = {"companion": [], "floor": []}
    failures = []
    by_kind = {}
    for round_ in range(runs):
        order = ("companion", "floor") if round_ % 2 == 0 else ("floor", "companion")
        for side in order:
            if name == "changed":
                lay_out_changed_through_mount(runner, original)
            argv = runner.companion_argv() if side == "companion" else runner.floor_argv(name, new_file)
            seconds, status, output, kinds = runner.timed(argv)
            count = sum(kinds.values())
            updated = all((runner.server_dir / f"@_ANL{n}" / "QELT32.QDX").read_bytes() == new_content
                          for n in range(1, runner.plants + 1))
            if status != 0 or not updated:
                failures.append(f"{side}, round {round_ + 1}: exit status {status} after {seconds:.2f} s, "
                                f"{count} SMB2 requests, every plant updated: {updated}\n"
                                f"{output[-2000:]}")
                if side == "floor":
                    raise RuntimeError(f"the floor failed: {failures[-1]}")
                requests[side].append(count)
                continue
            sides[side].append(seconds)
            requests[side].append(count)
            by_kind[side] = kinds
    line = f"{name:8} "
    for side in ("companion", "floor"):
        median = f"{1e3 * statistics.median(sides[side]):8.0f} ms" if sides[side] else "  (failed)"
        line += f"{side} {median} ({len(sides[side])} runs), {statistics.median(requests[side]) / runner.plants:5.1f} " \
                f"SMB2 a plant;  "
    ratios = [c / f for c, f in zip(sides["companion"], sides["floor"])] if len(sides["companion"]) == runs else []
    line += f"ratio {statistics.median(ratios):.2f}" if ratios else "ratio: none (the companion failed)"
    print(line, flush=True)
    for side, kinds in by_kind.items():
        print(f"  {side}, SMB2 requests a plant by kind: " + ", ".join(
            f"{kind} {value / runner.plants:.1f}" for kind, value in sorted(kinds.items(), key=lambda i: -i[1])))
    for failure in failures[:1]:
        print(f"  the companion's run did not succeed ({len(failures)} of {runs} runs):\n  {failure}", flush=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--companion", required=True)
    parser.add_argument("--wine")
    parser.add_argument("--build", required=True, help="the build with bench/bench_cli and bench/bench_share_floor")
    parser.add_argument("--work", required=True)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--plants", type=int, default=99)
    parser.add_argument("--delay-ms", type=int, default=2)
    parser.add_argument("--only", choices=("current", "changed"))
    args = parser.parse_args()
    work = Path(args.work).resolve()
    harness.put_sbin_on_path()
    reason = smb_share.why_not(("vde_switch", "wirefilter", "setsid"))
    if reason:
        print(f"share_bench: cannot run here: {reason}", file=sys.stderr)
        return 1
    work.mkdir(parents=True, exist_ok=True)
    link = Link(work, args.delay_ms)
    namespaces = [link.client, link.server]
    wine_link = smb_share.unc_link() if args.wine else None
    smb_share.take_away(work, namespaces, wine_link)
    harness.raise_on_signals()
    try:
        for left in ("export", "smbd", "smbnetfs", "vde", "local"):
            shutil.rmtree(work / left, ignore_errors=True)
        link.make()
        server = smb_share.Server(work, link.server, address=link.addresses[0])
        server.start()
        mount = smb_share.Mount(work, link.client, server_address=link.addresses[0])
        mount.start()
        if wine_link is not None:
            smb_share.set_unc_link(wine_link, mount)
            # A Wine server kept running, so that no run pays for its start: started in the
            # client's namespace, it goes with it (where one runs for the prefix already,
            # this one ends at once and that one serves).
            smb_share.run(link.client.enter(["wineserver", "-p"]))
        runner = Runner(args, link, mount, server)
        bench_cli = Path(args.build).resolve() / "bench" / "bench_cli"
        smb_share.must([bench_cli, f"--lay-out={runner.server_dir}", f"--plants={args.plants}"])
        original = (runner.server_dir / "@_ANL1" / "QELT32.QDX").read_bytes()
        # The new content, from the Linux companion's run over a local copy of one plant:
        # the layout program's build has one.
        local = work / "local"
        smb_share.must([bench_cli, f"--lay-out={local}", "--plants=1"])
        smb_share.must([Path(args.build).resolve() / "bin" / "mod_qelt_cli", "--dir", local])
        new_content = (local / "@_ANL1" / "QELT32.QDX").read_bytes()
        new_file = work / "new-content.qdx"
        new_file.write_bytes(new_content)
        print(f"{args.plants} plants of {len(original) // 178} records; link: {args.delay_ms} ms each way, "
              f"a TCP connect takes {link.round_trip_ms():.1f} ms; companion: "
              f"{'under ' + args.wine + ', ' if args.wine else ''}{runner.companion}", flush=True)
        if args.only in (None, "current"):
            # Up to date: every plant's file holds the new content, laid on the server's side.
            for n in range(1, args.plants + 1):
                (runner.server_dir / f"@_ANL{n}" / "QELT32.QDX").write_bytes(new_content)
            scenario(runner, "current", args.runs, new_content, new_file, original)
        if args.only in (None, "changed"):
            scenario(runner, "changed", args.runs, new_content, new_file, original)
    finally:
        smb_share.take_away(work, namespaces, wine_link)
    return 0


if __name__ == "__main__":
    sys.exit(main())
