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
import os
import re
import shutil
import subprocess
import sys
import time
from dataclasses import dataclass
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import smb_share  # noqa: E402

SERVER = "kluvasrv"  # the name of the UNC path under Wine
PLANT_FILE = "QELT32.QDX"
KEPT = "QELT32.QDX.mod_qelt-alt"
INI = "KLUVAGETSERVER.INI"
OTHER_CLIENT = Path(__file__).resolve().parent / "other_client.py"


class Failed(Exception):
    """What a case found wrong, every finding of the step on its own line."""


# --- the installations --------------------------------------------------------------------


def record(number, group, name):
    """One 178-byte record: number and group (uint16, little-endian), the name (length
    byte, Windows-1252), the rest zero."""
    text = name.encode("cp1252")
    data = bytearray(178)
    data[0:2] = number.to_bytes(2, "little")
    data[2:4] = group.to_bytes(2, "little")
    data[4] = len(text)
    data[5:5 + len(text)] = text
    return bytes(data)


def stale_plant():
    """Parameters 1 to 20 and special calculations in group 6 under old names, out of
    order: the update rewrites the file."""
    records = [record(n, 1 + n % 3, f"Messwert {n} m³/d") for n in range(20, 0, -1)]
    records += [record(n, 6, f"Sonderberechnung {n - 180}") for n in range(181, 189)]
    return b"".join(records)


EARLIER_KEPT = b"".join(record(n, 1, f"Frühere Fassung {n}") for n in range(1, 4))


@dataclass(frozen=True)
class Plant:
    key: str
    name: str
    content: bytes  # its file before the first run (O)
    kept: bytes = None  # its kept file before the first run (K0), None for none


def lay_out(inst, plants):
    inst.mkdir(parents=True)
    lines = ["[Multi]"] + [f"Anlage{p.key}={p.name}" for p in plants]
    (inst / INI).write_bytes(("\r\n".join(lines) + "\r\n").encode("cp1252"))
    for plant in plants:
        directory = inst / f"@_ANL{plant.key}"
        directory.mkdir()
        (directory / PLANT_FILE).write_bytes(plant.content)
        if plant.kept is not None:
            (directory / KEPT).write_bytes(plant.kept)


def snapshot(inst):
    """Every file below `inst` by its relative path (with '/'): its bytes."""
    files = {}
    for directory, _, names in os.walk(inst):
        for name in names:
            path = Path(directory) / name
            files[path.relative_to(inst).as_posix()] = path.read_bytes()
    return files


def identities(inst):
    """Each plant file's inode on the server's side: a file rewritten in place keeps it,
    a file replaced by a new one under its name gets another."""
    return {path.parent.name: path.stat().st_ino for path in inst.glob(f"@_ANL*/{PLANT_FILE}")}


def replaced(before, inst):
    """The plants whose file on the server is another than `before` (identities)."""
    now = identities(inst)
    return sorted(name for name in before if now.get(name) != before[name])


def left_over(files):
    """Names beside the plants' files that no finished run leaves (the update's temporary
    names, a fresh kept name, a copy)."""
    ours = {INI}
    return sorted(name for name in files if name not in ours and not name.endswith("/" + PLANT_FILE)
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

    kept, plant = beside(KEPT), beside(PLANT_FILE)
    result = {}
    for name, content in files.items():
        directory, base = name.rsplit("/", 1) if "/" in name else ("", name)
        if base == f".{PLANT_FILE}.mod_qelt-alt-neu" and content == COPY_MARKER:
            continue
        if base == f".{PLANT_FILE}.mod_qelt-kopie" and content == kept.get(directory):
            continue
        if base == f".{PLANT_FILE}.mod_qelt-neu" and content == plant.get(directory):
            continue
        result[name] = content
    return result


def plant_sections(stdout):
    """The output below each plant's header line, by plant number."""
    sections, key = {}, None
    for line in stdout.splitlines():
        if line.startswith("Anlage "):
            key = line.split()[1]
            sections[key] = ""
        elif key:
            sections[key] += line + "\n"
    return sections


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


# --- the companion --------------------------------------------------------------------------


class Companion:
    """The companion, run inside the share's network namespace."""

    def __init__(self, program, wine, namespace, mount):
        self.program, self.wine, self.namespace, self.mount = program, wine, namespace, mount

    def share_dir(self, case):
        return f"\\\\{SERVER}\\{smb_share.SHARE}\\{case}" if self.wine else str(self.mount.path / case)

    def local_dir(self, inst):
        # Under Wine the Unix root is drive Z:.
        return "Z:" + str(inst).replace("/", "\\") if self.wine else str(inst)

    # smbnetfs ends its worker on a successful listxattr, and the file's next calls then
    # fail: the Linux companion's calls to list a file's extended attributes answer "not
    # supported", as a client without them would (strace's fault injection, which fails the
    # call itself and nothing else). Wine lists none.
    NO_XATTR_LIST = ["strace", "-f", "--seccomp-bpf", "-qq", "-o", "/dev/null", "-e", "trace=flistxattr,listxattr,llistxattr",
                     "-e", "inject=flistxattr,listxattr,llistxattr:error=EOPNOTSUPP"]

    def run(self, directory, options):
        argv = ([self.wine] if self.wine else self.NO_XATTR_LIST) + [self.program, "--dir", directory, *options]
        result = smb_share.run(self.namespace.enter(argv), cwd="/", timeout=300)
        # The paths shown differ only in where the installation lies.
        shown = directory.encode("utf-8")

        def text(stream):
            return stream.replace(shown, b"<inst>").decode("utf-8", errors="replace")

        return result.returncode, text(result.stdout), text(result.stderr)


@dataclass
class Context:
    work: Path
    server: smb_share.Server
    mount: smb_share.Mount
    namespace: smb_share.Namespace
    companion: Companion
    python: str  # the one with impacket, for the other client


def settle(context, case, held=()):
    """Waits until the mount answers and the server holds no file of `case` open but
    `held`: the client closes a file on the server only after the companion has exited
    (FUSE releases a file on its own time)."""
    smb_share.wait_for(f"{context.mount.path / case} answering", lambda: context.mount.answering())
    prefix = case + "/"

    def closed():
        return all(name in held for name in context.server.open_files() if name.startswith(prefix))

    smb_share.wait_for(f"the server holding no file of {case} open but {list(held)}", closed)


# --- case: an update, a second run and a restore ------------------------------------------


STEPS = (("update", ()), ("second run", ()), ("restore", ("--restore",)))

# A line each plant's result must hold, by step and plant.
EXPECTED_LINE = {
    ("update", "1"): "  geschrieben (",
    ("update", "2"): "  unverändert, nichts zu schreiben (",
    ("update", "3"): "  geschrieben (",
    ("second run", "1"): "  unverändert, nichts zu schreiben (",
    ("second run", "2"): "  unverändert, nichts zu schreiben (",
    ("second run", "3"): "  unverändert, nichts zu schreiben (",
    ("restore", "1"): "  zurückgeholt: ",
    ("restore", "2"): "  keine aufbewahrte Fassung, unverändert",
    ("restore", "3"): "  zurückgeholt: ",
}


def up_to_date_content(context):
    """What the companion writes for a stale plant, from a run over a local copy."""
    scratch = context.work / "scratch"
    shutil.rmtree(scratch, ignore_errors=True)
    lay_out(scratch, [Plant("1", "Vorlauf", stale_plant())])
    status, out, err = context.companion.run(context.companion.local_dir(scratch), ())
    if status != 0:
        raise Failed(f"the companion's run over a local copy ended with {status}:\n{out}{err}")
    return (scratch / "@_ANL1" / PLANT_FILE).read_bytes()


def expected_batch(step, plant, new):
    """(file, kept) after `step`."""
    if plant.key == "2":  # up to date: never written, nothing kept
        return plant.content, plant.kept
    if step == "restore":
        return plant.content, new
    return new, plant.content


def check_batch_step(step, plants, share_run, reference_run, share_files, reference_files, new, swapped):
    findings = []
    if swapped:
        findings.append(f"a new file stands in place of the plant's own on the server: {swapped} (a client that "
                        f"cannot rename over an open file must rewrite it in place)")
    sections = plant_sections(share_run[1])
    for plant in plants:
        directory = f"@_ANL{plant.key}"
        file, kept = share_files.get(f"{directory}/{PLANT_FILE}"), share_files.get(f"{directory}/{KEPT}")
        want_file, want_kept = expected_batch(step, plant, new[plant.key])
        known = {"the previous content": plant.content, "the new content": new[plant.key],
                 "the earlier kept file": plant.kept}
        if file != want_file:
            findings.append(f"plant {plant.key} ({plant.name}): {PLANT_FILE} holds {what_it_holds(file, known)}, "
                            f"not {what_it_holds(want_file, known)}")
        if kept != want_kept:
            findings.append(f"plant {plant.key} ({plant.name}): {KEPT} holds {what_it_holds(kept, known)}, "
                            f"not {what_it_holds(want_kept, known)}")
        if plant.kept is not None and kept != plant.kept and file != new[plant.key] and step == "update":
            findings.append(f"plant {plant.key} ({plant.name}): the earlier kept file is gone, though the plant "
                            f"does not hold the new content")
        line = EXPECTED_LINE[(step, plant.key)]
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
        both = set(share_files) & set(reference_files)
        differing = sorted(set(share_files) ^ set(reference_files)) + sorted(
            name for name in both if share_files[name] != reference_files[name])
        findings.append(f"the files differ from the machine's own file system: {differing}")
    if findings:
        raise Failed(f"{step}: exit status {share_run[0]}\n  " + "\n  ".join(findings))


def case_batch(context, new_content):
    case = "batch"
    plants = [Plant("1", "Mit alter Fassung", stale_plant(), EARLIER_KEPT),
              Plant("2", "Aktuell", new_content),
              Plant("3", "Geändert", stale_plant())]
    share, reference = context.server.export / case, context.work / "reference" / case
    lay_out(share, plants)
    lay_out(reference, plants)
    own = identities(share)
    new = {}
    for step, options in STEPS:
        settle(context, case)
        share_run = context.companion.run(context.companion.share_dir(case), options)
        reference_run = context.companion.run(context.companion.local_dir(reference), options)
        settle(context, case)
        reference_files = snapshot(reference)
        if step == "update":
            new = {p.key: reference_files[f"@_ANL{p.key}/{PLANT_FILE}"] for p in plants}
        share_files = snapshot(share)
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
    plants = [Plant("1", "Geändert", stale_plant()), Plant("2", "In Benutzung", stale_plant())]
    share = context.server.export / case
    lay_out(share, plants)
    own = identities(share)
    held_path = f"{case}/@_ANL2/{PLANT_FILE}"
    settle(context, case)
    holder = OtherClient(context, held_path, mode, context.work / f"{case}.read")
    try:
        settle(context, case, held=(held_path,))
        status, out, err = context.companion.run(context.companion.share_dir(case), ())
        read = holder.let_go()
    finally:
        holder.end()
    settle(context, case)
    files = snapshot(share)
    if context.companion.wine:
        files = without_removals_wine_could_not_make(files)
    sections = plant_sections(out)
    separator = "\\" if context.companion.wine else "/"
    plant_path = f"<inst>{separator}@_ANL2{separator}{PLANT_FILE}"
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
        file, kept = files.get(f"@_ANL{key}/{PLANT_FILE}"), files.get(f"@_ANL{key}/{KEPT}")
        if file != want_file:
            findings.append(f"plant {key}: {PLANT_FILE} holds {what_it_holds(file, known)}, "
                            f"not {what_it_holds(want_file, known)}")
        if kept != want_kept:
            findings.append(f"plant {key}: {KEPT} holds {what_it_holds(kept, known)}, "
                            f"not {what_it_holds(want_kept, known)}")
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


def wine_link():
    prefix = Path(os.environ.get("WINEPREFIX", Path.home() / ".wine"))
    return prefix / "dosdevices" / "unc" / SERVER / smb_share.SHARE


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--companion", required=True)
    parser.add_argument("--wine")
    parser.add_argument("--work", required=True)
    args = parser.parse_args()
    work = Path(args.work).resolve()
    program = str(Path(args.companion).resolve())
    # The server's tools live in sbin, which not every PATH names.
    os.environ["PATH"] += os.pathsep + os.pathsep.join(("/usr/sbin", "/sbin"))
    reason = smb_share.why_not(() if args.wine else ("strace",))
    if reason:
        print(f"SKIP: {reason}")
        return smb_share.SKIP

    namespace = smb_share.Namespace(f"qelt-share-{smb_share.tag(work)}")
    link = wine_link() if args.wine else None
    work.mkdir(parents=True, exist_ok=True)
    smb_share.take_away(work, [namespace], link)
    smb_share.raise_on_signals()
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
            link.parent.mkdir(parents=True, exist_ok=True)
            if link.is_symlink() or link.exists():
                link.unlink()
            link.symlink_to(mount.path)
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
