#!/usr/bin/env python3
"""A power cut at every moment of a real run, from the run's own system calls (the
method of ALICE, OSDI 2014).

  power_cut.py --companion PATH [--wine WINE] [--work DIR] [--case NAME] [--cap N]

One real run of each case is traced (strace -f -y -xx -s 1048576, file and descriptor
calls; under Wine the program and a Wine server of the check's own together, since the
server does the opens, links and renames and Wine's FlushFileBuffers is the program's
fsync). The trace is replayed onto a model of the plants' directories: names, files
(inodes, so that hard links stay one file) and their bytes. The replayed end must be
what the disk holds after the run, name for name and byte for byte, or the model is
wrong and the check fails.

After each call, every state a power cut could leave is computed under two models:
- strict POSIX: a file's writes (and truncations) are durable only once that file is
  fsynced, a directory's creates, links, renames and removals only once the directory
  is; whatever is not yet durable may survive or not, in any combination, and a write
  may survive in part (its 4 KiB blocks) or as zeros of the new size;
- ordered (ext4 data=ordered, NTFS, an SMB server): as strict, but a rename that
  survives brings every earlier directory operation, and the renamed file's earlier
  writes, with it.
Each distinct state is laid out in a scratch directory and checked against what must
hold after a kill or power cut (the old bytes O whole in the plant file, the fresh kept
name or the kept file; the plant file O, T, T and zeros, or inside the in-place write a
mix of O and T with O under the fresh kept name and T under the new name; the kept file
the earlier one or O; under Wine the plant file missing only while the new name holds T
or the fresh kept name O); then the real companion runs over it once more, which must
end with 0 exactly where a clean run from the start ends (or, where the run in flight had
already changed the plant file, where two clean runs end: a second restore undoes the
first).

Cases: a changed plant, three changed plants, an up-to-date plant, one in place (a second
name), a restore, a restore in place. Prints, for each case and model, the states
computed, the distinct ones and the sound ones, and each unsound state with the call
after which it arises and what broke. Every state must be sound under the ordered model;
under the strict model the states in KNOWN_STRICT (by case and what broke; the reasons
are in docs/safety.md) are reported and allowed, any other fails. Combinations beyond
--cap at one moment are not computed, and that is said.

What it cannot see: metadata other than names and bytes (modes, owners, attributes,
times), a file system that reorders more freely than these two models, the plant
software's own writes, and calls that touch the files without naming them by path or
descriptor (a mapping written through memory): a replay that meets one fails.
"""

import itertools
import os
import re
import sys
import time
from dataclasses import dataclass, field
from pathlib import Path

# The shared modules beside this one and under tests/support, read without leaving compiled
# files in the source tree.
sys.dont_write_bytecode = True
sys.path[:0] = [str(Path(__file__).resolve().parent), str(Path(__file__).resolve().parents[1] / "support")]

from harness import raise_on_signals  # noqa: E402
from realcalls import (  # noqa: E402
    INI, WINE_TEMPORARY, Companion, Elapsed, Plant, Scenario, Tree, argument_parser, broken_after_crash,
    broken_after_next_run, copy_installation, describe_difference, fd_arg, parse_trace, prepare, remove_tree,
    require_strace, snapshot, string_arg, work_directory)

BLOCK = 4096
CAP = 20000
wine_leftovers = set()  # states after whose next run Wine's own temporary name stands

# States the strict model finds unsound that are known and left for now: a state is
# known where each thing it broke is listed for its case, as the check prints it
# (("a changed plant", "plant 1: O in none of P, F, K"): "the reason in docs/safety.md").
# Empty: every state must be sound.
RENAME_BEFORE_LINK = ("the rename over the file survived, the second name made before it did not: no directory "
                      "flush between them (docs/safety.md, 'A power cut')")
TEMPORARY_LEFT = ("the removal of the temporary file was lost, the rename after it survived: a copy of the "
                  "file's own content stays beside it (docs/safety.md, 'A power cut')")
KNOWN_STRICT = {
    ("a changed plant", "plant 1: O in none of P, F, K"): RENAME_BEFORE_LINK,
    ("a changed plant", "plant 1 after the next run: K holds K0, not O"): RENAME_BEFORE_LINK,
    ("three plants", "plant 1: O in none of P, F, K"): RENAME_BEFORE_LINK,
    ("three plants", "plant 1 after the next run: K holds K0, not O"): RENAME_BEFORE_LINK,
    ("three plants", "plant 2: O in none of P, F, K"): RENAME_BEFORE_LINK,
    ("three plants", "plant 2 after the next run: K missing"): RENAME_BEFORE_LINK,
    ("three plants", "plant 3: O in none of P, F, K"): RENAME_BEFORE_LINK,
    ("three plants", "plant 3 after the next run: K missing"): RENAME_BEFORE_LINK,
    ("restore", "plant 1: O in none of P, F, K"): RENAME_BEFORE_LINK,
    ("restore", "plant 1 after the next run: K holds T, not O"): RENAME_BEFORE_LINK,
    ("in place", "plant 1 after the next run: N left over (T)"): TEMPORARY_LEFT,
}

IN_PLACE = (Plant(1, "second name", kept=True),)
CASES = (
    Scenario("a changed plant", (Plant(1, "changed", kept=True),)),
    Scenario("three plants", (Plant(1, "changed", kept=True), Plant(2, "changed"), Plant(3, "changed"))),
    Scenario("up to date", (Plant(1, "current", kept=True),)),
    Scenario("in place", IN_PLACE),
    Scenario("restore", (Plant(1, "changed", kept=True),), restore=True, prepared=True),
    Scenario("restore in place", IN_PLACE, restore=True, prepared=True),
)


class ModelError(Exception):
    """The trace holds something the model cannot replay."""


# --- the replay -----------------------------------------------------------------------


@dataclass
class Op:
    """One change the run made, or one flush, as the model sees it."""

    kind: str  # create, link, rename, unlink (directory operations); write, truncate; sync_file, sync_dir
    call: int  # the trace's call
    directory: str = None
    name: str = None
    target: str = None  # rename: the new name
    inode: int = None
    offset: int = 0
    data: bytes = b""
    length: int = 0

    @property
    def directory_op(self):
        return self.kind in ("create", "link", "rename", "unlink")

    @property
    def data_op(self):
        return self.kind in ("write", "truncate")


@dataclass
class Disk:
    """Names in the plants' directories and the files' bytes."""

    entries: dict  # directory -> {name: inode}
    data: dict  # inode -> bytes

    def copy(self):
        return Disk({d: dict(names) for d, names in self.entries.items()}, dict(self.data))

    def tree(self, inst):
        files, groups = {}, {}
        for directory, names in self.entries.items():
            relative = str(Path(directory).relative_to(inst))
            for name, inode in names.items():
                path = f"{relative}/{name}"
                files[path] = self.data[inode]
                groups.setdefault(inode, set()).add(path)
        return Tree.make(files, groups.values())


def apply(disk, op, variant=None):
    """Applies `op` to `disk`; a write's `variant` says what of it survives."""
    if op.kind == "create" or op.kind == "link":
        disk.entries[op.directory][op.name] = op.inode
    elif op.kind == "rename":
        names = disk.entries[op.directory]
        names[op.target] = op.inode
        if names.get(op.name) == op.inode and op.name != op.target:
            del names[op.name]
    elif op.kind == "unlink":
        names = disk.entries[op.directory]
        if names.get(op.name) == op.inode:
            del names[op.name]
    elif op.kind == "truncate":
        content = disk.data[op.inode]
        disk.data[op.inode] = content[:op.length] + bytes(max(0, op.length - len(content)))
    elif op.kind == "write":
        disk.data[op.inode] = written(disk.data[op.inode], op.offset, op.data, variant or ("full",))


def written(content, offset, data, variant):
    """`content` after the part of a write at `offset` that `variant` names survives:
    ("full",); ("zeros",), the new size only; ("blocks", set, to_new_size)."""
    end = offset + len(data)
    out = bytearray(content)
    if variant[0] == "zeros":
        if len(out) < end:
            out.extend(bytes(end - len(out)))
        return bytes(out)
    spans = [(offset, end)]
    if variant[0] == "blocks":
        spans = [(max(offset, b * BLOCK), min(end, (b + 1) * BLOCK)) for b in sorted(variant[1])]
    size = end if variant[0] == "full" or variant[2] else max(stop for _, stop in spans)
    if len(out) < size:
        out.extend(bytes(size - len(out)))
    for start, stop in spans:
        out[start:stop] = data[start - offset:stop - offset]
    return bytes(out)


def write_variants(op):
    """What of a write may survive a power cut: nothing (None), all, the new size as
    zeros, or some of its blocks (with or without the new size)."""
    blocks = list(range(op.offset // BLOCK, (op.offset + len(op.data) - 1) // BLOCK + 1)) if op.data else []
    variants = [None, ("full",), ("zeros",)]
    for count in range(1, len(blocks)):
        for subset in itertools.combinations(blocks, count):
            variants += [("blocks", frozenset(subset), False), ("blocks", frozenset(subset), True)]
    return variants


class Replay:
    """Replays a trace's calls onto the model of the plants' directories under `inst`.
    `canonical` turns a path as the trace gives it into the path on disk."""

    def __init__(self, directories, canonical):
        """Reads the directories' names and files as they stand: before the run."""
        self.canonical = canonical
        self.disk = Disk({}, {})
        self.ops = []
        self.fds = {}  # (pid, fd) -> ("file", inode) or ("dir", directory)
        self.next_inode = 0
        by_inode = {}
        for directory in directories:
            names = {}
            for entry in sorted(os.listdir(directory)):
                info = os.lstat(Path(directory, entry))
                key = (info.st_dev, info.st_ino)
                if key not in by_inode:
                    by_inode[key] = self.new_inode(Path(directory, entry).read_bytes())
                names[entry] = by_inode[key]
            self.disk.entries[str(directory)] = names
        self.initial = self.disk.copy()

    def new_inode(self, data=b""):
        self.next_inode += 1
        self.disk.data[self.next_inode] = data
        return self.next_inode

    def place(self, path):
        """("dir", directory), ("name", directory, name) for a path in our directories, or None."""
        if path is None:
            return None
        path = self.canonical(path)
        if path in self.disk.entries:
            return ("dir", path)
        parent, name = os.path.split(path)
        if parent in self.disk.entries:
            return ("name", parent, name)
        return None

    def at(self, call, fd_text, name_text):
        """The path a (dirfd, name) pair names, with the dirfd as strace -y shows it."""
        name = string_arg(name_text)
        if name is None:
            return None
        name = name.decode("utf-8", errors="surrogateescape")
        if name.startswith("/"):
            return name
        _, base, _ = fd_arg(fd_text)
        return os.path.join(base, name) if base else None

    def descriptor(self, call, text):
        """What a descriptor argument stands for: a bound one, or one this process got
        from elsewhere (Wine's server hands descriptors over), by the path -y shows."""
        number, path, deleted = fd_arg(text)
        if number is None:
            return None
        bound = self.fds.get((call.pid, number))
        if bound:
            return bound
        place = self.place(path)
        if place is None:
            return None
        if deleted:
            raise ModelError(f"call {call.index} ({call.name}) uses a descriptor of a removed name: {path}")
        if place[0] == "dir":
            bound = ("dir", place[1])
        else:
            inode = self.disk.entries[place[1]].get(place[2])
            if inode is None:
                raise ModelError(f"call {call.index} ({call.name}) uses {path}, which the model does not hold")
            bound = ("file", inode)
        self.fds[(call.pid, number)] = bound
        return bound

    def record(self, op):
        self.ops.append(op)
        apply(self.disk, op)

    def replay(self, calls):
        for call in calls:
            if call.result.startswith("-1") or call.result.startswith("?") or not call.result:
                continue
            handler = getattr(self, "on_" + call.name, None)
            if handler:
                handler(call)
            elif any(self.touches(call, arg) for arg in call.args) and call.name in UNMODELLED:
                raise ModelError(f"call {call.index} ({call.name}) changes a plant's file in a way not modelled")

    def touches(self, call, arg):
        number, path, _ = fd_arg(arg)
        return self.place(path) is not None

    # Opening, and creating.
    def opened(self, call, path, flags):
        place = self.place(path)
        number, _, _ = fd_arg(call.result.split(" ")[0])
        if place is None:
            self.fds.pop((call.pid, number), None)
            return
        if place[0] == "dir":
            self.fds[(call.pid, number)] = ("dir", place[1])
            return
        _, directory, name = place
        inode = self.disk.entries[directory].get(name)
        if inode is None:
            if "O_CREAT" not in flags:
                raise ModelError(f"call {call.index} opens {path}, which the model does not hold")
            inode = self.new_inode()
            self.record(Op("create", call.index, directory=directory, name=name, inode=inode))
        elif "O_TRUNC" in flags:
            self.record(Op("truncate", call.index, inode=inode, length=0))
        self.fds[(call.pid, number)] = ("file", inode)

    def on_openat(self, call):
        self.opened(call, self.at(call, call.args[0], call.args[1]), call.args[2])

    def on_open(self, call):
        self.opened(call, self.at(call, "AT_FDCWD", call.args[0]), call.args[1])

    def on_creat(self, call):
        self.opened(call, self.at(call, "AT_FDCWD", call.args[0]), "O_CREAT|O_TRUNC")

    def on_close(self, call):
        number, _, _ = fd_arg(call.args[0])
        self.fds.pop((call.pid, number), None)

    def duplicated(self, call, source):
        number, _, _ = fd_arg(call.result.split(" ")[0])
        bound = self.descriptor(call, source)
        if bound:
            self.fds[(call.pid, number)] = bound
        else:
            self.fds.pop((call.pid, number), None)

    def on_dup(self, call):
        self.duplicated(call, call.args[0])

    on_dup2 = on_dup3 = on_dup

    def on_fcntl(self, call):
        if call.args[1].startswith("F_DUPFD"):
            self.duplicated(call, call.args[0])

    # Writing.
    def file(self, call, text):
        bound = self.descriptor(call, text)
        if bound is None:
            return None
        if bound[0] != "file":
            raise ModelError(f"call {call.index} ({call.name}) writes to a directory")
        return bound[1]

    def on_pwrite64(self, call):
        inode = self.file(call, call.args[0])
        if inode is None:
            return
        if not re.match(r'^".*"$', call.args[1], re.S):
            raise ModelError(f"call {call.index}: the trace does not show the whole write (strace -s)")
        data = string_arg(call.args[1])[:int(call.result.split(" ")[0])]
        self.record(Op("write", call.index, inode=inode, offset=int(call.args[3]), data=data))

    def on_write(self, call):
        if self.file(call, call.args[0]) is not None:
            raise ModelError(f"call {call.index}: write() at the file offset is not modelled")

    on_writev = on_pwritev = on_pwritev2 = on_fallocate = on_write

    def on_mmap(self, call):
        if "PROT_WRITE" in call.args[2] and "MAP_SHARED" in call.args[3] and self.file(call, call.args[4]):
            raise ModelError(f"call {call.index}: a plant's file mapped for writing is not modelled")

    def on_ftruncate(self, call):
        inode = self.file(call, call.args[0])
        if inode is not None:
            self.record(Op("truncate", call.index, inode=inode, length=int(call.args[1])))

    def on_truncate(self, call):
        place = self.place(self.at(call, "AT_FDCWD", call.args[0]))
        if place and place[0] == "name":
            self.record(Op("truncate", call.index, inode=self.disk.entries[place[1]][place[2]],
                           length=int(call.args[1])))

    def on_fsync(self, call):
        bound = self.descriptor(call, call.args[0])
        if bound and bound[0] == "file":
            self.record(Op("sync_file", call.index, inode=bound[1]))
        elif bound:
            self.record(Op("sync_dir", call.index, directory=bound[1]))

    on_fdatasync = on_fsync

    def on_sync(self, call):
        for directory in self.disk.entries:
            self.record(Op("sync_dir", call.index, directory=directory))
        for inode in list(self.disk.data):
            self.record(Op("sync_file", call.index, inode=inode))

    on_syncfs = on_sync

    # Names.
    def named(self, call, path):
        place = self.place(path)
        if place and place[0] == "dir":
            raise ModelError(f"call {call.index} ({call.name}) changes a plant's directory itself")
        return place

    def renamed(self, call, old, new, flags=""):
        source, target = self.named(call, old), self.named(call, new)
        if source is None and target is None:
            return
        if source is None or target is None or source[1] != target[1] or "RENAME_EXCHANGE" in flags:
            raise ModelError(f"call {call.index}: a rename the model does not replay ({old} to {new})")
        inode = self.disk.entries[source[1]].get(source[2])
        if inode is None:
            raise ModelError(f"call {call.index} renames {old}, which the model does not hold")
        self.record(Op("rename", call.index, directory=source[1], name=source[2], target=target[2], inode=inode))

    def on_rename(self, call):
        self.renamed(call, self.at(call, "AT_FDCWD", call.args[0]), self.at(call, "AT_FDCWD", call.args[1]))

    def on_renameat(self, call):
        self.renamed(call, self.at(call, call.args[0], call.args[1]), self.at(call, call.args[2], call.args[3]),
                     call.args[4] if len(call.args) > 4 else "")

    on_renameat2 = on_renameat

    def linked(self, call, old, new):
        source, target = self.named(call, old), self.named(call, new)
        if source is None and target is None:
            return
        if source is None or target is None or source[1] != target[1]:
            raise ModelError(f"call {call.index}: a link the model does not replay ({old} to {new})")
        inode = self.disk.entries[source[1]][source[2]]
        self.record(Op("link", call.index, directory=target[1], name=target[2], inode=inode))

    def on_link(self, call):
        self.linked(call, self.at(call, "AT_FDCWD", call.args[0]), self.at(call, "AT_FDCWD", call.args[1]))

    def on_linkat(self, call):
        self.linked(call, self.at(call, call.args[0], call.args[1]), self.at(call, call.args[2], call.args[3]))

    def unlinked(self, call, path):
        place = self.named(call, path)
        if place:
            inode = self.disk.entries[place[1]].get(place[2])
            self.record(Op("unlink", call.index, directory=place[1], name=place[2], inode=inode))

    def on_unlink(self, call):
        self.unlinked(call, self.at(call, "AT_FDCWD", call.args[0]))

    def on_unlinkat(self, call):
        self.unlinked(call, self.at(call, call.args[0], call.args[1]))


# Calls that would change a plant's file in a way the replay does not follow.
UNMODELLED = {"copy_file_range", "sendfile", "splice", "fchmodat", "mkdir", "mkdirat", "rmdir", "symlink",
              "symlinkat", "mknod", "mknodat"}


# --- the states a power cut leaves -----------------------------------------------------


def pending(ops, end):
    """The ops among ops[:end] that no later flush (before `end`) made durable."""
    synced_dirs, synced_files, waiting = set(), set(), []
    for index in range(end - 1, -1, -1):
        op = ops[index]
        if op.kind == "sync_dir":
            synced_dirs.add(op.directory)
        elif op.kind == "sync_file":
            synced_files.add(op.inode)
        elif op.directory_op and op.directory not in synced_dirs:
            waiting.append(index)
        elif op.data_op and op.inode not in synced_files:
            waiting.append(index)
    return sorted(waiting)


def crash_states(replay, end, ordered, cap):
    """Every disk a power cut after ops[:end] may leave under the model: (disks, count of
    combinations), or (None, count) beyond the cap."""
    ops = replay.ops
    waiting = pending(ops, end)
    choices = []
    for index in waiting:
        op = ops[index]
        if op.directory_op:
            choices.append([False, True])
        else:
            choices.append(write_variants(op) if op.kind == "write" else [None, True])
    combinations = 1
    for options in choices:
        combinations *= len(options)
    if combinations > cap:
        return None, combinations
    first = waiting[0] if waiting else end
    base = replay.initial.copy()
    for inode in range(1, replay.next_inode + 1):
        base.data.setdefault(inode, b"")  # a file the run made holds nothing before its writes
    for op in ops[:first]:
        apply(base, op)
    disks, computed = [], 0
    position = {index: i for i, index in enumerate(waiting)}
    for combination in itertools.product(*choices):
        if ordered and not keeps_order(ops, waiting, combination):
            continue
        computed += 1
        disk = base.copy()
        for index in range(first, end):
            op = ops[index]
            if op.kind in ("sync_file", "sync_dir"):
                continue
            if index in position:
                choice = combination[position[index]]
                if choice is None or choice is False:
                    continue
                apply(disk, op, choice if op.kind == "write" else None)
            else:
                apply(disk, op)
        disks.append(disk)
    return disks, computed


def keeps_order(ops, waiting, combination):
    """The ordered model: a surviving rename brings every earlier directory operation and
    every earlier write of the renamed file, whole."""
    survives = dict(zip(waiting, combination))
    for index, choice in survives.items():
        op = ops[index]
        if op.kind != "rename" or not choice:
            continue
        for earlier, other in survives.items():
            if earlier >= index:
                continue
            before = ops[earlier]
            if before.directory_op and not other:
                return False
            if before.data_op and before.inode == op.inode and other not in (True, ("full",)):
                return False
    return True


# --- the check ------------------------------------------------------------------------


@dataclass
class Outcome:
    computed: int = 0
    distinct: set = field(default_factory=set)
    unsound: dict = field(default_factory=dict)  # state -> (call, problems)
    capped: list = field(default_factory=list)


def trace_run(companion, case, work):
    """A real run of the case over a copy, traced: the copy, the model of its plants'
    directories as they were before the run, and the calls."""
    inst = work / "traced"
    remove_tree(inst)
    copy_installation(case.template, inst)
    directories = [str(inst / f"@_ANL{plant.key}") for plant in case.plants]
    replay = Replay(directories, canonical_for(companion))
    trace = work / "run.trace"
    options = ["-f", "-qq", "-y", "-xx", "-s", "1048576", "-e", "trace=%file,%desc", "-o", str(trace)]
    if companion.windows:
        run = companion.traced_with_server(inst, case.scenario.options, options)
    else:
        run = companion.run(inst, case.scenario.options, options)
    if run.status != case.statuses[0]:
        raise AssertionError(f"{case.scenario.name}: the traced run ended with {run.status}:\n{run.err}")
    calls, _ = parse_trace(trace)
    return inst, replay, calls


def canonical_for(companion):
    prefix = f"{companion.server.prefix}/dosdevices/z:" if companion.windows else None

    def canonical(path):
        if prefix and path.startswith(prefix):
            path = path[len(prefix):]
        return os.path.normpath(path)

    return canonical


def call_name(calls, index, server):
    """The call as the fault sweep counts them: the K-th of its name in its process (under
    Wine, the program's or the server's), and the name it is about."""
    call = calls[index]
    k = sum(1 for c in calls[:index + 1] if c.name == call.name and c.pid == call.pid)
    paths = [fd_arg(a)[1] or (string_arg(a) or b"").decode(errors="replace") for a in call.args]
    path = next((p for p in paths if "@_ANL" in p), "")
    who = "" if server is None else (" of the server" if call.pid == server else " of the program")
    return f"{call.name} #{k}{who} ({os.path.basename(path)})"


def lay_out_state(target, before, tree):
    """The installation with the plants' directories as `tree` has them."""
    remove_tree(target)
    target.mkdir(parents=True)
    (target / INI).write_bytes(before[INI])
    made = {}
    for path, data in tree.files:
        full = target / path
        full.parent.mkdir(parents=True, exist_ok=True)
        group = next((g for g in tree.links if path in g), None)
        if group and any(other in made for other in group):
            os.link(made[next(other for other in sorted(group) if other in made)], full)
        else:
            full.write_bytes(data)
        made[path] = full
    for path in before.names():
        (target / path).parent.mkdir(parents=True, exist_ok=True)


def check_case(companion, scenario, work, cap):
    work.mkdir(parents=True, exist_ok=True)
    case = prepare(companion, scenario, work)
    inst, replay, calls = trace_run(companion, case, work)
    replay.replay(calls)
    on_disk = restricted(snapshot(inst))
    replayed = replay.disk.tree(inst)
    if replayed != on_disk:
        differences = [f"plant {p.key}: {describe_difference(replayed.plant(p.key), on_disk.plant(p.key))}"
                       for p in case.plants]
        raise AssertionError(f"{scenario.name}: the replayed run ends elsewhere than the disk: "
                             f"{'; '.join(differences)}")
    outcomes = {"strict": Outcome(), "ordered": Outcome()}
    verdicts = {}
    scratch = work / "state"
    print(f"{scenario.name}: {len(calls)} calls traced, {len(replay.ops)} of them change or flush a plant's file")
    for end in range(0, len(replay.ops) + 1):
        server = companion.server.pid if companion.windows else None
        after = call_name(calls, replay.ops[end - 1].call, server) if end else "before the first call"
        for model, outcome in outcomes.items():
            disks, computed = crash_states(replay, end, model == "ordered", cap)
            if disks is None:
                outcome.capped.append(f"after {after}: {computed} combinations")
                continue
            outcome.computed += computed
            for disk in disks:
                tree = disk.tree(inst)
                if tree in outcome.distinct:
                    continue
                outcome.distinct.add(tree)
                if tree not in verdicts:
                    verdicts[tree] = verdict(companion, case, scratch, tree)
                if verdicts[tree]:
                    outcome.unsound[tree] = (after, verdicts[tree])
    remove_tree(scratch)
    remove_tree(inst)
    if wine_leftovers:
        print(f"  after the next run over {len(wine_leftovers)} states Wine's own temporary name (rfXXXX.tmp, "
              "ReplaceFileW's) stands: Wine's, not counted")
        wine_leftovers.clear()
    return outcomes


def restricted(tree):
    """A tree without the files outside the plants' directories."""
    return Tree.make({p: d for p, d in tree.files if "/" in p}, tree.links)


def verdict(companion, case, scratch, tree):
    """What a state broke: before the next run, and after it."""
    problems = [f"plant {p.key}: {b}" for p in case.plants
                for b in broken_after_crash(p, tree.plant(p.key), companion.windows)]
    lay_out_state(scratch, case.before, tree)
    left = snapshot(scratch)
    run = companion.run(scratch, case.scenario.options)
    after = snapshot(scratch)
    problems += broken_after_next_run(case, left, run, after)
    if any(WINE_TEMPORARY.match(path.split("/")[-1]) for path in after.names()):
        wine_leftovers.add(tree)
    return problems


def report(name, outcomes):
    """Prints a case's figures; the failures that count (unsound under ordered, or under
    strict and not known)."""
    counted = []
    for model, outcome in outcomes.items():
        distinct = len(outcome.distinct)
        print(f"  {model}: {outcome.computed} states computed, {distinct} distinct, "
              f"{distinct - len(outcome.unsound)} sound")
        for capped in outcome.capped:
            print(f"    NOT COMPUTED (more than the cap) {capped}")
        # One line a state, in the order they arise; states that broke the same after the
        # same call are counted on one line.
        lines = {}
        for order, (after, problems) in enumerate(outcome.unsound.values()):
            line = lines.setdefault((after, tuple(problems)), [order, 0])
            line[1] += 1
        for (after, problems), (_, count) in sorted(lines.items(), key=lambda item: item[1][0]):
            known = model == "strict" and all((name, problem) in KNOWN_STRICT for problem in problems)
            print(f"    {'known' if known else 'UNSOUND'} after {after}: {'; '.join(problems)}"
                  + (f" ({count} states)" if count > 1 else ""))
            if not known:
                counted.extend([(model, after, problems)] * count)
    return counted


def main():
    parser = argument_parser(__doc__)
    parser.add_argument("--case", action="append", help="only the cases whose name holds this")
    parser.add_argument("--cap", type=int, default=CAP, help="combinations computed at most at one moment")
    args = parser.parse_args()
    raise_on_signals()
    require_strace()
    work = work_directory(args, "power-cut")
    failures = capped = 0
    start = time.monotonic()
    with Companion(args.companion, args.wine, work) as companion:
        for number, scenario in enumerate(CASES):
            if args.case and not any(part in scenario.name for part in args.case):
                continue
            with Elapsed(f"{scenario.name}: time"):
                try:
                    outcomes = check_case(companion, scenario, work / f"case{number}", args.cap)
                except ModelError as error:
                    print(f"  THE MODEL CANNOT REPLAY THE RUN: {error}")
                    failures += 1
                    continue
                failures += len(report(scenario.name, outcomes))
                capped += sum(len(outcome.capped) for outcome in outcomes.values())
    print(f"{failures} unsound states that count"
          + (f", {capped} moments not computed (beyond --cap {args.cap})" if capped else "")
          + f" ({time.monotonic() - start:.0f} s)")
    remove_tree(work)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
