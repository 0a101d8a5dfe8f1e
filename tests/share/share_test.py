#!/usr/bin/env python3
"""The companion on a real SMB share, as the plant server's share: Samba's smbd in a
network namespace of the test's own, exporting WORK/export as \\\\kluvasrv\\anlagen, mounted
through smbnetfs (FUSE, libsmbclient); the companion runs in that namespace too.

  share_test.py --companion PATH [--wine WINE] --work DIR

PATH is mod_qelt_cli, or with WINE (Wine's loader) mod_qelt_cli.exe, run under the
WINEPREFIX of the environment on the UNC path \\\\kluvasrv\\anlagen\\... (the prefix's
dosdevices/unc/kluvasrv/anlagen is linked to the mount while the test runs).

Cases, each over an installation of its own, laid out and looked at on the server's side
(the exported directory), never through the mount:
- batch: a changed plant with an earlier kept file, an up-to-date plant and a changed one
  go through an update, a second run and a restore. Each run's exit status, output and
  files (kept files included) must be those of the same run over the same installation in
  WORK on the machine's own file system, and each plant's file and kept file what the run
  leaves: a changed plant is updated on the share, in place (its file on the server keeps
  its inode: this client cannot rename over a file it holds open), and an earlier kept
  file gives way only to the previous content of a plant that now holds the new one.
- deny-write, lock: a second SMB client holds plant 2 open, allowing others only to read,
  or holds an SMB byte-range lock over all of it. Plant 2 must be named as in use (a box
  that names its file, the reason in its result, not called missing), its file and what
  the other client reads stay whole, plant 1 is updated, and the batch runs to its end.

Exits with 77 (CTest's skip) and one line saying why where the machine cannot hold the
share: not root, no namespaces or /dev/fuse, a package missing (scripts/deps share). Every
process, mount and namespace it starts is taken away on every exit, and at the start what a
killed earlier run over the same WORK left.
"""

import argparse
import difflib
import re
import shutil
import subprocess
import sys
import time
from dataclasses import dataclass
from pathlib import Path

# The shared modules beside this one and under tests/support, read without leaving
# compiled files in the source tree.
sys.dont_write_bytecode = True
sys.path[:0] = [str(Path(__file__).resolve().parent), str(Path(__file__).resolve().parents[1] / "support")]

import harness  # noqa: E402
import plant_files  # noqa: E402
import smb_share  # noqa: E402
from harness import RESULT_LINE, STEPS, after_step  # noqa: E402
from plant_files import (  # noqa: E402
    COPY, FRESH_KEPT, INI, KEPT, NEW, PLANT, PlantFiles, differing, files_below, lay_out, record, stale_plant)

OTHER_CLIENT = Path(__file__).resolve().parent / "other_client.py"


class Failed(Exception):
    """What a case found wrong, every finding of the step on its own line."""


# --- the installations --------------------------------------------------------------------


EARLIER_KEPT = b"".join(record(n, 1, f"Frühere Fassung {n}") for n in range(1, 4))


def identities(inst):
    """Each plant file's inode on the server's side: a file rewritten in place keeps it,
    a file replaced by a new one under its name gets another."""
    return {path.parent.name: path.stat().st_ino for path in inst.glob(f"@_ANL*/{PLANT}")}


def replaced(before, inst):
    """The plants whose file on the server is another than `before` (identities)."""
    now = identities(inst)
    return sorted(name for name in before if now.get(name) != before[name])


def left_over(files):
    """Names beside the plants' files that no finished run leaves (the update's temporary
    names, a fresh kept name, a copy)."""
    ours = {INI}
    return sorted(name for name in files if name not in ours and not name.endswith("/" + PLANT)
                  and not name.endswith("/" + KEPT))


# What the companion writes under the fresh kept name where no rename goes through
# (Windows on this client): the copy then stands under the copy's name.
COPY_MARKER = b"mod_qelt: vorige Fassung unter .mod_qelt-kopie\n"


def without_removals_wine_could_not_make(files):
    """Under Wine a file is removed once its last handle closes, and smbnetfs, which lets a
    file go only when the program ends, then refuses (docs/tests.md): a name the companion
    wrote and removed in the same run may stay. Such names are left out where they hold
    exactly what that run left there: the marker, a copy equal to the kept file, the new
    content equal to the plant's file."""
    def beside(name):
        return {entry.rsplit("/", 1)[0]: content for entry, content in files.items() if entry.endswith("/" + name)}

    kept, plant = beside(KEPT), beside(PLANT)
    result = {}
    for name, content in files.items():
        directory, base = name.rsplit("/", 1) if "/" in name else ("", name)
        if base == FRESH_KEPT and content == COPY_MARKER:
            continue
        if base == COPY and content == kept.get(directory):
            continue
        if base == NEW and content == plant.get(directory):
            continue
        result[name] = content
    return result


def differences(reference_run, share_run):
    """The lines of standard error and output that differ, reference first: the error, which
    tells why, before the output it cut short."""
    lines = []
    for stream, name in ((2, "standard error"), (1, "standard output")):
        lines += difflib.unified_diff(reference_run[stream].splitlines(), share_run[stream].splitlines(),
                                      f"{name}, reference", f"{name}, on the share", n=1, lineterm="")
    shown = 40
    return "\n".join(lines[:shown] + ([f"... and {len(lines) - shown} lines more"] if len(lines) > shown else []))


def what_it_holds(content, known):
    """Names `content` by the first of `known` (name: bytes) it equals."""
    if content is None:
        return "nothing (missing)"
    for name, value in known.items():
        if value is not None and content == value:
            return name
    return f"{len(content)} bytes of something else"


def wrong_contents(plant, file, kept, want_file, want_kept, known):
    """Findings where a plant's file or kept file holds other bytes than it should, each
    named by `known`; `plant` names the plant."""
    findings = []
    for name, content, wanted in ((PLANT, file, want_file), (KEPT, kept, want_kept)):
        if content != wanted:
            findings.append(f"{plant}: {name} holds {what_it_holds(content, known)}, "
                            f"not {what_it_holds(wanted, known)}")
    return findings


# --- the companion --------------------------------------------------------------------------


class Companion:
    """The companion, run inside the share's network namespace."""

    def __init__(self, program, wine, namespace, mount):
        self.program, self.wine, self.namespace, self.mount = program, wine, namespace, mount

    def share_dir(self, case):
        return smb_share.unc_path(case) if self.wine else str(self.mount.path / case)

    def local_dir(self, inst):
        return harness.dir_argument(inst, self.wine)

    def run(self, directory, options):
        argv = smb_share.companion_argv(self.program, self.wine, directory, options)
        return harness.shown(smb_share.run(self.namespace.enter(argv), cwd="/", timeout=300), directory)


@dataclass
class Context:
    work: Path
    server: smb_share.Server
    mount: smb_share.Mount
    namespace: smb_share.Namespace
    companion: Companion
    python: str  # the one with impacket, for the other client


# --- case: an update, a second run and a restore ------------------------------------------



def up_to_date_content(context):
    """What the companion writes for a stale plant, from a run over a local copy."""
    scratch = context.work / "scratch"
    shutil.rmtree(scratch, ignore_errors=True)
    lay_out(scratch, [PlantFiles("1", "Vorlauf", stale_plant())])
    status, out, err = context.companion.run(context.companion.local_dir(scratch), ())
    if status != 0:
        raise Failed(f"the companion's run over a local copy ended with {status}:\n{out}{err}")
    return (plant_files.plant_directory(scratch, "1") / PLANT).read_bytes()


UP_TO_DATE = "2"  # the batch case's plant that already holds the new content


def expected_batch(step, plant, new):
    """(file, kept) after `step`."""
    return after_step(step, plant.key != UP_TO_DATE, plant.content, new, plant.kept)


def check_batch_step(step, plants, share_run, reference_run, share_files, reference_files, new, swapped):
    findings = []
    if swapped:
        findings.append(f"a new file stands in place of the plant's own on the server: {swapped} (a client that "
                        f"cannot rename over an open file must rewrite it in place)")
    sections = harness.plant_sections(share_run[1])
    for plant in plants:
        directory = f"@_ANL{plant.key}"
        file, kept = share_files.get(f"{directory}/{PLANT}"), share_files.get(f"{directory}/{KEPT}")
        want_file, want_kept = expected_batch(step, plant, new[plant.key])
        known = {"the previous content": plant.content, "the new content": new[plant.key],
                 "the earlier kept file": plant.kept}
        findings += wrong_contents(f"plant {plant.key} ({plant.name})", file, kept, want_file, want_kept, known)
        if plant.kept is not None and kept != plant.kept and file != new[plant.key] and step == "update":
            findings.append(f"plant {plant.key} ({plant.name}): the earlier kept file is gone, though the plant "
                            f"does not hold the new content")
        line = RESULT_LINE[(step, plant.key != UP_TO_DATE)]
        if line not in sections.get(plant.key, ""):
            findings.append(f"plant {plant.key} ({plant.name}): no line '{line.strip()}' in its result:\n"
                            f"{sections.get(plant.key, '(none shown)')}")
    left = left_over(share_files)
    if left:
        findings.append(f"left beside the plants' files: {left}")
    if share_run != reference_run:
        findings.append(f"exit status or output differs from the same run on the machine's own file system "
                        f"(exit status {share_run[0]} on the share, {reference_run[0]} there):\n"
                        + differences(reference_run, share_run))
    if share_files != reference_files:
        findings.append(f"the files differ from the machine's own file system: "
                        f"{differing(share_files, reference_files)}")
    if findings:
        raise Failed(f"{step}: exit status {share_run[0]}\n  " + "\n  ".join(findings))


def case_batch(context, new_content):
    case = "batch"
    plants = [PlantFiles("1", "Mit alter Fassung", stale_plant(), EARLIER_KEPT),
              PlantFiles("2", "Aktuell", new_content),
              PlantFiles("3", "Geändert", stale_plant())]
    share, reference = context.server.export / case, context.work / "reference" / case
    lay_out(share, plants)
    lay_out(reference, plants)
    own = identities(share)
    new = {}
    for step, options in STEPS:
        smb_share.settle(context.server, context.mount, case)
        share_run = context.companion.run(context.companion.share_dir(case), options)
        reference_run = context.companion.run(context.companion.local_dir(reference), options)
        smb_share.settle(context.server, context.mount, case)
        reference_files = files_below(reference)
        if step == "update":
            new = {p.key: reference_files[f"@_ANL{p.key}/{PLANT}"] for p in plants}
        share_files = files_below(share)
        if context.companion.wine:
            share_files = without_removals_wine_could_not_make(share_files)
        check_batch_step(step, plants, share_run, reference_run, share_files, reference_files, new,
                         replaced(own, share))
        print(f"batch, {step}: exit status {share_run[0]}, output and files as on the machine's own file system")


# --- cases: plant 2 held by another client ------------------------------------------------


class OtherClient:
    """other_client.py in the namespace, holding one file until let go."""

    def __init__(self, context, path, mode, out):
        self.out = out
        argv = [context.python, OTHER_CLIENT, context.server.address, smb_share.USER, smb_share.PASSWORD,
                smb_share.SHARE, path.replace("/", "\\"), mode, out]
        self.process = subprocess.Popen(context.namespace.enter(argv), stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        line = self.process.stdout.readline().decode().strip()  # blocks until it holds the file, or dies
        if line != "held":
            self.process.wait(timeout=60)
            raise Failed(f"the other client did not get hold of {path}: "
                         f"{self.process.stderr.read().decode(errors='replace')}")

    def let_go(self):
        """Lets go of the file after reading it whole; its bytes."""
        self.process.stdin.write(b"go\n")
        self.process.stdin.close()
        if self.process.wait(timeout=120) != 0:
            raise Failed(f"the other client failed: {self.process.stderr.read().decode(errors='replace')}")
        return Path(self.out).read_bytes()

    def end(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()


def case_in_use(context, mode, new_content):
    """Plant 2 held by the other client in `mode`. It is the batch's last plant: a refused
    call costs smbnetfs its worker, and the call after it, to any file of the server, may
    still meet the dead worker's EIO (docs/tests.md)."""
    case = f"in-use-{mode}"
    plants = [PlantFiles("1", "Geändert", stale_plant()), PlantFiles("2", "In Benutzung", stale_plant())]
    share = context.server.export / case
    lay_out(share, plants)
    own = identities(share)
    held_path = f"{case}/@_ANL2/{PLANT}"
    smb_share.settle(context.server, context.mount, case)
    holder = OtherClient(context, held_path, mode, context.work / f"{case}.read")
    try:
        smb_share.settle(context.server, context.mount, case, held=(held_path,))
        status, out, err = context.companion.run(context.companion.share_dir(case), ())
        read = holder.let_go()
    finally:
        holder.end()
    smb_share.settle(context.server, context.mount, case)
    files = files_below(share)
    if context.companion.wine:
        files = without_removals_wine_could_not_make(files)
    sections = harness.plant_sections(out)
    separator = "\\" if context.companion.wine else "/"
    plant_path = f"<inst>{separator}@_ANL2{separator}{PLANT}"
    findings = []
    swapped = replaced(own, share)
    if swapped:
        findings.append(f"a new file stands in place of the plant's own on the server: {swapped}")
    # A read refused by the other client's byte-range lock kills smbnetfs's worker too, and
    # reaches the companion as EIO, which it cannot tell from a failing disk: the error
    # ends the batch there, naming the file and the reason (docs/tests.md). A client that
    # passes the refusal on (Windows' own) lets the companion pass the plant over.
    refused_read = mode == "lock" and status == 1 and plant_path in err and re.search(r"\(Code \d+\)", err)
    if status not in (0, 3) and not refused_read:
        findings.append(f"exit status {status}: the batch did not run to its end (0, or 3 for a plant passed over)")
    known = {"the previous content": stale_plant(), "the new content": new_content}
    for key, want_file, want_kept in (("1", new_content, stale_plant()), ("2", stale_plant(), None)):
        file, kept = files.get(f"@_ANL{key}/{PLANT}"), files.get(f"@_ANL{key}/{KEPT}")
        findings += wrong_contents(f"plant {key}", file, kept, want_file, want_kept, known)
    if read != stale_plant():
        findings.append(f"the other client read {what_it_holds(read, known)} through its handle, "
                        f"not the previous content")
    if "  geschrieben (" not in sections.get("1", ""):
        findings.append(f"plant 1: not written:\n{sections.get('1', '(none shown)')}")
    result = sections.get("2", "")
    boxes = [line for line in err.splitlines() if plant_path in line]
    if not refused_read:
        if not any(line.startswith("Datei ") for line in boxes):
            findings.append(f"no box for plant 2 that starts 'Datei ' and names its file; standard error:\n{err}")
        if not re.search(r"\(.+, Code \d+\)", result) or "geschrieben" in result:
            findings.append(f"plant 2's result does not name the reason it was passed over:\n{result}")
    if "nicht vorhanden" in result or any("nicht vorhanden" in line for line in boxes):
        findings.append(f"plant 2, which another client holds, is called missing:\n{result}{chr(10).join(boxes)}")
    left = left_over(files)
    if left:
        findings.append(f"left beside the plants' files: {left}")
    if findings:
        raise Failed(f"{case}: exit status {status}\n  " + "\n  ".join(findings) + f"\n  its output:\n{out}{err}")
    told = " ".join(line.strip() for line in result.splitlines() if not line.startswith("  Datei:"))
    what = f"the batch ended at plant 2 ({err.strip()})" if refused_read else f"plant 2 passed over ({told})"
    print(f"{case}: exit status {status}; {what}, plant 1 updated, plant 2 and what the other client read whole")


# --- the test -------------------------------------------------------------------------------


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--companion", required=True)
    parser.add_argument("--wine")
    parser.add_argument("--work", required=True)
    args = parser.parse_args()
    work = Path(args.work).resolve()
    program = str(Path(args.companion).resolve())
    harness.put_sbin_on_path()
    reason = smb_share.why_not(() if args.wine else ("strace",))
    if reason:
        harness.skip(reason)

    namespace = smb_share.Namespace(f"qelt-share-{smb_share.tag(work)}")
    link = smb_share.unc_link() if args.wine else None
    work.mkdir(parents=True, exist_ok=True)
    smb_share.take_away(work, [namespace], link)
    harness.raise_on_signals()
    failures = []
    try:
        for left in ("export", "reference", "scratch", "smbd", "smbnetfs"):
            shutil.rmtree(work / left, ignore_errors=True)
        namespace.make()
        server = smb_share.Server(work, namespace)
        server.start()
        mount = smb_share.Mount(work, namespace)
        mount.start()
        if link is not None:
            smb_share.set_unc_link(link, mount)
        companion = Companion(program, args.wine, namespace, mount)
        context = Context(work, server, mount, namespace, companion, smb_share.impacket_python())
        started = time.monotonic()
        new_content = up_to_date_content(context)
        for name, case in (("batch", lambda: case_batch(context, new_content)),
                           ("deny-write", lambda: case_in_use(context, "deny-write", new_content)),
                           ("lock", lambda: case_in_use(context, "lock", new_content))):
            try:
                case()
            except Failed as failure:
                failures.append(str(failure))
                print(f"FAILED {name}: {failure}\n")
        print(f"cases run in {time.monotonic() - started:.1f} s")
    finally:
        smb_share.take_away(work, [namespace], link)
    if failures:
        print(f"{len(failures)} of 3 cases failed")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
