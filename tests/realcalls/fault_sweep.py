#!/usr/bin/env python3
"""Every system call of the companion failed for real, one at a time, over a real
directory (strace's fault injection, -e inject=NAME:error=E:when=K).

  fault_sweep.py --companion PATH [--wine WINE] [--work DIR] [--scenario NAME]

One clean run of each scenario is traced first and lists every call and how often each
name is made; then, for each name and each K up to that count, one run over a fresh copy
of the installation fails the K-th call of that name with EIO, and with a second errno
where one tells the tool something (ERRNOS). Scenarios: an update of two changed plants
and an up-to-date third, an update in place (a plant file with a second name), an
up-to-date run, and --restore after an update.

After each run: the exit status is 0, 1 or 3; with 1 the standard error names a file;
every plant file holds its old bytes (O) or the new ones (T), nothing else; O stands in
the plant file, the kept file or the fresh kept name; the kept file is the earlier one
(K0) until the plant file holds T (or O); with 0 or 3 every plant is what a clean run
leaves, or its result says why not ("übersprungen", "nicht aufbewahrt"). Then a clean run
over what is left must end with 0 exactly where a clean run from the start ends (files,
kept files, no leftovers of ours). The one exception: a plant whose result says that its
previous bytes were not kept because the directory takes no new file (access denied,
read-only) may have lost O, and keeps its earlier kept file.

Not failed, as no failure of theirs can mean anything: execve and exit_group (the run's
start and end), every call before main (the C library's start-up: brk, arch_prctl,
set_tid_address, set_robust_list, rseq, prlimit64, readlink of /proc/self/exe,
getrandom, mprotect), told by strace -k's stacks; futex (a wake on the program's own
memory, which the C library aborts on by design); and brk, which the kernel never fails
with an error code (it answers with the old break): an injected errno would stand for no
real answer and corrupts the C library's heap. Where the program has no symbols, no
start-up can be told and every call before main is failed too.

Under Wine (--wine), strace follows the program and a Wine server of the check's own
(the server does the program's opens, links and renames); the calls failed are those
that name a file or directory of the plants by path or by descriptor (strace -P): every
one of them comes after the program has started, so Wine's own start-up is never hit,
and strace counts only these, so that the K-th is the same call in every run. A call
shared by the program and the server is failed in the one that made it. Not reached
this way: Wine's own temporary name inside ReplaceFileW (rfXXXX.tmp, new each run), whose
creation and removal name no path of ours.

Prints, for each scenario, the runs and the runs that kept every promise, and each broken
one with the call, K, the errno and what broke. Exits 1 where a run broke a promise, 77
(with the reason) where the machine has no strace or no Wine session.
"""

import sys
import time
from collections import Counter
from pathlib import Path

# The shared modules beside this one and under tests/support, read without leaving compiled
# files in the source tree.
sys.dont_write_bytecode = True
sys.path[:0] = [str(Path(__file__).resolve().parent), str(Path(__file__).resolve().parents[1] / "support")]

from harness import raise_on_signals  # noqa: E402
from realcalls import (  # noqa: E402
    COPY, FRESH_KEPT, KEPT, NEW, NOT_KEPT_NO_NEW_FILE, PLANT, SECOND_NAME, Companion, Plant, Run, Scenario,
    argument_parser, broken_after_failure, broken_after_next_run, copy_installation, describe_difference,
    names_a_file, parse_trace, plant_directory, plant_sections, prepare, print_sweep, remove_tree, require_strace,
    snapshot, sweep_scenarios, work_directory)

# Each call fails with EIO, and where another errno tells the tool something, with that too.
ERRNOS = {
    "write": ("EIO", "ENOSPC"),
    "writev": ("EIO", "ENOSPC"),
    "pwrite64": ("EIO", "ENOSPC"),
    "fsync": ("EIO", "ENOSPC"),
    "fdatasync": ("EIO", "ENOSPC"),
    "ftruncate": ("EIO", "EPERM"),  # a FAT file system refuses to shorten
    "openat": ("EIO", "EACCES"),  # a directory that takes no new file
    "open": ("EIO", "EACCES"),
    "linkat": ("EIO", "EPERM"),  # no hard links (FAT, exFAT, a share)
    "link": ("EIO", "EPERM"),
    "renameat": ("EIO", "EBUSY"),  # a share's client holding the file open
    "renameat2": ("EIO", "EBUSY"),
    "rename": ("EIO", "EBUSY"),
    "unlinkat": ("EIO", "EBUSY"),
    "unlink": ("EIO", "EBUSY"),
    "flistxattr": ("EIO", "EOPNOTSUPP"),
    "fgetxattr": ("EIO", "EOPNOTSUPP"),
    "fsetxattr": ("EIO", "EOPNOTSUPP"),
    "fcntl": ("EIO", "EAGAIN"),  # the update lock held by another
    "mmap": ("ENOMEM",),
    "getcwd": ("ENOENT",),
    "getrandom": ("EAGAIN",),
}
NEVER = {"execve", "exit_group", "exit", "futex", "brk"}
# Under Wine: the calls that open, read, write, flush, truncate, link, rename or remove a
# plant's file, and the server's locks. Wine's own look-ups around them (stat, readlink,
# getdents64, lseek, its DOS attributes, ioctl, fstatfs, its descriptor flags, closes)
# are left out for time: their failure tests Wine more than the tool.
# The server's removals are left out too: it removes a file once its last handle closes,
# after DeleteFileW has told the program that the file goes, and no Windows program
# hears of a failure then (a removal is refused, on Windows, when it is asked for).
UNDER_WINE = {"openat", "open", "pread64", "pwrite64", "fsync", "fdatasync", "ftruncate", "rename", "renameat",
              "renameat2", "link", "linkat", ("program", "unlink"), ("program", "unlinkat"), ("server", "fcntl")}
REASONS = ("übersprungen", "nicht aufbewahrt")

PLANTS = (Plant(1, "changed", kept=True), Plant(2, "changed"), Plant(3, "current"))
SCENARIOS = (
    Scenario("update: two changed, one up to date", PLANTS),
    Scenario("update in place (a second name)", (Plant(1, "second name", kept=True),)),
    Scenario("up to date", PLANTS, prepared=True),
    Scenario("restore after an update", PLANTS, restore=True, prepared=True),
)


def watched_paths(companion, inst, case):
    """strace -P's paths under Wine: each plant's directory and every name in it, in both
    forms Wine gives them."""
    paths = []
    for plant in case.plants:
        directory = plant_directory(inst, plant.key)
        for path in [directory] + [directory / name for name in (PLANT, KEPT, FRESH_KEPT, COPY, NEW, SECOND_NAME)]:
            paths += companion.server.unix_forms(path)
    return [option for path in paths for option in ("-P", path)]


def listed_calls(companion, case, work):
    """The calls of one clean run, each as (who, name, K): K counts the calls of that name
    made by the same process (strace counts per process). Under Linux `who` is the
    program; under Wine the program or the server."""
    inst = work / "listing"
    remove_tree(inst)
    copy_installation(case.template, inst)
    trace = work / "listing.trace"
    if companion.windows:
        run = companion.traced_with_server(inst, case.scenario.options,
                                           ["-f", "-qq", "-o", str(trace), *watched_paths(companion, inst, case)])
    else:
        run = companion.run(inst, case.scenario.options, ["-f", "-qq", "-k", "-o", str(trace)])
    if run.status != case.statuses[0]:
        raise AssertionError(f"the listing run ended with {run.status}:\n{run.err}")
    calls, _ = parse_trace(trace)
    counts, listed, started = Counter(), [], companion.windows
    if not companion.windows and not any("(main+" in frame for call in calls for frame in call.stack):
        print("  the program has no symbols: no start-up told apart, every call is failed")
        started = True
    for call in calls:
        who = "server" if companion.windows and call.pid == companion.server.pid else "program"
        counts[(who, call.pid, call.name)] += 1
        if not started and any("(main+" in frame for frame in call.stack):
            started = True
        if companion.windows and call.name not in UNDER_WINE and (who, call.name) not in UNDER_WINE:
            continue
        if started and call.name not in NEVER:
            listed.append((who, call.name, counts[(who, call.pid, call.name)]))
    remove_tree(inst)
    return listed


def failed_run(companion, case, inst, who, name, k, errno, trace):
    """One run with the K-th call `name` of `who` failing with `errno`; whether strace did
    fail it, and the run."""
    inject = ["-o", str(trace), "-e", f"trace={name}", "-e", f"inject={name}:error={errno}:when={k}"]
    if not companion.windows:
        run = companion.run(inst, case.scenario.options, ["-f", "-qq", *inject])
    elif who == "server":
        run = companion.run_with_server_traced(inst, case.scenario.options,
                                               [*watched_paths(companion, inst, case), *inject])
    else:
        run = companion.run(inst, case.scenario.options, ["-f", "-qq", *watched_paths(companion, inst, case), *inject])
    calls, _ = parse_trace(trace)
    return any("(INJECTED)" in call.result for call in calls), run


def broken(companion, case, inst, run, settled):
    """Every promise the failed run and the clean run after it broke. `settled` holds, by
    the state a run left, what the next clean run over it did: the program is the same
    each time, so each state is run over once (the installation before the run and what
    a clean run leaves are known from the reference runs)."""
    problems = []
    if run.status not in (0, 1, 3):
        problems.append(f"exit status {run.status}")
    if run.status == 1 and not names_a_file(companion, inst, run.err):
        problems.append(f"the error names no file: {run.err.strip()[-200:]!r}")
    left = snapshot(inst)
    sections = plant_sections(run.out)
    not_kept = {plant.key for plant in case.plants if run.status in (0, 3)
                and NOT_KEPT_NO_NEW_FILE.search(sections.get(plant.key, ""))}
    for plant in case.plants:
        tree = left.plant(plant.key)
        problems += [f"plant {plant.key}: {b}"
                     for b in broken_after_failure(plant, tree, companion.windows, plant.key in not_kept)]
        if run.status not in (0, 3) or tree == plant.once:
            continue
        if plant.key not in sections:
            problems.append(f"exit {run.status}, though plant {plant.key} was not reached")
        elif not any(reason in sections[plant.key] for reason in REASONS):
            problems.append(f"plant {plant.key}: exit {run.status}, not as a clean run leaves it "
                            f"({describe_difference(tree, plant.once, plant)}), and its result says nothing of it")
    if left not in settled:
        next_run = companion.run(inst, case.scenario.options)
        settled[left] = (next_run, snapshot(inst))
    problems += broken_after_next_run(case, left, *settled[left], not_kept)
    return problems


def sweep(companion, scenario, work, verbose):
    work.mkdir(parents=True, exist_ok=True)
    case = prepare(companion, scenario, work)
    listed = listed_calls(companion, case, work)
    names = Counter(name for _, name, _ in listed)
    print(f"{scenario.name}: {len(listed)} calls listed: "
          + ", ".join(f"{name} {count}" for name, count in sorted(names.items())))
    runs, kept, missed, failures = 0, 0, 0, []
    first, second = case.statuses
    settled = {case.before: (Run(first, "", ""), case.once), case.once: (Run(second, "", ""), case.twice)}
    inst, trace = work / "run", work / "run.trace"
    for who, name, k in listed:
        for errno in ERRNOS.get(name, ("EIO",)):
            remove_tree(inst)
            copy_installation(case.template, inst)
            hit, run = failed_run(companion, case, inst, who, name, k, errno, trace)
            if not hit:
                missed += 1
                continue
            runs += 1
            problems = broken(companion, case, inst, run, settled)
            if verbose:
                said = (run.err.strip().splitlines() or [""])[-1][:160]
                print(f"    {name} #{k} {errno}: exit {run.status}, {'BROKEN' if problems else 'kept'}: {said}")
            if problems:
                where = f"{name} #{k}" + (f" ({who})" if companion.windows else "")
                failures.append(f"{where} {errno} (exit {run.status}): " + "; ".join(problems))
            else:
                kept += 1
    remove_tree(inst)
    print_sweep(scenario.name, runs, "runs", kept, missed, "injections not reached: the run took another way before",
                failures)
    return runs, kept, failures


def main():
    parser = argument_parser(__doc__)
    parser.add_argument("--scenario", action="append", help="only the scenarios whose name holds this")
    parser.add_argument("--verbose", action="store_true", help="a line for every run")
    args = parser.parse_args()
    raise_on_signals()
    require_strace()
    work = work_directory(args, "fault-sweep")
    start = time.monotonic()
    with Companion(args.companion, args.wine, work) as companion:
        total_runs, total_kept, total_failures = sweep_scenarios(
            SCENARIOS, work, lambda scenario, directory: sweep(companion, scenario, directory, args.verbose),
            args.scenario)
    print(f"all scenarios: {total_kept} of {total_runs} runs kept every promise "
          f"({time.monotonic() - start:.0f} s)")
    remove_tree(work)
    return 1 if total_failures else 0


if __name__ == "__main__":
    sys.exit(main())
